// The floor plan's geometry and the table states' looks and counts.
import type { HospitalityZone, TableView } from '$lib/hospitalityService';
import { DEFAULT_TABLE_SIZE } from './tableSize';

export const BOARD_WIDTH = 2400;
export const BOARD_HEIGHT = 1600;
export const ZOOM_MIN = 0.4;
export const ZOOM_MAX = 1.5;
export const ZOOM_STEP = 0.15;
export const DEFAULT_ZONE_COLOR = '#10b981';

export const STATE_COLORS: Record<string, { fill: string; border: string }> = {
	free: { fill: '#1e293b', border: '#3b82f6' },
	occupied: { fill: '#991b1b', border: '#ef4444' },
	billing: { fill: '#854d0e', border: '#eab308' },
	reserved: { fill: '#581c87', border: '#a855f7' }
};
export const SELECTED_OUTLINE = '#facc15';
export const SHAPE_RADIUS: Record<string, string> = { rect: '12px', round: '50%', bar: '8px', booth: '16px' };

export const STATE_TAGS: Record<string, string> = {
	occupied: 'Foglalt',
	billing: 'Fizetés',
	reserved: 'Előjegyzett'
};
export const stateTag = (status: string | undefined) => STATE_TAGS[status ?? ''] ?? 'Szabad';
export const colorsOf = (status: string | undefined) => STATE_COLORS[status ?? ''] ?? STATE_COLORS.free;

export interface Placement {
	x: number;
	y: number;
	w: number;
	h: number;
	rotation: number;
}

const positive = (v: unknown): v is number => typeof v === 'number' && v > 0;
const sizeOf = (v: unknown, fallback: number) => (typeof v === 'number' && v > 50 ? v : fallback);
const widthOf = (t: TableView) => sizeOf(t.width, DEFAULT_TABLE_SIZE.width);
const heightOf = (t: TableView) => sizeOf(t.height, DEFAULT_TABLE_SIZE.height);

/** Where the plan draws the table at place `index` of the shown list: its stored position, or
 *  a row of five when it has none. */
export function placeTable(t: TableView, index: number): Placement {
	const stored = positive(t.pos_x) || positive(t.pos_y);
	return {
		x: stored ? (t.pos_x ?? 0) : 40 + (index % 5) * 160,
		y: stored ? (t.pos_y ?? 0) : 40 + Math.floor(index / 5) * 130,
		w: widthOf(t),
		h: heightOf(t),
		rotation: typeof t.rotation === 'number' ? t.rotation : 0
	};
}

export function boardSize(tables: TableView[]): { width: number; height: number } {
	let width = BOARD_WIDTH;
	let height = BOARD_HEIGHT;
	for (const t of tables) {
		const x = positive(t.pos_x) ? t.pos_x : 40;
		const y = positive(t.pos_y) ? t.pos_y : 40;
		width = Math.max(width, x + widthOf(t) + 200);
		height = Math.max(height, y + heightOf(t) + 200);
	}
	return { width, height };
}

const twoDecimals = (v: number) => Math.round(v * 100) / 100;
export const zoomOut = (z: number) => Math.max(ZOOM_MIN, twoDecimals(z - ZOOM_STEP));
export const zoomIn = (z: number) => Math.min(ZOOM_MAX, twoDecimals(z + ZOOM_STEP));

export function counters(tables: TableView[]): { busy: number; free: number; reserved: number } {
	let busy = 0;
	let free = 0;
	let reserved = 0;
	for (const t of tables) {
		if (t.status === 'occupied' || t.status === 'billing') busy++;
		else if (t.status === 'free') free++;
		else if (t.status === 'reserved') reserved++;
	}
	return { busy, free, reserved };
}

/** The tables of the active zone, or all of them. */
export function shownTables(tables: TableView[], zoneId: HospitalityZone['id'] | null): TableView[] {
	if (zoneId == null) return tables;
	return tables.filter((t) => t.table.zone_id === zoneId);
}

/** The zone to show after a load: the active one while it still exists, else the first. */
export function keptZone(zones: HospitalityZone[], active: HospitalityZone['id'] | null) {
	if (zones.length === 0) return active;
	return zones.some((z) => z.id === active) ? active : zones[0].id;
}
