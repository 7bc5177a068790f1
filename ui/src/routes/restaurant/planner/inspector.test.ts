// The inspector offers for editing only what the layout save carries.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';

vi.mock('$lib/hospitalityService', () => ({
	listZones: vi.fn(async () => [{ id: 1, name: 'Terem' }]),
	listTables: vi.fn(async () => {
		const t = { id: 1, zone_id: 1, table_number: 'T-1', name: 'Ablak', seats: 4, shape: 'rect', pos_x: 100, pos_y: 100, width: 110, height: 90, rotation: 0 };
		return [{ ...t, table: t }];
	}),
	saveTableLayout: vi.fn(),
	createTable: vi.fn(),
	createZone: vi.fn(),
	deleteTable: vi.fn()
}));
vi.mock('$lib/dialogRequest', () => ({ showAlert: vi.fn(), showConfirm: vi.fn() }));

import Inspector from './Inspector.svelte';
import { Planner } from './planner.svelte';

let component: ReturnType<typeof mount> | null = null;
afterEach(() => {
	if (component) unmount(component);
	component = null;
	document.body.innerHTML = '';
});

const field = (label: string) =>
	[...document.querySelectorAll('label')].find((l) => l.textContent?.includes(label))!.querySelector('input, select') as HTMLInputElement;

/** The inspector of the loaded planner's first table. */
async function inspected() {
	const planner = new Planner();
	await planner.load();
	planner.selectedId = 1;
	component = mount(Inspector, { target: document.body, props: { planner } });
	flushSync();
	return planner;
}

describe('inspector', () => {
	it('shows number, name and seats read-only with a hint, and edits what the save carries', async () => {
		const planner = await inspected();
		for (const [label, value] of [
			['Asztal Száma / Kódja', 'T-1'],
			['Elnevezés', 'Ablak'],
			['Férőhely', '4']
		]) {
			expect([field(label).readOnly, field(label).value]).toEqual([true, value]);
		}
		expect(document.querySelector('[data-testid="not-saved-hint"]')?.textContent).toMatch(/nem módosítható/);
		for (const label of ['Forma', 'Szélesség (px)', 'Magasság (px)', 'Elforgatás']) expect(field(label).readOnly ?? false).toBe(false);
		const width = field('Szélesség (px)');
		width.value = '200';
		width.dispatchEvent(new Event('input', { bubbles: true }));
		flushSync();
		expect(planner.tables[0].width).toBe(200);
	});

	it('takes a size typed past the field back within it once the field is left', async () => {
		const planner = await inspected();
		const height = field('Magasság (px)');
		height.value = '1000';
		height.dispatchEvent(new Event('input', { bubbles: true }));
		height.dispatchEvent(new Event('change', { bubbles: true }));
		flushSync();
		expect([planner.tables[0].height, height.value]).toEqual([400, '400']);
	});
});
