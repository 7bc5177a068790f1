// The day's takings as the reports page shows them.
import { getDailySales, getOrders } from '$lib/posApi';
import type { DailySales, Order } from '$lib/records';

export type { DailySales };

export interface DailyReport {
	sales: DailySales;
	orders: Order[];
}

export const RECENT_ORDERS = 20;

const EMPTY: DailyReport = { sales: { total: 0, count: 0, by_payment_method: {} }, orders: [] };

/** The UTC date of now, as the date field holds it. */
export function todayUtc(now: Date = new Date()): string {
	return now.toISOString().slice(0, 10);
}

/** Either call failing shows an empty day; the page says nothing more. */
export async function loadDailyReport(date: string): Promise<DailyReport> {
	try {
		const [sales, orders] = await Promise.all([getDailySales(date), getOrders(RECENT_ORDERS, 0)]);
		const list = Array.isArray(orders) ? orders : [];
		return {
			sales: sales ?? EMPTY.sales,
			orders: list.filter((o) => typeof o.created_at === 'string' && o.created_at.startsWith(date))
		};
	} catch {
		return { sales: { ...EMPTY.sales, by_payment_method: {} }, orders: [] };
	}
}

export function averageOrder(sales: DailySales): number {
	return sales.count ? (sales.total ?? 0) / sales.count : 0;
}

export function paymentLabel(method: string): { icon: string; label: string } {
	if (method === 'cash') return { icon: '💵', label: 'Készpénz' };
	if (method === 'card') return { icon: '💳', label: 'Bankkártya' };
	return { icon: '', label: method };
}
