import { beforeEach, describe, expect, it, vi } from 'vitest';

const svc = vi.hoisted(() => ({
	listZones: vi.fn(),
	listTables: vi.fn(),
	saveTableLayout: vi.fn(),
	createTable: vi.fn()
}));
vi.mock('$lib/hospitalityService', () => ({ ...svc, createZone: vi.fn(), deleteTable: vi.fn() }));
vi.mock('$lib/dialogRequest', () => ({ showAlert: vi.fn(), showConfirm: vi.fn() }));

import { Planner } from './planner.svelte';

const table = (id: number, zone_id: number, extra: object = {}) => ({
	id, zone_id, table_number: `T-${id}`, seats: 4, shape: 'rect', pos_x: 100, pos_y: 100, width: 110, height: 90, rotation: 0, ...extra
});

beforeEach(() => {
	for (const f of Object.values(svc)) f.mockClear();
	svc.listZones.mockResolvedValue([{ id: 1, name: 'Terem' }, { id: 2, name: 'Terasz' }]);
	svc.listTables.mockResolvedValue([
		{ ...table(1, 1), table: table(1, 1) },
		{ ...table(2, 2), table: table(2, 2) }
	]);
	svc.saveTableLayout.mockResolvedValue(undefined);
});

describe('planner', () => {
	it('drags with the snap and saves every zone, without names or seats', async () => {
		const p = new Planner();
		await p.load();
		expect(p.activeZone).toBe(1);
		p.grab(p.tables[0], 500, 500);
		p.move(533, 500);
		p.release();
		p.move(900, 900);
		expect([p.tables[0].pos_x, p.tables[0].pos_y]).toEqual([140, 100]);
		p.tables[0].name = 'Ablak';
		p.chooseZone(2);
		p.grab(p.tables[1], 0, 0);
		p.snap = false;
		p.move(-7, 3);
		await p.save();
		expect(svc.saveTableLayout).toHaveBeenCalledWith([
			{ id: 1, pos_x: 140, pos_y: 100, width: 110, height: 90, shape: 'rect', rotation: 0 },
			{ id: 2, pos_x: 93, pos_y: 103, width: 110, height: 90, shape: 'rect', rotation: 0 }
		]);
		expect(p.feedback).toBe('Alaprajz sikeresen elmentve!');
	});

	it('keeps sizes typed, dragged or loaded out of bounds on the floor, and saves them so', async () => {
		svc.listTables.mockResolvedValue([
			{ ...table(1, 1), table: table(1, 1, { height: 1000 }) },
			{ ...table(2, 1), table: table(2, 1, { pos_x: 2200, pos_y: 1400 }) }
		]);
		const p = new Planner();
		await p.load();
		expect([p.tables[0].height, p.tables[1].pos_x]).toEqual([400, 2200]);
		p.tables[1].width = 1000;
		p.fit(p.tables[1]);
		expect([p.tables[1].width, p.tables[1].pos_x]).toEqual([400, 2000]);
		p.grab(p.tables[0], 0, 0);
		p.move(0, 5000);
		p.release();
		expect(p.tables[0].pos_y).toBe(1200);
		await p.save();
		expect(svc.saveTableLayout).toHaveBeenCalledWith([
			{ id: 1, pos_x: 100, pos_y: 1200, width: 110, height: 400, shape: 'rect', rotation: 0 },
			{ id: 2, pos_x: 2000, pos_y: 1400, width: 400, height: 90, shape: 'rect', rotation: 0 }
		]);
	});

	it.each([
		['the layout save', () => svc.saveTableLayout, (p: Planner) => p.save()],
		['a new table', () => svc.createTable, (p: Planner) => p.addTable('rect')]
	])('sends %s once for a second press before the answer', async (_name, call, press) => {
		let answer!: (v: unknown) => void;
		call().mockReturnValueOnce(new Promise((r) => (answer = r)));
		const p = new Planner();
		await p.load();
		const first = press(p);
		const second = press(p);
		await vi.waitFor(() => expect(call()).toHaveBeenCalled());
		answer({ id: 9 });
		await Promise.all([first, second]);
		expect(call()).toHaveBeenCalledTimes(1);
	});

	it('places a new table by the count of its zone and selects it', async () => {
		const p = new Planner();
		await p.load();
		svc.createTable.mockImplementation(async (t) => ({ id: 9, ...t }));
		await p.addTable('bar');
		expect(svc.createTable).toHaveBeenCalledWith({
			zone_id: 1, table_number: 'T-2', shape: 'bar', seats: 1, pos_x: 360, pos_y: 80, width: 60, height: 60, rotation: 0
		});
		expect(p.selectedId).toBe(9);
		expect(p.shown.map((t) => t.id)).toEqual([1, 9]);
	});
});
