// What the restaurant page refuses before it sends anything to the backend, and that each
// press sends its change once.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { TableView } from '$lib/hospitalityService';

const svc = vi.hoisted(() => ({
	addOrderItem: vi.fn(),
	openTable: vi.fn(),
	updateOrderItem: vi.fn(),
	deleteOrderItem: vi.fn(),
	liberateTable: vi.fn(),
	transferTable: vi.fn(),
	createReservation: vi.fn(),
	updateReservation: vi.fn(),
	deleteReservation: vi.fn(),
	listZones: vi.fn(),
	listTables: vi.fn(),
	alert: vi.fn(),
	confirm: vi.fn()
}));
vi.mock('$lib/hospitalityService', async (orig) => ({
	...(await orig<object>()),
	addOrderItem: svc.addOrderItem,
	openTable: svc.openTable,
	updateOrderItem: svc.updateOrderItem,
	deleteOrderItem: svc.deleteOrderItem,
	liberateTable: svc.liberateTable,
	transferTable: svc.transferTable,
	createReservation: svc.createReservation,
	updateReservation: svc.updateReservation,
	deleteReservation: svc.deleteReservation,
	listZones: svc.listZones,
	listTables: svc.listTables,
	loadMenuProducts: vi.fn(async () => []),
	listReservations: vi.fn(async () => [])
}));
vi.mock('$lib/dialogRequest', () => ({ showAlert: svc.alert, showConfirm: svc.confirm }));

import type { HospitalityOrderLine, MenuProduct, TableReservation } from '$lib/hospitalityService';
import { RestaurantPage } from './restaurantPage.svelte';

const table = (status: string, items: Partial<HospitalityOrderLine>[] = []): TableView => {
	const t = { id: 7, zone_id: 1, table_number: 3, seats: 4, status };
	return { ...t, table: t, active_order: status === 'free' ? null : { id: 55 }, active_items: items } as unknown as TableView;
};
const line = (id: number, quantity: number, unit_price: number, status = 'ordered') =>
	({ id, product_name: `Tétel ${id}`, quantity, unit_price, total_price: quantity * unit_price, status }) as HospitalityOrderLine;
const dish = (price: number) => ({ id: 42, name: 'Gulyás', price, course: 'appetizer' }) as MenuProduct;

beforeEach(() => {
	for (const f of Object.values(svc)) f.mockReset();
	for (const f of [svc.addOrderItem, svc.openTable, svc.updateOrderItem, svc.deleteOrderItem, svc.liberateTable, svc.transferTable,
		svc.createReservation, svc.updateReservation, svc.deleteReservation])
		f.mockResolvedValue({});
	svc.confirm.mockResolvedValue(true);
	svc.listZones.mockResolvedValue([]);
	svc.listTables.mockResolvedValue([]);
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
		// The field goes up to 50: "Tea ×9999" is no table's order.
		[1500, 51, 'Az egyedi tétel darabszáma legfeljebb 50 lehet!'],
		[300, 9999, 'Az egyedi tétel darabszáma legfeljebb 50 lehet!'],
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
		[500, 50],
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

describe('a line within the bound', () => {
	const plain = (s: string) => s.replace(/\s/g, ' ');
	const LINE = 'A tétel sorösszege legfeljebb 10 000 000 000 Ft lehet!';
	const ORDER = 'A rendelés összege legfeljebb 10 000 000 000 Ft lehet!';
	const big = line(1, 1, 10_000_000_000);

	it.each([
		['"+" on a custom line of 10,000,000,000 Ft', [big], (p: RestaurantPage) => p.changeQuantity(big, 1), LINE],
		[
			'"+" that takes the order past the bound',
			[line(1, 1, 6_000_000_000), line(2, 1, 3_000_000_000)],
			(p: RestaurantPage) => p.changeQuantity(line(2, 1, 3_000_000_000), 1),
			ORDER
		],
		['a dish beside a line of 10,000,000,000 Ft', [big], (p: RestaurantPage) => p.addDish(dish(2490)), ORDER],
		['a dish priced past the bound', [], (p: RestaurantPage) => p.addDish(dish(10_000_000_001)), LINE],
		[
			'a custom line beside a line of 10,000,000,000 Ft',
			[big],
			(p: RestaurantPage) => {
				p.customLine = { name: 'Kávé', price: 500, quantity: 1, course: 'beverage' };
				return p.addCustomLine();
			},
			ORDER
		]
	])('%s is refused unsent', async (_name, items, act, alert) => {
		const page = new RestaurantPage();
		page.selected = table('occupied', items);
		await act(page);
		expect(svc.alert.mock.calls.map(([text]) => plain(String(text)))).toEqual([alert]);
		expect([svc.addOrderItem, svc.updateOrderItem].map((f) => f.mock.calls.length)).toEqual([0, 0]);
	});

});

describe('once per press', () => {
	const reservation = { id: 90, table_id: 7, table_number: 3, guest_name: 'Kovács Anna', guest_count: 2 } as TableReservation;
	const presses: [string, () => ReturnType<typeof vi.fn>, string, (p: RestaurantPage) => Promise<void>][] = [
		['opening a table', () => svc.openTable, 'free', (p) => p.openSelected()],
		['a dish', () => svc.addOrderItem, 'occupied', (p) => p.addDish(dish(2490))],
		[
			'a custom line',
			() => svc.addOrderItem,
			'occupied',
			(p) => {
				p.customLine = { ...p.customLine, name: 'Kávé' };
				return p.addCustomLine();
			}
		],
		['"+"', () => svc.updateOrderItem, 'occupied', (p) => p.changeQuantity(p.lines[0], 1)],
		['deleting a line', () => svc.deleteOrderItem, 'occupied', (p) => p.deleteLine(p.lines[0])],
		['freeing the table', () => svc.liberateTable, 'occupied', (p) => p.liberate()],
		[
			'moving the table',
			() => svc.transferTable,
			'occupied',
			(p) => {
				p.transferTarget = 8;
				return p.transfer();
			}
		],
		[
			'a booking',
			() => svc.createReservation,
			'free',
			(p) => {
				// A day to come, whatever the hour the test runs at.
				p.reservations.form = { ...p.reservations.form, tableId: 7, name: 'Kovács Anna', date: '2999-01-01' };
				return p.reservations.save();
			}
		],
		['seating a booking', () => svc.updateReservation, 'reserved', (p) => p.reservations.seat(reservation)],
		['cancelling a booking', () => svc.deleteReservation, 'reserved', (p) => p.reservations.cancel(reservation)]
	];

	it.each(presses)('%s sends one change for a second press before the answer', async (_name, call, status, press) => {
		let answer!: (v: unknown) => void;
		call().mockReturnValueOnce(new Promise((r) => (answer = r)));
		const page = new RestaurantPage();
		page.selected = table(status, [line(1, 1, 2490)]);
		const first = press(page);
		const second = press(page);
		expect(page.presses.busy).toBe(true);
		await vi.waitFor(() => expect(call()).toHaveBeenCalled());
		answer({});
		await Promise.all([first, second]);
		expect(call()).toHaveBeenCalledTimes(1);
		// Once the change is over, the next press is taken.
		page.selected = table(status, [line(1, 1, 2490)]);
		await press(page);
		expect(call()).toHaveBeenCalledTimes(2);
	});
});

describe('a backend that does not answer', () => {
	const ZONES = [{ id: 1, name: 'Terem' }];
	const floorOf = (...numbers: number[]) =>
		numbers.map((n) => {
			const t = { id: n, zone_id: 1, table_number: n, seats: 4, status: 'free' };
			return { ...t, table: t, active_order: null, active_items: [] } as unknown as TableView;
		});
	const TIMEOUT = new Error('A szerver 15 másodpercen belül nem válaszolt.');
	const numbers = (p: RestaurantPage) => p.tables.map((t) => t.table_number);
	beforeEach(() => void vi.spyOn(console, 'error').mockImplementation(() => {}));

	it('says so on the page, keeps the floor it had, and clears once a load goes through', async () => {
		svc.listZones.mockResolvedValue(ZONES);
		svc.listTables.mockResolvedValue(floorOf(1, 2));
		const page = new RestaurantPage();
		await page.load();
		svc.listZones.mockRejectedValue(TIMEOUT);
		await page.load();
		expect([page.loadError, numbers(page), page.counts.free, page.zones]).toEqual([TIMEOUT.message, [1, 2], 2, ZONES]);
		// Opened again meanwhile: the floor last read stands, not an empty one.
		const again = new RestaurantPage();
		expect([numbers(again), again.activeZone]).toEqual([[1, 2], 1]);
		await again.load();
		expect([again.loadError, numbers(again)]).toEqual([TIMEOUT.message, [1, 2]]);
		svc.listZones.mockResolvedValue(ZONES);
		svc.listTables.mockResolvedValue(floorOf(1, 2, 3));
		await again.load();
		expect([again.loadError, numbers(again)]).toEqual([null, [1, 2, 3]]);
	});

	it('is not said by a load the backend held once a later one went through', async () => {
		let fail!: (err: Error) => void;
		svc.listZones.mockReturnValueOnce(new Promise((_, reject) => (fail = reject))).mockResolvedValue(ZONES);
		svc.listTables.mockResolvedValue(floorOf(4));
		const page = new RestaurantPage();
		const held = page.load();
		await page.load();
		fail(TIMEOUT);
		await held;
		expect([page.loadError, numbers(page)]).toEqual([null, [4]]);
	});
});
