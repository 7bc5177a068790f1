// The reservations of the restaurant page: the list, seating, cancelling and a new booking.
import { showAlert, showConfirm } from '$lib/dialogRequest';
import { errorText } from '$lib/errorText';
import { phoneProblem } from '$lib/phoneNumber';
import {
	createReservation,
	deleteReservation,
	listReservations,
	openTable,
	updateReservation,
	type Id,
	type TableReservation
} from '$lib/hospitalityService';
import type { PressGuard } from '$lib/pressGuard.svelte';

/** What the reservations need of the page. */
export interface ReservationHost {
	readonly cashierName: string;
	/** The page's guard: a booking, a seating or a cancellation is one change of the page. */
	readonly presses: PressGuard;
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

/** The shop's own clock: a booking's date and time are the restaurant's. */
export const SHOP_TIME_ZONE = 'Europe/Budapest';

// Swedish writes a date as year-month-day.
const shopDate = new Intl.DateTimeFormat('sv-SE', { timeZone: SHOP_TIME_ZONE, year: 'numeric', month: '2-digit', day: '2-digit' });

/** Today in the shop, year-month-day: past midnight there it is the new day, whatever UTC says. */
export const todayInShop = (now: Date = new Date()) => shopDate.format(now);

const shopClock = new Intl.DateTimeFormat('en-GB', { timeZone: SHOP_TIME_ZONE, hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });

/** The shop's clock now, "2025-06-01 18:00": a booking's date and time compare with it as text. */
export const nowInShop = (now: Date = new Date()) => `${todayInShop(now)} ${shopClock.format(now)}`;

const DATE_FORM = /^\d{4}-\d{2}-\d{2}$/;
const TIME_FORM = /^\d{2}:\d{2}$/;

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

export const newReservationForm = (now: Date = new Date()): ReservationForm => ({
	tableId: 0,
	name: '',
	phone: '',
	email: '',
	notes: '',
	guests: 2,
	date: todayInShop(now),
	time: '18:00',
	duration: 120
});

export const MAX_GUESTS = 50;
export const MAX_NAME_LENGTH = 100;

/** Why the form cannot be booked at `now`, or null: nothing of it is sent then. */
export function reservationProblem(f: ReservationForm, now: Date = new Date()): string | null {
	if (!f.tableId || f.name.trim() === '') return 'Kérlek válassz asztalt és add meg a vendég nevét!';
	if (f.name.trim().length > MAX_NAME_LENGTH) return `A vendég neve legfeljebb ${MAX_NAME_LENGTH} karakter lehet!`;
	if (!DATE_FORM.test(f.date) || !TIME_FORM.test(f.time)) return 'Add meg a foglalás dátumát és kezdési idejét!';
	// A booking for a time gone by would mark the table booked now, for guests who never come.
	const when = `${f.date} ${f.time}`;
	if (when < nowInShop(now)) return `A foglalás időpontja (${when}) már elmúlt, jövőbeli időpontot adj meg!`;
	// The field hands over null when emptied and any number typed, fractions and signs included.
	const guests = f.guests as unknown;
	if (typeof guests !== 'number' || !Number.isInteger(guests) || guests < 1 || guests > MAX_GUESTS)
		return `A vendégek száma 1 és ${MAX_GUESTS} közötti egész szám lehet!`;
	return phoneProblem(f.phone, false);
}

export class Reservations {
	list = $state.raw<TableReservation[]>([]);
	loading = $state(false);
	form = $state<ReservationForm>(newReservationForm());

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
		await this.host.presses.run(() => this.#seat(r));
	}

	async #seat(r: TableReservation): Promise<void> {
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
		await this.host.presses.run(() => this.#cancel(r));
	}

	async #cancel(r: TableReservation): Promise<void> {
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
		await this.host.presses.run(() => this.#save());
	}

	async #save(): Promise<void> {
		const f = this.form;
		const problem = reservationProblem(f);
		if (problem) {
			await showAlert(problem);
			return;
		}
		try {
			await createReservation({
				table_id: f.tableId,
				guest_name: f.name.trim(),
				guest_phone: f.phone.trim(),
				guest_email: f.email.trim(),
				guest_count: f.guests,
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
