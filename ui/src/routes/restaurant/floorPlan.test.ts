import { describe, expect, it } from 'vitest';
import type { TableView } from '$lib/hospitalityService';
import { boardSize, counters, keptZone, placeTable, shownTables, zoomIn, zoomOut } from './floorPlan';
import { DEMO_MENU, filterMenu, lineOfDish, courseName } from './menu';

const table = (p: Partial<TableView>): TableView => {
	const t = { id: 1, zone_id: 1, table_number: 1, ...p };
	return { ...t, table: t, active_order: null, active_items: [] } as TableView;
};

describe('floor plan', () => {
	it.each([
		['no stored position, place 6', {}, 6, { x: 200, y: 170, w: 110, h: 90 }],
		['no stored position, place 0', { pos_x: 0, pos_y: 0 }, 0, { x: 40, y: 40, w: 110, h: 90 }],
		['stored x only', { pos_x: 300, pos_y: 0, width: 120, height: 100 }, 3, { x: 300, y: 0, w: 120, h: 100 }],
		['sizes of 50 or less fall back', { pos_x: 10, pos_y: 10, width: 50, height: 20 }, 0, { x: 10, y: 10, w: 110, h: 90 }]
	])('%s', (_l, p, index, expected) => {
		expect(placeTable(table(p), index)).toMatchObject(expected);
	});

	it('grows the board to hold every table', () => {
		expect(boardSize([table({ pos_x: 2300, pos_y: 1500, width: 300, height: 200 })])).toEqual({ width: 2800, height: 1900 });
		expect(boardSize([table({})])).toEqual({ width: 2400, height: 1600 });
	});

	it('zooms in steps of 0.15 between 0.4 and 1.5', () => {
		const outs: number[] = [];
		let z = 1;
		for (let i = 0; i < 5; i++) outs.push((z = zoomOut(z)));
		expect(outs).toEqual([0.85, 0.7, 0.55, 0.4, 0.4]);
		let up = 1;
		for (let i = 0; i < 5; i++) up = zoomIn(up);
		expect(up).toBe(1.5);
	});

	it('counts billing as occupied and filters by zone', () => {
		const tables = [
			table({ id: 1, status: 'occupied' }),
			table({ id: 2, status: 'billing', zone_id: 2 }),
			table({ id: 3, status: 'free' }),
			table({ id: 4, status: 'reserved', zone_id: 2 })
		];
		expect(counters(tables)).toEqual({ busy: 2, free: 1, reserved: 1 });
		expect(shownTables(tables, 2).map((t) => t.id)).toEqual([2, 4]);
		expect(shownTables(tables, null)).toHaveLength(4);
		expect(keptZone([{ id: 5, name: 'a' }, { id: 6, name: 'b' }], 6)).toBe(6);
		expect(keptZone([{ id: 5, name: 'a' }], 6)).toBe(5);
		expect(keptZone([], 6)).toBe(6);
	});
});

describe('menu', () => {
	it.each([
		['all', '', 17],
		['beverage', '', 5],
		['all', '  sör ', 1],
		['main', 'PIZZA', 1],
		['dessert', 'pizza', 0]
	] as const)('course %s, search "%s" shows %i dishes', (course, search, count) => {
		expect(filterMenu(DEMO_MENU, course, search)).toHaveLength(count);
	});

	it('finds dishes by SKU', () => {
		const menu = [{ ...DEMO_MENU[0], id: 42, sku: 'LEV-01' }];
		expect(filterMenu(menu, 'all', 'lev-0')).toHaveLength(1);
	});

	it('sends the product id only for dishes of the backend', () => {
		expect(lineOfDish(DEMO_MENU[4])).toEqual({
			product_id: null, product_name: 'Bécsi szelet burgonyapürével', quantity: 1, unit_price: 4290, course: 'main'
		});
		expect(lineOfDish({ ...DEMO_MENU[0], id: 42 }).product_id).toBe(42);
	});

	it.each([
		['appetizer', 'Előétel'],
		['beverage', 'Ital'],
		['side', 'Köret'],
		[undefined, 'Főétel'],
		['brunch', 'Főétel']
	])('the course %s is shown as %s', (course, name) => {
		expect(courseName(course)).toBe(name);
	});
});
