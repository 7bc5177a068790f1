// The floor planner's geometry: dragging with the 20-pixel snap, the board's limits, and where
// a new table lands.
export const PLANNER_WIDTH = 2400;
export const PLANNER_HEIGHT = 1600;
export const SNAP = 20;
export const X_RANGE = [10, 2200] as const;
export const Y_RANGE = [10, 1400] as const;

const clamp = (v: number, [lo, hi]: readonly [number, number]) => Math.min(hi, Math.max(lo, v));
const snapped = (v: number, snap: boolean) => (snap ? Math.round(v / SNAP) * SNAP : v);

/** The table's position for a pointer moved by (dx, dy) from where the drag began. */
export function dragTo(
	start: { x: number; y: number },
	dx: number,
	dy: number,
	snap: boolean
): { pos_x: number; pos_y: number } {
	return {
		pos_x: clamp(snapped(start.x + dx, snap), X_RANGE),
		pos_y: clamp(snapped(start.y + dy, snap), Y_RANGE)
	};
}

export type Shape = 'rect' | 'round' | 'bar' | 'booth';

export const SHAPE_SIZES: Record<Shape, { width: number; height: number }> = {
	rect: { width: 110, height: 90 },
	round: { width: 100, height: 100 },
	bar: { width: 60, height: 60 },
	booth: { width: 110, height: 90 }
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
