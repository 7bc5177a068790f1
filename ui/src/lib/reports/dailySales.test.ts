import { afterEach, describe, expect, it } from 'vitest';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import { averageOrder, loadDailyReport, paymentLabel, todayUtc } from './dailySales';

afterEach(() => removeShell());

const order = (n: number, created_at: string) => ({
	order_number: `ORD-00000${n}`,
	total: 1000 * n,
	payment_method: 'cash',
	created_at
});

describe('daily report', () => {
	it('keeps the latest orders of the chosen day, in the order given', async () => {
		const sales = { total: 3000, count: 2, by_payment_method: { cash: 3000 } };
		const invoke = mockShell({
			get_daily_sales: () => sales,
			get_orders: () => [
				order(3, '2024-05-13T00:10:00+00:00'),
				order(2, '2024-05-12T23:59:59+00:00'),
				order(1, '2024-05-12T08:00:00+00:00'),
				order(0, '2024-05-11T23:00:00+00:00')
			]
		});
		const r = await loadDailyReport('2024-05-12');
		expect(r.sales).toEqual(sales);
		expect(r.orders.map((o) => o.order_number)).toEqual(['ORD-000002', 'ORD-000001']);
		expect(invoke).toHaveBeenCalledWith('get_daily_sales', { date: '2024-05-12' });
		expect(invoke).toHaveBeenCalledWith('get_orders', { limit: 20, offset: 0 });
	});

	it('an empty date keeps every one of the latest orders', async () => {
		mockShell({
			get_daily_sales: () => ({ total: 0, count: 0, by_payment_method: {} }),
			get_orders: () => [order(1, '2024-05-12T08:00:00+00:00'), order(2, '2023-01-01T08:00:00+00:00')]
		});
		expect((await loadDailyReport('')).orders).toHaveLength(2);
	});

	it.each(['get_daily_sales', 'get_orders'])('shows an empty day when %s fails', async (failing) => {
		mockShell({
			get_daily_sales: () => ({ total: 5, count: 1, by_payment_method: { cash: 5 } }),
			get_orders: () => [order(1, '2024-05-12T08:00:00+00:00')],
			[failing]: () => {
				throw 'Invalid column type Null at index: 0, name: payment_method';
			}
		});
		expect(await loadDailyReport('2024-05-12')).toEqual({
			sales: { total: 0, count: 0, by_payment_method: {} },
			orders: []
		});
	});
});

it('works out the figures and labels', () => {
	expect(todayUtc(new Date('2024-03-31T23:30:00+00:00'))).toBe('2024-03-31');
	expect(todayUtc(new Date('2024-04-01T00:30:00+02:00'))).toBe('2024-03-31');
	expect(averageOrder({ total: 3000, count: 0, by_payment_method: {} })).toBe(0);
	expect(averageOrder({ total: 3000, count: 4, by_payment_method: {} })).toBe(750);
	expect(paymentLabel('cash').label).toBe('Készpénz');
	expect(paymentLabel('card').label).toBe('Bankkártya');
	expect(paymentLabel('szep_card')).toEqual({ icon: '', label: 'szep_card' });
});
