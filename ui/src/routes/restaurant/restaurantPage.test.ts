// What the restaurant page refuses before it sends anything to the backend.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { TableView } from '$lib/hospitalityService';

const svc = vi.hoisted(() => ({
	addOrderItem: vi.fn(),
	openTable: vi.fn(),
	alert: vi.fn()
}));
vi.mock('$lib/hospitalityService', async (orig) => ({
	...(await orig<object>()),
	addOrderItem: svc.addOrderItem,
	openTable: svc.openTable,
	listZones: vi.fn(async () => []),
	listTables: vi.fn(async () => []),
	loadMenuProducts: vi.fn(async () => []),
	listReservations: vi.fn(async () => [])
}));
vi.mock('$lib/dialogRequest', () => ({ showAlert: svc.alert, showConfirm: vi.fn() }));

import { RestaurantPage } from './restaurantPage.svelte';

const table = (status: string): TableView => {
	const t = { id: 7, zone_id: 1, table_number: 3, seats: 4, status };
	return { ...t, table: t, active_order: status === 'free' ? null : { id: 55 }, active_items: [] } as unknown as TableView;
};

beforeEach(() => {
	for (const f of Object.values(svc)) f.mockReset();
	svc.addOrderItem.mockResolvedValue({});
	svc.openTable.mockResolvedValue({});
});

describe('custom line', () => {
	// ICU groups with a no-break space; compare the visible text.
	const plain = (s: string) => s.replace(/\s/g, ' ');
	const price = 'Az egyedi tétel ára egész forint legyen, 1 Ft és 10 000 000 000 Ft között!';
	it.each([
		[-2000, 1, price],
		[0, 1, price],
		[null, 1, price],
		// The backend would bill the fraction while the panel shows whole forints.
		[0.5, 1, price],
		[1499.5, 2, price],
		[1e12, 1, price],
		[10_000_000_001, 1, price],
		[Number.NaN, 1, price],
		[1500, 0, 'Az egyedi tétel darabszáma legalább 1 legyen!'],
		[1500, 1.5, 'Az egyedi tétel darabszáma legalább 1 legyen!'],
		[1500, null, 'Az egyedi tétel darabszáma legalább 1 legyen!'],
		[5_000_000_001, 2, 'Az egyedi tétel sorösszege legfeljebb 10 000 000 000 Ft lehet!']
	])('price %s × %s is refused unsent', async (price, quantity, alert) => {
		const page = new RestaurantPage();
		page.selected = table('occupied');
		page.customLine = { name: 'Személyzeti kávé', price: price as number, quantity: quantity as number, course: 'main' };
		await page.addCustomLine();
		expect(svc.alert.mock.calls.map(([text]) => plain(String(text)))).toEqual([alert]);
		expect(svc.addOrderItem).not.toHaveBeenCalled();
	});

	it.each([
		[500, 2],
		[1, 1],
		[10_000_000_000, 1],
		[5_000_000_000, 2]
	])('sends a line of %s Ft × %s', async (price, quantity) => {
		const page = new RestaurantPage();
		page.selected = table('occupied');
		page.customLine = { name: ' Kávé ', price, quantity, course: 'beverage' };
		await page.addCustomLine();
		expect(svc.alert).not.toHaveBeenCalled();
		expect(svc.addOrderItem).toHaveBeenCalledWith(55, { product_name: 'Kávé', quantity, unit_price: price, course: 'beverage' });
	});

	it('does nothing for a blank name', async () => {
		const page = new RestaurantPage();
		page.selected = table('occupied');
		page.customLine = { name: '  ', price: 0.5, quantity: 1, course: 'main' };
		await page.addCustomLine();
		expect([svc.alert.mock.calls.length, svc.addOrderItem.mock.calls.length]).toEqual([0, 0]);
	});
});

describe('opening a table', () => {
	it.each([0, -1, null, 1.5])('for %s guests is refused unsent', async (guests) => {
		const page = new RestaurantPage();
		page.selected = table('free');
		page.openForm = { waiter: 'Kata', guests: guests as number, notes: '' };
		await page.openSelected();
		expect(svc.alert.mock.calls).toEqual([['A vendégek száma legalább 1 legyen!']]);
		expect(svc.openTable).not.toHaveBeenCalled();
	});

	it('opens for one guest', async () => {
		const page = new RestaurantPage();
		page.selected = table('free');
		page.openForm = { waiter: 'Kata', guests: 1, notes: '' };
		await page.openSelected();
		expect(svc.openTable).toHaveBeenCalledWith(7, { waiter_name: 'Kata', guest_count: 1, notes: '' });
	});
});
