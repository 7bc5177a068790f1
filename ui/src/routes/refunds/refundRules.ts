// Rules of the refunds page: returnable quantities and modes, the summary, the order
// filters, and the record-and-refund run over the chosen lines.
import { errorText } from '$lib/errorText';
import { parseTimestamp } from '$lib/documents/dates';
import { roundToFive, wholeForints } from '$lib/moneyFormat';
import type { Order, ReturnableItem, ReturnRecord } from '$lib/records';

export type { ReturnableItem, ReturnRecord };

export interface WebReturn {
	pid: string;
	order_id: unknown;
	status: string;
	reason?: string | null;
	refund_amount?: unknown;
	refund_method?: string | null;
}

export type Quantities = Record<number, number>;
export type Mode = 'full' | 'partial';
export type Period = 'all' | 'today' | 'yesterday' | 'week';
export type PaymentFilter = 'all' | 'cash' | 'card';

/** How a sale is paid back at first: a sale paid by a card terminal (bank or SZÉP card) goes
 *  back the same way, any other in cash; the cashier may still choose the other. */
export const refundMethodFor = (paymentMethod: string): 'cash' | 'card' =>
	paymentMethod === 'card' || paymentMethod === 'szep_card' ? 'card' : 'cash';

export const fullQuantities = (items: ReturnableItem[]): Quantities =>
	Object.fromEntries(items.map((i) => [i.order_item_id, i.returnable_quantity]));

export const noQuantities = (items: ReturnableItem[]): Quantities =>
	Object.fromEntries(items.map((i) => [i.order_item_id, 0]));

export const quantityOf = (q: Quantities, item: ReturnableItem): number => q[item.order_item_id] ?? 0;

/** Full while the order has lines and every one is taken back whole. */
export function modeFor(items: ReturnableItem[], q: Quantities): Mode {
	return items.length > 0 && items.every((i) => quantityOf(q, i) === i.returnable_quantity)
		? 'full'
		: 'partial';
}

/** A line's quantity, kept within 0 … what may still be returned. */
export function withQuantity(q: Quantities, item: ReturnableItem, wanted: number): Quantities {
	const max = Math.max(0, item.returnable_quantity);
	const value = Number.isFinite(wanted) ? Math.min(max, Math.max(0, Math.trunc(wanted))) : 0;
	return { ...q, [item.order_item_id]: value };
}

export function toggled(q: Quantities, item: ReturnableItem): Quantities {
	return withQuantity(q, item, quantityOf(q, item) > 0 ? 0 : item.returnable_quantity);
}

/** A core that answers no share offers the line at its price. */
export const paidTotal = (item: ReturnableItem): number =>
	typeof item.paid_total === 'number' && Number.isFinite(item.paid_total)
		? item.paid_total
		: wholeForints(item.unit_price * item.purchased_quantity);

export const paidUnitPrice = (item: ReturnableItem): number =>
	item.purchased_quantity > 0 ? paidTotal(item) / item.purchased_quantity : item.unit_price;

function carried(share: number, sold: number, units: number): number {
	if (sold <= 0) return 0;
	if (units >= sold) return share;
	return wholeForints((share * units) / sold);
}

/** The part of a line's share that `units` more units carry, as the core pays it back. */
export const shareOfUnits = (share: number, sold: number, returned: number, units: number): number =>
	carried(share, sold, returned + units) - carried(share, sold, returned);

/** What the line's returns so far paid back; a core that answers none paid their shares. */
export const paidBack = (item: ReturnableItem): number =>
	typeof item.paid_back === 'number' && Number.isFinite(item.paid_back)
		? item.paid_back
		: shareOfUnits(paidTotal(item), item.purchased_quantity, 0, item.already_returned);

/**
 * What the chosen lines pay back, line by line in list order as they are recorded: each its
 * share of what the sale charged; in cash each step of the order's refunds to the next 5 Ft.
 * The units that bring a line back whole take what is left of it (in cash to the 5 Ft
 * below), and nothing pays back more than is left of the line or of the charge.
 */
export function summary(
	items: ReturnableItem[],
	q: Quantities,
	method: string = 'card'
): { count: number; amount: number; byLine: Record<number, number> } {
	const cash = method === 'cash';
	let all = 0;
	let position = 0;
	let back = 0;
	for (const item of items) {
		all += paidTotal(item);
		position += shareOfUnits(paidTotal(item), item.purchased_quantity, 0, item.already_returned);
		back += paidBack(item);
	}
	let count = 0;
	let amount = 0;
	const byLine: Record<number, number> = {};
	for (const item of items) {
		const n = quantityOf(q, item);
		if (n <= 0) continue;
		count += n;
		const share = paidTotal(item);
		const exact = shareOfUnits(share, item.purchased_quantity, item.already_returned, n);
		const lineLeft = Math.max(0, wholeForints(share - paidBack(item)));
		let refund = cash ? roundToFive(position + exact) - roundToFive(position) : exact;
		if (item.already_returned + n >= item.purchased_quantity) refund = lineLeft;
		let left = Math.min(Math.max(0, wholeForints(all - back)), lineLeft);
		if (cash) left = Math.floor(left / 5) * 5;
		refund = Math.min(Math.max(refund, 0), left);
		byLine[item.order_item_id] = refund;
		amount += refund;
		position += exact;
		back += refund;
	}
	return { count, amount, byLine };
}

export function lineReason(reason: string, note: string | undefined): string {
	const base = reason.trim();
	const extra = (note ?? '').trim();
	return extra ? `${base} — ${extra}` : base;
}

export function canSubmit(
	order: Order | null,
	items: ReturnableItem[],
	q: Quantities,
	reason: string,
	saving: boolean
): boolean {
	return !saving && order != null && reason.trim() !== '' && summary(items, q).count > 0;
}

/** Timestamps come as RFC 3339 or as SQLite's "YYYY-MM-DD HH:MM:SS", which is UTC. */
const sameDay = (a: Date, b: Date) =>
	a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

export function filterOrders(
	orders: Order[],
	period: Period,
	payment: PaymentFilter,
	now: Date = new Date()
): Order[] {
	const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
	const weekAgo = now.getTime() - 7 * 24 * 60 * 60 * 1000;
	return orders.filter((o) => {
		if (payment !== 'all' && o.payment_method !== payment) return false;
		if (period === 'all') return true;
		const at = parseTimestamp(o.created_at);
		if (!at) return false;
		if (period === 'today') return sameDay(at, now);
		if (period === 'yesterday') return sameDay(at, yesterday);
		return at.getTime() >= weekAgo;
	});
}

export interface ReturnApi {
	createReturn(
		orderPid: string,
		orderItemId: number,
		quantity: number,
		reason: string,
		refundMethod: string
	): Promise<unknown>;
	processRefund(returnPid: string): Promise<unknown>;
}

export interface ReturnRun {
	/** Lines recorded as returns. */
	recorded: number;
	/** Of those, the lines whose refund went through. */
	refunded: number;
	/** The first refund failure's text, when a recorded line stayed pending. */
	refundError: string | null;
	/** Set when recording a line failed; the run stopped there. */
	createError: unknown;
}

/** Records each chosen line in list order, refunding each before the next starts. */
export async function recordAndRefund(
	api: ReturnApi,
	order: Order,
	items: ReturnableItem[],
	q: Quantities,
	notes: Record<number, string>,
	reason: string,
	refundMethod: string
): Promise<ReturnRun> {
	const run: ReturnRun = { recorded: 0, refunded: 0, refundError: null, createError: null };
	for (const item of items) {
		const quantity = quantityOf(q, item);
		if (quantity <= 0) continue;
		let created: unknown;
		try {
			created = await api.createReturn(
				order.pid,
				item.order_item_id,
				quantity,
				lineReason(reason, notes[item.order_item_id]),
				refundMethod
			);
		} catch (err) {
			run.createError = err;
			return run;
		}
		run.recorded++;
		const pid = (created as { pid?: unknown } | null)?.pid;
		if (typeof pid !== 'string' || pid === '') {
			run.refundError ??= 'nincs visszáru-azonosító';
			continue;
		}
		try {
			await api.processRefund(pid);
			run.refunded++;
		} catch (err) {
			console.error('Auto-process refund warning:', err);
			run.refundError ??= errorText(err);
		}
	}
	return run;
}

/** How long the message line shows a success, and a failure. */
export const DONE_MS = 3000;
export const FAILED_MS = 4000;

/** The page's message after a run that recorded every line; its tone follows "Hiba". */
export function runMessage(run: ReturnRun): string {
	if (run.refundError === null) {
		return `${run.refunded} visszavételi tétel sikeresen lekönyvelve és visszatérítve!`;
	}
	const pending = run.recorded - run.refunded;
	return `Hiba a visszatérítés feldolgozásakor: ${run.refundError}. ${pending} tétel rögzítve, de függőben maradt; ${run.refunded} tétel visszatérítve.`;
}
