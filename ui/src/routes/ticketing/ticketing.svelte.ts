// State of the ticketing page shared by its tabs: the ticket types, the venue figures with
// their 5 s refresh, the error line, the tab, and the venue and reset dialogs.
import { showAlert } from '$lib/dialogRequest';
import { errorText } from '$lib/errorText';
import { PressGuard } from '$lib/pressGuard.svelte';
import {
	fetchTicketTypes,
	fetchVenueStats,
	resetInside,
	saveVenueConfig,
	type TicketType,
	type VenueStats
} from './ticketingService';

export type TicketingTab = 'sale' | 'gate' | 'inspection' | 'wristband';

export const STATS_POLL_MS = 5_000;

export class TicketingPage {
	tab = $state<TicketingTab>('sale');
	types = $state.raw<TicketType[]>([]);
	loadingTypes = $state(false);
	error = $state('');
	stats = $state.raw<VenueStats | null>(null);

	#statsRun: Promise<void> | null = null;
	#statsAgain = false;
	#poll: ReturnType<typeof setInterval> | undefined;
	#disposed = false;

	async open(): Promise<void> {
		await this.loadTypes();
		await this.reloadStats();
		// Left while the first loads ran: no refresh for a page no longer shown.
		if (this.#disposed) return;
		this.#poll = setInterval(() => {
			// A figures request still out (a slow backend) is not joined by another one.
			if (!this.#statsRun) void this.reloadStats();
		}, STATS_POLL_MS);
	}

	dispose(): void {
		this.#disposed = true;
		clearInterval(this.#poll);
		this.#poll = undefined;
	}

	async loadTypes(): Promise<void> {
		this.loadingTypes = true;
		try {
			const list = await fetchTicketTypes();
			this.types = (Array.isArray(list) ? list : []).filter((t) => t.is_active === true);
		} catch (err) {
			this.error = errorText(err);
		} finally {
			this.loadingTypes = false;
		}
	}

	/** Fetches the figures; a reload asked for while one runs is made once that one ends, so
	 *  there is never more than one figures request in flight. Errors keep the last figures. */
	reloadStats(): Promise<void> {
		if (this.#statsRun) {
			this.#statsAgain = true;
			return this.#statsRun;
		}
		this.#statsRun = (async () => {
			do {
				this.#statsAgain = false;
				try {
					this.stats = await fetchVenueStats();
				} catch (err) {
					console.warn('Venue figures could not be loaded:', err);
				}
			} while (this.#statsAgain);
			this.#statsRun = null;
		})();
		return this.#statsRun;
	}
}

export const DEFAULT_VENUE_NAME = 'Termálfürdő & Strand';
export const DEFAULT_CAPACITY = 500;
export const CAPACITY_REFUSED = 'A maximális létszámkorlát 1 vagy annál nagyobb egész szám legyen!';

/** The capacity as the field holds it, when it is a whole number of people, at least one
 *  (an emptied number field holds null, a typed fraction its value). */
export function capacityOf(value: unknown): number | null {
	if (value === null || value === '' || typeof value === 'boolean') return null;
	const n = Number(value);
	return Number.isSafeInteger(n) && n >= 1 ? n : null;
}

/** A dialog whose one action changes the venue's figures: one press at a time; once the change
 *  went through it closes and the figures are read again, else it shows why. */
class VenueChangeDialog {
	open = $state(false);
	error = $state('');
	protected readonly presses = new PressGuard();
	protected readonly page: TicketingPage;

	constructor(page: TicketingPage) {
		this.page = page;
	}

	protected shown(): void {
		this.error = '';
		this.open = true;
	}

	close(): void {
		this.open = false;
	}

	protected async change<T>(send: () => Promise<T>, done: (answer: T) => void = () => {}): Promise<void> {
		await this.presses.run(async () => {
			this.error = '';
			try {
				const answer = await send();
				this.open = false;
				await this.page.reloadStats();
				done(answer);
			} catch (err) {
				this.error = errorText(err);
			}
		});
	}
}

export class VenueDialog extends VenueChangeDialog {
	name = $state(DEFAULT_VENUE_NAME);
	capacity = $state<number | string | null>(DEFAULT_CAPACITY);
	mode = $state<'continuous' | 'event'>('continuous');

	get saving(): boolean {
		return this.presses.busy;
	}

	show(): void {
		const s = this.page.stats;
		this.name = s?.venue_name || DEFAULT_VENUE_NAME;
		this.capacity = s?.max_capacity || DEFAULT_CAPACITY;
		this.mode = s?.operating_mode === 'event' ? 'event' : 'continuous';
		this.shown();
	}

	async save(): Promise<void> {
		if (this.saving) return;
		this.error = '';
		const capacity = capacityOf(this.capacity);
		if (capacity == null) {
			this.error = CAPACITY_REFUSED;
			return;
		}
		await this.change(() =>
			saveVenueConfig({ venue_name: this.name.trim(), max_capacity: capacity, operating_mode: this.mode })
		);
	}
}

export class ResetDialog extends VenueChangeDialog {
	reason = $state('');

	get running(): boolean {
		return this.presses.busy;
	}

	show(): void {
		this.reason =
			this.page.stats?.operating_mode === 'event'
				? 'Rendezvény vége / Előadás utáni teremürítés'
				: 'Napi zárás (minden vendég kiléptetve)';
		this.shown();
	}

	async confirm(): Promise<void> {
		await this.change(
			() => resetInside(this.reason.trim()),
			(answer) =>
				void showAlert(
					`Sikeres létszám nullázás: ${answer?.flushed_count ?? 0} bent lévő jegy kiléptetve! Jelenlegi bent lévők: ${answer?.inside_now ?? 0} fő.`
				)
		);
	}
}
