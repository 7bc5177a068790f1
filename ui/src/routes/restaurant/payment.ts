// The payment dialog's arithmetic: service charge, tip, the even split, VAT by consumption,
// and the local record of one accepted payment. Every amount charged is whole forints.
import type { HospitalityOrder, HospitalityOrderLine, Id, TableView } from '$lib/hospitalityService';
import { roundToFive, wholeForints } from '$lib/moneyFormat';
import { REDUCED_VAT, STANDARD_VAT } from '$lib/vatRates';
import { vatShare } from '$lib/vatShare';

export type PayMode = 'full' | 'items' | 'split';
export type PayMethod = 'card' | 'cash' | 'internal_account' | 'szep';
export type Consumption = 'dine_in' | 'takeaway';
export type SzepIssuer = 'OTP' | 'MBH' | 'KH';

export const SERVICE_CHOICES = [0, 10, 15];
export const TIP_CHOICES = [0, 5, 10];

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export const subtotalOf = (order: HospitalityOrder | null | undefined) => num(order?.subtotal);
export const totalOf = (order: HospitalityOrder | null | undefined) => num(order?.total_amount);

/** What a whole-bill payment settles: the subtotal, or what is left of it once earlier item
 *  or partial payments have paid a part (the open total is then below the subtotal). */
export function billBase(order: HospitalityOrder | null | undefined): number {
	const s = subtotalOf(order);
	const t = order?.total_amount;
	return typeof t === 'number' && Number.isFinite(t) && t >= 0 && t < s ? t : s;
}

export const percentOf = (base: number, pct: number) => (pct > 0 ? wholeForints((base * pct) / 100) : 0);

export const openLines = (lines: HospitalityOrderLine[]) =>
	lines.filter((l) => l.status !== 'cancelled' && l.status !== 'paid');

export function chosenSum(lines: HospitalityOrderLine[], chosen: Id[]): number {
	return lines.filter((l) => chosen.includes(l.id)).reduce((s, l) => s + num(l.total_price), 0);
}

/** One guest's share of the open total, rounded up so that the shares cover it; the last
 *  guest's share is the whole rest. */
export const perPerson = (total: number, persons: number) => (persons > 0 ? Math.ceil(total / persons) : 0);

/** The fewest guests a split can be between: the last one pays the rest. */
export const FEWEST_PERSONS = 1;

/** The guests still to pay once one has paid a share. */
export const personsAfterShare = (persons: number) => Math.max(FEWEST_PERSONS, persons - 1);

export const initialPersons = (order: HospitalityOrder | null | undefined) =>
	Math.max(2, num(order?.guest_count) || 2);

/** The shares the guests have paid of the order so far: its partial payments, as the backend
 *  lists them (null when it lists none), so that a dialog opened again, or after a reload,
 *  splits the rest between those still to pay. */
export function sharesPaid(order: HospitalityOrder | null | undefined): number | null {
	const payments = order?.payments;
	return Array.isArray(payments) ? payments.filter((p) => p?.kind === 'partial').length : null;
}

export function vatRate(aam: boolean, consumption: Consumption): number {
	if (aam) return 0;
	return consumption === 'dine_in' ? REDUCED_VAT.fraction : STANDARD_VAT.fraction;
}

export function vatLabel(aam: boolean, consumption: Consumption): string {
	if (aam) return 'ÁFA (AAM 0%)';
	return consumption === 'dine_in'
		? `ÁFA (${REDUCED_VAT.percent}% Helyben fogyasztás)`
		: `ÁFA (${STANDARD_VAT.percent}% Elvitel)`;
}

export const vatOf = (amount: number, rate: number) => vatShare(amount, rate).vat;

export interface PaymentInputs {
	mode: PayMode;
	servicePct: number;
	tipPct: number;
	splitAmount: number;
	chosen: Id[];
	consumption: Consumption;
	aam: boolean;
	/** Cash is taken to 5 Ft; absent counts as a method that pays the amount due. */
	method?: PayMethod;
}

export interface PaymentFigures {
	base: number;
	service: number;
	tip: number;
	fullTotal: number;
	chosenSum: number;
	due: number;
	rate: number;
	vat: number;
	net: number;
	/** What changes hands: the amount due, in cash to 5 Ft. */
	taken: number;
	/** taken − due: the cash rounding, −2 … +2. */
	rounding: number;
}

export function figures(order: HospitalityOrder | null, lines: HospitalityOrderLine[], p: PaymentInputs): PaymentFigures {
	const base = billBase(order);
	const service = p.mode === 'full' ? percentOf(base, p.servicePct) : 0;
	const tip = p.mode === 'full' ? percentOf(base, p.tipPct) : 0;
	const fullTotal = wholeForints(base + service + tip);
	const chosen = wholeForints(chosenSum(lines, p.chosen));
	const split = wholeForints(num(p.splitAmount));
	const due = p.mode === 'full' ? fullTotal : p.mode === 'items' ? chosen : split;
	const rate = vatRate(p.aam, p.consumption);
	const vat = vatOf(due, rate);
	const taken = p.method === 'cash' ? roundToFive(due) : due;
	return { base, service, tip, fullTotal, chosenSum: chosen, due, rate, vat, net: due - vat, taken, rounding: taken - due };
}

export interface SzepDetails {
	issuer: SzepIssuer;
	authorization: string;
	lastDigits: string;
}

export function paymentNotes(
	method: PayMethod,
	szep: SzepDetails,
	servicePct: number,
	tipPct: number,
	f: Pick<PaymentFigures, 'service' | 'tip'>
): string {
	const parts: string[] = [];
	if (method === 'szep') {
		let text = `SZÉP Kártya (${szep.issuer}`;
		if (szep.authorization.trim()) text += `, Eng: ${szep.authorization.trim()}`;
		if (szep.lastDigits.trim()) text += `, ****${szep.lastDigits.trim()}`;
		parts.push(`${text})`);
	}
	if (tipPct > 0) parts.push(`Borravaló: ${f.tip} Ft`);
	if (servicePct > 0) parts.push(`Szervizdíj: ${f.service} Ft`);
	return parts.join(' | ');
}

export interface RecordedLine {
	product_id: number | null;
	product_name: string;
	quantity: number;
	unit_price: number;
	total_price: number;
}

// A dish's id is the backend's, which no product of the till has: the till's sale names none,
// and the core refuses a product it does not hold.
const asRecorded = (l: HospitalityOrderLine): RecordedLine => ({
	product_id: null,
	product_name: l.product_name,
	quantity: l.quantity,
	unit_price: l.unit_price,
	total_price: l.total_price
});

/** The lines this payment pays. A whole bill pays the lines still open; when earlier partial
 *  amounts paid into them, they no longer add up to the bill and one summary line stands in. */
export function recordedLines(
	mode: PayMode,
	lines: HospitalityOrderLine[],
	chosen: Id[],
	base: number,
	amount: number,
	tableNumber: number | string
): RecordedLine[] {
	let picked: HospitalityOrderLine[] = [];
	if (mode === 'items') picked = openLines(lines).filter((l) => chosen.includes(l.id));
	if (mode === 'full') {
		const open = openLines(lines);
		const sum = open.reduce((s, l) => s + num(l.total_price), 0);
		if (wholeForints(sum) === wholeForints(base)) picked = open;
	}
	if (picked.length > 0) return picked.map(asRecorded);
	return [
		{
			product_id: null,
			product_name: `Éttermi fogyasztás (Asztal #${tableNumber})`,
			quantity: 1,
			unit_price: amount,
			total_price: amount
		}
	];
}

/** What of a table's order a payment is taken on: its lines and totals. */
const billOf = (t: TableView | null) => {
	const order = t?.active_order;
	if (!order) return null;
	const lines = (t.active_items ?? []).map((l) => [l.id, l.quantity, l.unit_price, l.total_price, l.status ?? null]);
	return JSON.stringify([order.id, order.subtotal ?? null, order.total_amount ?? null, lines]);
};

/** Whether the order read now differs from the one the dialog shows (another waiter changed
 *  it meanwhile): a payment taken then would settle what nobody saw. */
export const orderChanged = (shown: TableView | null, now: TableView | null) => billOf(shown) !== billOf(now);

export const localOrderNumber = (tableNumber: number | string, orderId: Id) => `ASZTAL-${tableNumber}-#${orderId}`;

export const storedMethod = (method: PayMethod) => (method === 'szep' ? 'szep_card' : method);
