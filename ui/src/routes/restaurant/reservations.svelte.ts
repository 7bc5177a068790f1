// The reservations of the restaurant page: the list, seating, cancelling and a new booking.
import { showAlert, showConfirm } from '$lib/dialogRequest';
import { errorText } from '$lib/errorText';
import {
	createReservation,
	deleteReservation,
	listReservations,
	openTable,
	updateReservation,
	type Id,
	type TableReservation
} from '$lib/hospitalityService';

/** What the reservations need of the page. */
export interface ReservationHost {
	readonly cashierName: string;
	dialog: string | null;
	load(): Promise<void>;
}

export const DURATIONS = [
	{ minutes: 60, label: '1 óra (60p)' },
	{ minutes: 90, label: '1.5 óra (90p)' },
	{ minutes: 120, label: '2 óra (120p)' },
	{ minutes: 180, label: '3 óra (180p)' }
];

export const STATUS_TAGS: Record<string, string> = {
	confirmed: 'Visszaigazolva',
	seated: 'Beültetve',
	cancelled: 'Lemondva'
};
export const statusTag = (status: string) => STATUS_TAGS[status] ?? status;

/** "2025-06-01T18:00:00" as "2025-06-01 18:00". */
export const shownTime = (time: string) => String(time ?? '').replace('T', ' ').slice(0, 16);

export const reservationTime = (date: string, time: string) => `${date}T${time}:00`;

/** Today by the UTC clock, year-month-day. */
export const todayUtc = (now: Date = new Date()) => now.toISOString().slice(0, 10);

export interface ReservationForm {
	tableId: Id | 0;
	name: string;
	phone: string;
	email: string;
	notes: string;
	guests: number;
	date: string;
	time: string;
	duration: number;
}

export class Reservations {
	list = $state.raw<TableReservation[]>([]);
	loading = $state(false);
	form = $state<ReservationForm>({
		tableId: 0,
		name: '',
		phone: '',
		email: '',
		notes: '',
		guests: 2,
		date: todayUtc(),
		time: '18:00',
		duration: 120
	});

	confirmedCount = $derived(this.list.filter((r) => r.status === 'confirmed').length);

	private readonly host: ReservationHost;

	constructor(host: ReservationHost) {
		this.host = host;
	}

	async load(): Promise<void> {
		this.loading = true;
		try {
			this.list = await listReservations();
		} catch (err) {
			console.error('Failed to load reservations:', err);
		} finally {
			this.loading = false;
		}
	}

	async #reloadBoth(): Promise<void> {
		await Promise.all([this.load(), this.host.load()]);
	}

	async seat(r: TableReservation): Promise<void> {
		if (!(await showConfirm(`Beülteted a vendéget (#${r.table_number} - ${r.guest_name})?`))) return;
		try {
			await updateReservation(r.id, { status: 'seated' });
			await openTable(r.table_id, {
				waiter_name: this.host.cashierName,
				guest_count: r.guest_count,
				notes: `Foglalás: ${r.guest_name}`
			});
		} catch (err) {
			await showAlert('Beültetés sikertelen: ' + errorText(err));
			return;
		}
		this.host.dialog = null;
		await this.#reloadBoth();
	}

	async cancel(r: TableReservation): Promise<void> {
		if (!(await showConfirm(`Biztosan lemondod a foglalást (#${r.table_number} - ${r.guest_name})?`, { danger: true })))
			return;
		try {
			await deleteReservation(r.id);
		} catch (err) {
			await showAlert('Foglalás törlése sikertelen: ' + errorText(err));
			return;
		}
		await this.#reloadBoth();
	}

	async save(): Promise<void> {
		const f = this.form;
		if (!f.tableId || f.name.trim() === '') {
			await showAlert('Kérlek válassz asztalt és add meg a vendég nevét!');
			return;
		}
		try {
			await createReservation({
				table_id: f.tableId,
				guest_name: f.name.trim(),
				guest_phone: f.phone.trim(),
				guest_email: f.email.trim(),
				guest_count: Number(f.guests),
				reservation_time: reservationTime(f.date, f.time),
				duration_minutes: Number(f.duration),
				notes: f.notes.trim(),
				set_table_reserved: true
			});
		} catch (err) {
			await showAlert('Foglalás rögzítése sikertelen: ' + errorText(err));
			return;
		}
		this.host.dialog = null;
		this.form = { ...f, name: '', phone: '', email: '', notes: '' };
		await this.#reloadBoth();
	}
}
