// The payment dialog of one table: the choices, the internal-account check, and the pay flow
// that settles the order at the backend and records each accepted payment as a local sale.
import { get } from 'svelte/store';
import { showAlert } from '$lib/dialogRequest';
import { errorText } from '$lib/errorText';
import { formatMoney } from '$lib/moneyFormat';
import { getActiveShift, recordHospitalityPayment } from '$lib/posApi';
import { CLOSED_REGISTER_ALERT } from '$lib/stores/shift';
import { isAamMode } from '$lib/vatSettings';
import { PressGuard } from '$lib/pressGuard.svelte';
import {
	chargeInternalAccount,
	verifyInternalAccount,
	type InternalAccountVerification
} from '$lib/internalAccountService';
import {
	payOrder,
	payOrderItems,
	payOrderPartial,
	type HospitalityOrder,
	type HospitalityOrderLine,
	type Id,
	type TableView
} from '$lib/hospitalityService';
import {
	FEWEST_PERSONS,
	figures,
	initialPersons,
	type PaymentFigures,
	localOrderNumber,
	openLines,
	orderChanged,
	paymentNotes,
	perPerson,
	personsAfterShare,
	recordedLines,
	sharesPaid,
	storedMethod,
	totalOf,
	vatLabel,
	type Consumption,
	type PayMethod,
	type PayMode,
	type SzepIssuer
} from './payment';
import type { SplitMemory, SplitStore } from './splitBook';

/** An internal-account charge that went through while the backend payment after it did not. */
export interface StandingCharge {
	identifier: string;
	amount: number;
}

export type { SplitMemory };

/** What the dialog needs of the page. */
export interface PaymentHost {
	readonly selected: TableView | null;
	readonly standingCharges: Map<string, StandingCharge>;
	/** The even splits under way, by order: kept by the till across reloads and restarts. */
	readonly splits: SplitStore;
	settled(): Promise<void>;
	load(): Promise<void>;
	/** Reads the selected table again from the backend and shows it; answers it as read (null
	 *  when the backend lists it no more). */
	reread(): Promise<TableView | null>;
}

const ORDER_CHANGED = 'Az asztal rendelése közben megváltozott';

export const PIN_MAX = 8;

export class PaymentDialog {
	mode = $state<PayMode>('full');
	method = $state<PayMethod>('card');
	servicePct = $state(10);
	tipPct = $state(0);
	persons = $state(2);
	splitAmount = $state(0);
	chosen = $state<Id[]>([]);
	accountId = $state('');
	pin = $state('');
	verified = $state<InternalAccountVerification | null>(null);
	accountMessage = $state('');
	checking = $state(false);
	consumption = $state<Consumption>('dine_in');
	szepIssuer = $state<SzepIssuer>('OTP');
	szepAuth = $state('');
	szepDigits = $state('');
	/** One press, one payment. */
	readonly #paying = new PressGuard();
	aam = $state(get(isAamMode));

	private readonly host: PaymentHost;
	/** The shares paid before this payment: the guests still to pay are the rest. */
	#paid = 0;

	constructor(host: PaymentHost) {
		this.host = host;
		const order = this.order;
		const memory = order ? host.splits.get(String(order.id)) : undefined;
		this.#paid = sharesPaid(order) ?? memory?.paid ?? 0;
		this.persons = Math.max(FEWEST_PERSONS, (memory?.guests ?? initialPersons(order)) - this.#paid);
		this.splitAmount = this.share;
		// A table being split goes on with its split: the whole bill would put a service charge
		// on what the guests still to pay owe.
		if (memory || this.#paid > 0) this.mode = 'split';
	}

	/** The split as it stands, kept for the next time the dialog opens on this order. */
	#remember(): void {
		const order = this.order;
		if (order) this.host.splits.set(String(order.id), { guests: this.persons + this.#paid, paid: this.#paid });
	}

	get table(): TableView | null {
		return this.host.selected;
	}
	get order(): HospitalityOrder | null {
		return this.host.selected?.active_order ?? null;
	}
	get lines(): HospitalityOrderLine[] {
		return this.host.selected?.active_items ?? [];
	}
	/** A payment is being taken. */
	get processing(): boolean {
		return this.#paying.busy;
	}

	get tableNumber(): number | string {
		return this.table?.table_number ?? '';
	}

	open = $derived(openLines(this.lines));
	/** What the last payment left to pay, and the order's total it was taken from: until the
	 *  table's reload lands, the order still shows the total before that payment, and a split
	 *  made then would share out what is already paid. */
	private left = $state<{ remaining: number; from: number } | null>(null);
	private get outstanding(): number {
		const total = totalOf(this.order);
		return this.left && this.left.from === total ? this.left.remaining : total;
	}
	share = $derived(perPerson(this.outstanding, this.persons));
	f = $derived(
		figures(this.order, this.lines, {
			mode: this.mode,
			servicePct: this.servicePct,
			tipPct: this.tipPct,
			splitAmount: this.splitAmount,
			chosen: this.chosen,
			consumption: this.consumption,
			aam: this.aam,
			method: this.method
		})
	);
	vatLabel = $derived(vatLabel(this.aam, this.consumption));
	payDisabled = $derived(
		this.processing || (this.mode === 'items' && this.f.chosenSum <= 0) || (this.mode === 'split' && this.f.due <= 0)
	);

	/** The charge that stands for this order, shown so the cashier does not take it again. */
	get standing(): StandingCharge | null {
		const order = this.order;
		return order ? (this.host.standingCharges.get(String(order.id)) ?? null) : null;
	}

	chooseMode(mode: PayMode): void {
		this.mode = mode;
		if (mode === 'split') this.splitAmount = this.share;
	}

	fewer(): void {
		if (this.persons > FEWEST_PERSONS) this.persons -= 1;
		this.splitAmount = this.share;
		this.#remember();
	}

	more(): void {
		this.persons += 1;
		this.splitAmount = this.share;
		this.#remember();
	}

	toggle(id: Id): void {
		this.chosen = this.chosen.includes(id) ? this.chosen.filter((c) => c !== id) : [...this.chosen, id];
	}

	chooseAll(): void {
		this.chosen = this.open.map((l) => l.id);
	}

	chooseNone(): void {
		this.chosen = [];
	}

	pinKey(d: string): void {
		if (this.pin.length < PIN_MAX) this.pin += d;
	}

	async check(): Promise<void> {
		if (this.accountId.trim() === '') {
			this.accountMessage = 'Add meg a belső számla számát vagy vevőkódját!';
			return;
		}
		this.checking = true;
		this.accountMessage = '';
		try {
			const answer = await verifyInternalAccount(this.accountId.trim(), this.pin.trim() || undefined);
			if (answer?.valid) {
				this.verified = answer;
			} else {
				this.verified = null;
				this.accountMessage = answer?.message || 'Érvénytelen számla vagy PIN!';
			}
		} catch (err) {
			this.verified = null;
			this.accountMessage = errorText(err) || 'Hiba a számla ellenőrzése során';
		} finally {
			this.checking = false;
		}
	}

	async pay(): Promise<void> {
		await this.#paying.run(async () => {
			try {
				await this.#pay();
			} catch (err) {
				const standing = this.standing;
				const note = standing
					? `\nA belső számla terhelése (${formatMoney(standing.amount)}) érvényben marad; az ismételt fizetés nem terheli újra.`
					: '';
				await showAlert('Fizetési hiba: ' + errorText(err) + note);
			}
		});
	}

	/** Why this payment cannot be taken as the dialog stands; null when it can. */
	#refusal(f: PaymentFigures): string | null {
		if (this.method === 'internal_account') {
			if (this.accountId.trim() === '') return 'Kérlek add meg a belső folyószámla számát!';
			if (f.due <= 0) return 'A fizetendő összegnek 0-nál nagyobbnak kell lennie!';
		}
		if (this.mode === 'items' && this.chosen.length === 0) return 'Válassz ki legalább egy tételt a fizetéshez!';
		if (this.mode === 'split') {
			if (f.due <= 0) return 'Kérlek adj meg érvényes összeget a fizetéshez!';
			const open = typeof this.order?.total_amount === 'number' ? this.outstanding : null;
			if (open != null && f.due > open) {
				return `A fizetendő összeg (${formatMoney(f.due)}) nem lehet több az asztal nyitott hátralékánál (${formatMoney(open)})!`;
			}
		}
		return null;
	}

	/** A payment outside an open register would belong to no shift and no Z report. */
	async #registerOpen(): Promise<boolean> {
		const current = (await getActiveShift()) as { status?: string } | null;
		if (current?.status === 'open') return true;
		await showAlert(CLOSED_REGISTER_ALERT);
		return false;
	}

	async #pay(): Promise<void> {
		const order = this.order;
		if (!order) return;
		const f = this.f;
		const refusal = this.#refusal(f);
		if (refusal) {
			await showAlert(refusal);
			return;
		}
		if (!(await this.#registerOpen())) return;
		if (!(await this.#stillAsShown())) return;
		if (this.method === 'internal_account' && !(await this.#charge(order, f.due))) return;
		if (this.mode === 'full') {
			const notes = this.tipPct > 0 ? `Borravaló: ${f.tip} Ft (${this.tipPct}%)` : undefined;
			await payOrder(order.id, { payment_method: this.method, service_charge: f.service, notes });
			this.#accepted(order);
			this.#closed(order);
			await this.#record(f);
			await showAlert(`Asztal #${this.tableNumber} számlája teljes mértékben kiegyenlítve!`);
			await this.host.settled();
			return;
		}
		if (this.mode === 'items') {
			const answer = await payOrderItems(order.id, this.chosen, this.method);
			this.#accepted(order);
			await this.#record(f);
			if (answer?.order_closed) {
				this.#closed(order);
				await showAlert(`Asztal #${this.tableNumber} utolsó tételei is kifizetve! Az asztal lezárva.`);
				await this.host.settled();
				return;
			}
			await showAlert(
				`${formatMoney(f.taken)} sikeresen kifizetve! Hátralévő összeg: ${formatMoney(answer?.remaining_amount)}`
			);
			this.chosen = [];
			this.left = { remaining: Number(answer?.remaining_amount) || 0, from: totalOf(order) };
			await this.host.load();
			return;
		}
		const answer = await payOrderPartial(order.id, f.due, this.method);
		this.#accepted(order);
		await this.#record(f);
		if (answer?.order_closed) {
			this.#closed(order);
			await showAlert(`Asztal #${this.tableNumber} teljes hátraléka kiegyenlítve! Az asztal lezárva.`);
			await this.host.settled();
			return;
		}
		// What changed hands: cash is taken to 5 Ft, while the backend settles the share.
		await showAlert(`${formatMoney(f.taken)} kifizetve. Hátralévő összeg: ${formatMoney(answer?.remaining_amount)}`);
		this.left = { remaining: Number(answer?.remaining_amount) || 0, from: totalOf(order) };
		// One guest has paid: the rest is shared by those still to pay, the last one pays it all.
		this.persons = personsAfterShare(this.persons);
		this.#paid += 1;
		this.#remember();
		this.splitAmount = this.share;
		await this.host.load();
	}

	/** Reads the table's order again just before anything is charged or paid: when another
	 *  waiter changed it since the dialog showed it, nothing is sent and the new figures show.
	 *  false: nothing may be paid. */
	async #stillAsShown(): Promise<boolean> {
		const shown = this.table;
		const now = await this.host.reread();
		if (!orderChanged(shown, now)) return true;
		const order = now?.active_order;
		if (!order) {
			await showAlert(`${ORDER_CHANGED}: az asztalon nincs már nyitott rendelés.`);
			await this.host.settled();
			return false;
		}
		// A line another waiter removed is no longer chosen; a new choice also works the figures
		// out again on the order read now.
		const open = new Set(openLines(now.active_items ?? []).map((l) => l.id));
		this.chosen = this.chosen.filter((id) => open.has(id));
		if (this.mode === 'split') this.splitAmount = perPerson(this.outstanding, this.persons);
		const due = this.f.due;
		const total = totalOf(order);
		const dueNote = due !== total ? ` (most fizetendő: ${formatMoney(due)})` : '';
		await showAlert(
			`${ORDER_CHANGED}. Új végösszeg: ${formatMoney(total)}${dueNote}. Nézd át az összeget, és erősítsd meg újra a fizetést!`
		);
		return false;
	}

	/** Charges the account once per order: a retry after a failed backend payment pays with
	 *  the charge that already stands. false: nothing may be paid. */
	async #charge(order: HospitalityOrder, amount: number): Promise<boolean> {
		const standing = this.standing;
		if (standing) {
			if (standing.amount === amount) return true;
			await showAlert(
				`A belső számla már terhelve van ${formatMoney(standing.amount)} összeggel ehhez a rendeléshez. Ismételd a fizetést ugyanezzel az összeggel!`
			);
			return false;
		}
		await chargeInternalAccount(this.accountId.trim(), amount, this.pin.trim() || undefined, {
			order_id: order.id,
			channel: 'hospitality',
			note: `Éttermi fogyasztás - Asztal #${this.tableNumber}`
		});
		this.host.standingCharges.set(String(order.id), { identifier: this.accountId.trim(), amount });
		return true;
	}

	/** The order is paid whole: no split of it is under way any more. */
	#closed(order: HospitalityOrder): void {
		if (this.host.splits.get(String(order.id))) this.host.splits.delete(String(order.id));
	}

	/** The backend took the payment: a charge for it no longer stands apart. */
	#accepted(order: HospitalityOrder): void {
		this.host.standingCharges.delete(String(order.id));
	}

	/** The backend settles the amount due; the till's sale holds what changed hands (cash to
	 *  5 Ft), its lines, net and VAT those of the amount due. */
	async #record(f: PaymentFigures): Promise<void> {
		const order = this.order;
		const t = this.table;
		if (!order || !t) return;
		const lines = recordedLines(this.mode, this.lines, this.chosen, f.base, f.due, t.table_number);
		const notes = paymentNotes(
			this.method,
			{ issuer: this.szepIssuer, authorization: this.szepAuth, lastDigits: this.szepDigits },
			this.servicePct,
			this.tipPct,
			f
		);
		try {
			await recordHospitalityPayment({
				order_number: localOrderNumber(t.table_number, order.id),
				table_number: t.table_number,
				table_name: t.name ?? null,
				subtotal: f.net,
				tax_amount: f.vat,
				total: f.taken,
				payment_method: storedMethod(this.method),
				order_type: this.consumption,
				tax_rate: f.rate,
				notes,
				items: lines
			});
		} catch (err) {
			console.error('Hiba a vendéglátás tranzakció helyi rögzítésekor:', err);
		}
	}
}
