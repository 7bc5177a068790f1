// State of the new-return form: finding the sale (search and recent sales, with filters),
// choosing its lines and quantities, and recording them with their refunds.
import {
	createReturn,
	getActiveShift,
	getOrderItems,
	getOrders,
	processRefund,
	searchOrders
} from '$lib/posApi';
import { errorText } from '$lib/errorText';
import type { PressGuard } from '$lib/pressGuard.svelte';
import {
	DONE_MS,
	FAILED_MS,
	canSubmit,
	filterOrders,
	fullQuantities,
	modeFor,
	noQuantities,
	recordAndRefund,
	refundMethodFor,
	runMessage,
	summary,
	type Mode,
	type PaymentFilter,
	type Period,
	type Quantities,
	type ReturnableItem
} from './refundRules';
import type { Order } from '$lib/records';

/** Keys closer together than this make one search. */
export const SEARCH_DELAY_MS = 250;

/** Shown over the form while cash is chosen and no shift is open; the core refuses it too. */
export const CASH_NEEDS_SHIFT =
	'⚠️ A kassza zárva van: készpénzes visszatérítés csak nyitott kasszával lehetséges. Nyissa meg a kasszát (Kassza & Zárás), vagy válassza a bankkártyás visszatérítést.';

export const NO_LINES =
	'Ehhez a bizonylathoz nem találhatók visszavételezhető tételek (lehet, hogy már az összes tétel vissza lett véve).';

/** What the form needs of the page around it. */
export interface ReturnHost {
	/** One return is recorded or refunded at a time, from the form or the list. */
	readonly press: PressGuard;
	flash(text: string, ms: number, failed?: boolean): void;
	loadReturns(): Promise<void>;
}

export class ReturnForm {
	open = $state(false);

	search = $state('');
	results = $state<Order[]>([]);
	recentOrders = $state<Order[]>([]);
	searching = $state(false);
	recentLoading = $state(false);
	period = $state<Period>('all');
	payment = $state<PaymentFilter>('all');

	selected = $state<Order | null>(null);
	items = $state<ReturnableItem[]>([]);
	itemsLoading = $state(false);
	lineMessage = $state('');
	quantities = $state<Quantities>({});
	notes = $state<Record<number, string>>({});
	mode = $state<Mode>('full');
	refundMethod = $state<'cash' | 'card'>('cash');
	reason = $state('');
	/** Whether a cash-register shift is open; null until the till has said. */
	registerOpen = $state<boolean | null>(null);
	cashBlocked = $derived(this.refundMethod === 'cash' && this.registerOpen === false);

	searched = $derived(this.search.trim() !== '');
	shownOrders = $derived(
		filterOrders(this.searched ? this.results : this.recentOrders, this.period, this.payment)
	);
	totals = $derived(summary(this.items, this.quantities, this.refundMethod));
	submittable = $derived(
		!this.cashBlocked &&
			canSubmit(this.selected, this.items, this.quantities, this.reason, this.saving)
	);

	#host: ReturnHost;
	#searchTimer: ReturnType<typeof setTimeout> | undefined;
	#registerAsked = 0;

	constructor(host: ReturnHost) {
		this.#host = host;
	}

	dispose(): void {
		clearTimeout(this.#searchTimer);
	}

	/** A return is being recorded or refunded, by this form or from the list. */
	get saving(): boolean {
		return this.#host.press.busy;
	}

	/** Asks the till whether the register is open; the latest answer counts. */
	async checkRegister(): Promise<void> {
		const asked = ++this.#registerAsked;
		try {
			const shift = await getActiveShift();
			if (asked === this.#registerAsked) this.registerOpen = shift != null && typeof shift === 'object';
		} catch (err) {
			// Unknown: the core still refuses cash without a shift.
			console.error('Failed to load the active shift:', err);
		}
	}

	/** The cashier picked how to pay back: cash asks again whether the register is open. */
	methodChosen(): void {
		if (this.refundMethod === 'cash') void this.checkRegister();
	}

	async loadRecentOrders(): Promise<void> {
		this.recentLoading = true;
		try {
			const answer = await getOrders(50);
			this.recentOrders = Array.isArray(answer) ? answer : [];
		} catch (err) {
			console.error('Failed to load recent orders:', err);
		}
		this.recentLoading = false;
	}

	/** The search field's text: searched for once the keys pause, never when emptied. */
	typed(text: string): void {
		clearTimeout(this.#searchTimer);
		this.search = text;
		if (text.trim() === '') {
			this.results = [];
			return;
		}
		this.#searchTimer = setTimeout(async () => {
			const query = this.search.trim();
			if (query === '') return;
			this.searching = true;
			try {
				const answer = await searchOrders(query);
				this.results = Array.isArray(answer) ? answer : [];
			} catch (err) {
				console.error('Failed to search orders:', err);
			}
			this.searching = false;
		}, SEARCH_DELAY_MS);
	}

	clearSearch(): void {
		clearTimeout(this.#searchTimer);
		this.search = '';
		this.results = [];
	}

	/** Back to the finder with nothing chosen. */
	reset(): void {
		this.clearSearch();
		this.selected = null;
		this.items = [];
		this.quantities = {};
		this.notes = {};
		this.reason = '';
		this.lineMessage = '';
		this.mode = 'full';
	}

	toggle(): void {
		if (this.open) {
			this.close();
		} else {
			this.open = true;
			void this.checkRegister();
		}
	}

	close(): void {
		this.open = false;
		this.reset();
	}

	/** Loads the sale's returnable lines, all of them chosen whole. */
	async choose(order: Order): Promise<void> {
		clearTimeout(this.#searchTimer);
		this.selected = order;
		// What the field holds (a state proxy of the row): a later choice replaces it.
		const chosen = this.selected;
		this.search = order.order_number;
		this.results = [];
		this.quantities = {};
		this.notes = {};
		this.reason = '';
		this.lineMessage = '';
		this.items = [];
		this.itemsLoading = true;
		this.refundMethod = refundMethodFor(order.payment_method);
		try {
			const answer = await getOrderItems(order.pid);
			if (this.selected !== chosen) return;
			const lines: ReturnableItem[] = Array.isArray(answer) ? answer : [];
			this.items = lines;
			if (lines.length === 0) {
				this.lineMessage = NO_LINES;
			} else {
				this.quantities = fullQuantities(lines);
				this.mode = 'full';
				this.notes = {};
			}
		} catch (err) {
			console.error('Failed to load order items:', err);
			if (this.selected !== chosen) return;
			this.lineMessage = errorText(err) || 'Nem sikerült betölteni a bizonylat tételeit.';
			this.items = [];
		} finally {
			if (this.selected === chosen) this.itemsLoading = false;
		}
	}

	setLine(next: Quantities): void {
		this.quantities = next;
		this.mode = modeFor(this.items, next);
	}

	selectAll(): void {
		this.quantities = fullQuantities(this.items);
		this.mode = 'full';
	}

	clearAll(): void {
		this.quantities = noQuantities(this.items);
		this.mode = 'partial';
	}

	async submit(): Promise<void> {
		const host = this.#host;
		const order = this.selected;
		if (!order || this.cashBlocked || !canSubmit(order, this.items, this.quantities, this.reason, host.press.busy)) return;
		await host.press.run(() => this.#record(order));
	}

	async #record(order: Order): Promise<void> {
		const host = this.#host;
		const run = await recordAndRefund(
			{ createReturn, processRefund },
			order,
			this.items,
			this.quantities,
			this.notes,
			this.reason,
			this.refundMethod
		);
		if (run.createError !== null) {
			console.error('Failed to create returns:', run.createError);
			host.flash('Hiba a visszaküldés létrehozásakor', FAILED_MS, true);
			// The register may have been closed meanwhile: the warning then shows.
			if (this.refundMethod === 'cash') void this.checkRegister();
			// Lines recorded before the failure are returns now: show them in the list.
			if (run.recorded > 0) void host.loadReturns();
		} else {
			const refused = run.refundError !== null;
			host.flash(runMessage(run), refused ? FAILED_MS : DONE_MS, refused);
			this.close();
			void host.loadReturns();
		}
	}
}
