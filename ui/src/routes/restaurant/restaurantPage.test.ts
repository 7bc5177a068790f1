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
	it.each([
		[-2000, 1, 'Az egyedi tétel ára 0 Ft-nál nagyobb legyen!'],
		[0, 1, 'Az egyedi tétel ára 0 Ft-nál nagyobb legyen!'],
		[null, 1, 'Az egyedi tétel ára 0 Ft-nál nagyobb legyen!'],
		[1500, 0, 'Az egyedi tétel darabszáma legalább 1 legyen!'],
		[1500, 1.5, 'Az egyedi tétel darabszáma legalább 1 legyen!'],
		[1500, null, 'Az egyedi tétel darabszáma legalább 1 legyen!']
	])('price %s × %s is refused unsent', async (price, quantity, alert) => {
		const page = new RestaurantPage();
		page.selected = table('occupied');
		page.customLine = { name: 'Személyzeti kávé', price: price as number, quantity: quantity as number, course: 'main' };
		await page.addCustomLine();
		expect(svc.alert.mock.calls).toEqual([[alert]]);
		expect(svc.addOrderItem).not.toHaveBeenCalled();
	});

	it('sends a line of a price above 0', async () => {
		const page = new RestaurantPage();
		page.selected = table('occupied');
		page.customLine = { name: ' Kávé ', price: 500, quantity: 2, course: 'beverage' };
		await page.addCustomLine();
		expect(svc.addOrderItem).toHaveBeenCalledWith(55, { product_name: 'Kávé', quantity: 2, unit_price: 500, course: 'beverage' });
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
