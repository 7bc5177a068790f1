import { describe, expect, it } from 'vitest';
import { dragTo, newTable } from './plannerMath';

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
