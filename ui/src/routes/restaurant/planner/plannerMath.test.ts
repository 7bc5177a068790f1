import { describe, expect, it } from 'vitest';
import { dragTo, newTable, onFloor } from './plannerMath';

describe('dragging', () => {
	it.each([
		['33 px right with snap', { x: 100, y: 100 }, 33, 0, true, { pos_x: 140, pos_y: 100 }],
		['33 px right without snap', { x: 100, y: 100 }, 33, 0, false, { pos_x: 133, pos_y: 100 }],
		['halfway rounds up', { x: 100, y: 100 }, 10, -9, true, { pos_x: 120, pos_y: 100 }],
		['far to the upper left', { x: 100, y: 100 }, -5000, -5000, true, { pos_x: 10, pos_y: 10 }],
		['far to the lower right', { x: 100, y: 100 }, 5000, 5000, false, { pos_x: 2200, pos_y: 1400 }],
		['snapping below the edge still stops at it', { x: 14, y: 14 }, -5, -5, true, { pos_x: 10, pos_y: 10 }]
	])('%s', (_l, start, dx, dy, snap, expected) => {
		expect(dragTo(start, dx, dy, snap)).toEqual(expected);
	});

	it.each([
		['a large one where its far edge meets the board', { width: 400, height: 400 }, { pos_x: 2000, pos_y: 1200 }],
		['one just wider than the margin', { width: 250, height: 230 }, { pos_x: 2150, pos_y: 1370 }]
	])('far to the lower right, %s', (_l, size, expected) => {
		expect(dragTo({ x: 100, y: 100 }, 5000, 5000, true, size)).toEqual(expected);
	});
});

describe('kept on the floor', () => {
	it.each([
		['a table 1,000 high', { pos_x: 100, pos_y: 100, width: 110, height: 1000 }, { pos_x: 100, pos_y: 100, width: 110, height: 400 }],
		['a size below the field', { pos_x: 100, pos_y: 100, width: 5, height: -20 }, { pos_x: 100, pos_y: 100, width: 40, height: 40 }],
		['a size widened at the right edge', { pos_x: 2200, pos_y: 1400, width: 400, height: 300 }, { pos_x: 2000, pos_y: 1300, width: 400, height: 300 }],
		['a place off the board', { pos_x: 9000, pos_y: -50, width: 110, height: 90 }, { pos_x: 2290, pos_y: 0, width: 110, height: 90 }],
		['an emptied field and no place', { width: null, height: Number.NaN }, { pos_x: 0, pos_y: 0, width: 110, height: 90 }],
		['a table within bounds', { pos_x: 2300, pos_y: 60, width: 60, height: 60 }, { pos_x: 2300, pos_y: 60, width: 60, height: 60 }]
	])('%s', (_l, t, expected) => {
		expect(onFloor(t)).toEqual(expected);
	});
});

describe('new tables', () => {
	it.each([
		[1, 'rect', 'T-1', 220, 80, 110, 90, 4],
		[5, 'rect', 'T-5', 80, 220, 110, 90, 4],
		[2, 'round', 'T-2', 360, 80, 100, 100, 4],
		[3, 'bar', 'T-3', 500, 80, 60, 60, 1],
		[11, 'booth', 'T-11', 220, 360, 110, 90, 4]
	] as const)('table %i of shape %s', (n, shape, number, x, y, w, h, seats) => {
		expect(newTable(4, n, shape)).toEqual({
			zone_id: 4, table_number: number, shape, seats, pos_x: x, pos_y: y, width: w, height: h, rotation: 0
		});
	});
});
