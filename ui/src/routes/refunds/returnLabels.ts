// Labels of the refunds page: payment badges, dates, statuses and their tones, and what the
// cards of the two return lists show.
import { formatDateTime, parseTimestamp } from '$lib/documents/dates';
import { formatMoney } from '$lib/moneyFormat';
import type { Order, ReturnRecord } from '$lib/records';
import type { WebReturn } from './refundRules';

export function paymentBadge(method: string): string {
	if (method === 'cash') return '💵 Készpénz';
	if (method === 'card') return '💳 Bankkártya';
	return '🌐 Web';
}

export function orderDate(text: string): string {
	return formatDateTime(text);
}

export function shortDate(text: string): string {
	const d = parseTimestamp(text);
	return d ? d.toLocaleDateString('hu-HU') : text;
}

const LOCAL_STATUS: Record<string, string> = { pending: 'Függőben', completed: 'Befejezve' };
const WEB_STATUS: Record<string, string> = {
	pending: 'Függőben',
	approved: 'Jóváhagyva',
	rejected: 'Elutasítva',
	completed: 'Befejezve'
};
const own = (table: Record<string, string>, key: string) =>
	Object.prototype.hasOwnProperty.call(table, key) ? table[key] : key;

export const localStatusLabel = (status: string) => own(LOCAL_STATUS, status);
export const webStatusLabel = (status: string) => own(WEB_STATUS, status);

export function localStatusTone(status: string): 'warning' | 'success' | 'muted' {
	return status === 'pending' ? 'warning' : status === 'completed' ? 'success' : 'muted';
}

export function webStatusTone(status: string): 'success' | 'danger' | 'primary' | 'warning' {
	if (status === 'completed') return 'success';
	if (status === 'rejected') return 'danger';
	if (status === 'approved') return 'primary';
	return 'warning';
}

export const refundMethodLabel = (method: string | null | undefined) =>
	method === 'card' ? 'Bankkártya' : 'Készpénz';

const shortPid = (pid: unknown) => `#${String(pid).slice(0, 8)}`;

export function returnHeading(r: ReturnRecord): string {
	const head = r.order_number ? r.order_number : shortPid(r.pid);
	return r.product_name ? `${head} · ${r.product_name}` : head;
}

/** The actions a web return offers in its state. */
export function webActions(status: string): { action: string; label: string }[] {
	if (status === 'pending') {
		return [
			{ action: 'approve', label: 'Jóváhagyás' },
			{ action: 'reject', label: 'Elutasítás' }
		];
	}
	if (status === 'approved') return [{ action: 'complete', label: 'Visszatérítés befejezése' }];
	return [];
}

export function orderCustomer(order: Order): string {
	if (!order.customer_name) return 'Névtelen vásárló';
	return order.customer_phone ? `${order.customer_name} (${order.customer_phone})` : order.customer_name;
}

/** A listed return as its card shows it: the facts are label and value, in order. */
export interface ReturnCardView {
	heading: string;
	status: string;
	tone: string;
	facts: [string, string][];
}

/** A missing text shows as nothing, as the page shows an empty value. */
const shown = (value: unknown) => String(value ?? '');

export function storeReturnCard(r: ReturnRecord): ReturnCardView {
	const facts: [string, string][] = [];
	if (r.customer_name) facts.push(['Vevő', r.customer_name]);
	if (r.quantity > 0) facts.push(['Mennyiség', `${r.quantity} db`]);
	facts.push(
		['Mód', refundMethodLabel(r.refund_method)],
		['Indoklás', shown(r.reason)],
		['Visszatérítés', formatMoney(r.refund_amount)],
		['Dátum', shortDate(r.created_at)]
	);
	return { heading: returnHeading(r), status: localStatusLabel(r.status), tone: localStatusTone(r.status), facts };
}

export function webReturnCard(r: WebReturn): ReturnCardView {
	return {
		heading: `${shortPid(r.pid)} · rendelés #${shown(r.order_id)}`,
		status: webStatusLabel(r.status),
		tone: webStatusTone(r.status),
		facts: [
			['Indoklás', shown(r.reason)],
			['Visszatérítés', formatMoney(Number(r.refund_amount))],
			['Mód', refundMethodLabel(r.refund_method)]
		]
	};
}
