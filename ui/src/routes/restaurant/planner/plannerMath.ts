// The floor planner's geometry: dragging with the 20-pixel snap, the board's limits, the
// tables' sizes, and where a new table lands.
import { DEFAULT_TABLE_SIZE } from '../tableSize';

export const PLANNER_WIDTH = 2400;
export const PLANNER_HEIGHT = 1600;
export const SNAP = 20;
export const X_RANGE = [10, 2200] as const;
export const Y_RANGE = [10, 1400] as const;
/** A table's width and height, as the inspector's fields take them. */
export const SIZE_RANGE = [40, 400] as const;

const clamp = (v: number, [lo, hi]: readonly [number, number]) => Math.min(hi, Math.max(lo, v));
const snapped = (v: number, snap: boolean) => (snap ? Math.round(v / SNAP) * SNAP : v);
const numeric = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

interface Size {
	width: number;
	height: number;
}

/** The table's position for a pointer moved by (dx, dy) from where the drag began: within the
 *  drag's limits, and with the whole table on the board. */
export function dragTo(
	start: { x: number; y: number },
	dx: number,
	dy: number,
	snap: boolean,
	size: Size = { width: 0, height: 0 }
): { pos_x: number; pos_y: number } {
	return {
		pos_x: clamp(snapped(start.x + dx, snap), [X_RANGE[0], Math.min(X_RANGE[1], PLANNER_WIDTH - size.width)]),
		pos_y: clamp(snapped(start.y + dy, snap), [Y_RANGE[0], Math.min(Y_RANGE[1], PLANNER_HEIGHT - size.height)])
	};
}

export interface Placement {
	pos_x: number;
	pos_y: number;
	width: number;
	height: number;
}

/** The table's size within the fields' bounds and its place on the board, whatever was typed
 *  or loaded: a size that is no number is the board's default, a place that is none stays
 *  unset (0, which the restaurant page lays out itself). */
export function onFloor(t: { pos_x?: unknown; pos_y?: unknown; width?: unknown; height?: unknown }): Placement {
	const width = clamp(numeric(t.width) ? t.width : DEFAULT_TABLE_SIZE.width, SIZE_RANGE);
	const height = clamp(numeric(t.height) ? t.height : DEFAULT_TABLE_SIZE.height, SIZE_RANGE);
	return {
		pos_x: clamp(numeric(t.pos_x) ? t.pos_x : 0, [0, PLANNER_WIDTH - width]),
		pos_y: clamp(numeric(t.pos_y) ? t.pos_y : 0, [0, PLANNER_HEIGHT - height]),
		width,
		height
	};
}

export type Shape = 'rect' | 'round' | 'bar' | 'booth';

export const SHAPE_SIZES: Record<Shape, { width: number; height: number }> = {
	rect: DEFAULT_TABLE_SIZE,
	round: { width: 100, height: 100 },
	bar: { width: 60, height: 60 },
	booth: DEFAULT_TABLE_SIZE
};

/** The n-th table of a zone (counting from 1). */
export function newTable(zoneId: number | string, n: number, shape: Shape) {
	return {
		zone_id: zoneId,
		table_number: `T-${n}`,
		shape,
		seats: shape === 'bar' ? 1 : 4,
		pos_x: 80 + (n % 5) * 140,
		pos_y: 80 + Math.floor(n / 5) * 140,
		...SHAPE_SIZES[shape],
		rotation: 0
	};
}

export const SHAPE_RADIUS: Record<string, string> = { rect: '10px', round: '50%', bar: '6px', booth: '14px' };
