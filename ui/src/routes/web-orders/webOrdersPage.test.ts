import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import { get } from 'svelte/store';

let svelte: typeof import('svelte');
let component: ReturnType<typeof svelte.mount> | null = null;

beforeEach(async () => {
	vi.resetModules();
	vi.spyOn(console, 'error').mockImplementation(() => {});
	svelte = await import('svelte');
});

afterEach(() => {
	if (component) svelte.unmount(component);
	component = null;
	document.body.innerHTML = '';
	removeShell();
});

const ORDERS = [
	{ pid: 'a', order_number: 'WEB-1', customer_name: 'Kiss Anna', total: '12990', shipping_provider: 'pickup', status: 'shipped', created_at: '2025-03-14T10:00:00Z' },
	{ pid: 'b', order_number: 'WEB-2', customer_name: '', total: 4500, shipping_provider: 'gls', status: 'refunded', foxpost_barcode: 'FP9', created_at: '2025-03-15T10:00:00Z' },
	{ pid: 'c', order_number: 'WEB-3', total: 800, shipping_provider: null, status: 'pending', created_at: '2025-03-16' }
];

async function open(handlers: Record<string, (args: Record<string, unknown>) => unknown>) {
	const invoke = mockShell({ fetch_web_orders: () => ORDERS, ...handlers });
	const Page = (await import('./+page.svelte')).default;
	component = svelte.mount(Page, { target: document.body });
	await vi.waitFor(() => expect(document.querySelector('tbody')).not.toBeNull());
	return invoke;
}

const cells = (pid: string) =>
	[...document.querySelectorAll(`tr[data-pid="${pid}"] td`)].map((td) => td.textContent?.replace(/\s+/g, ' ').trim());
const statusOf = (pid: string) => document.querySelector(`tr[data-pid="${pid}"] select`) as HTMLSelectElement;

describe('web orders page', () => {
	it('shows each order with its shipping, state, action and date', async () => {
		await open({});
		expect(cells('a')).toEqual(['WEB-1 Kiss Anna', '12 990 Ft', '🏪 Bolti átvétel (Budapest)', expect.any(String), '✓ Átadva a vevőnek', '2025. 03. 14.']);
		expect(cells('b')).toEqual(['WEB-2', '4500 Ft', '🚚 GLS Házhoz', expect.any(String), 'Címke kész Címke', '2025. 03. 15.']);
		expect(cells('c')[2]).toBe('—');
		expect(cells('c')[4]).toBe('—');
		expect(statusOf('a').value).toBe('shipped');
		// A state outside the six leaves the selector empty.
		expect(statusOf('b').selectedIndex).toBe(-1);
		expect(statusOf('c').value).toBe('pending');
	});

	it('hands a pickup order over from its button, the row disabled meanwhile', async () => {
		let answer!: (v: unknown) => void;
		const invoke = await open({ update_web_order_status: () => new Promise((r) => (answer = r)) });
		const button = [...document.querySelectorAll('tr[data-pid="a"] button')].find((b) => b.textContent?.includes('Átadva'))!;
		expect((button as HTMLButtonElement).title).toBe('Vásárló átvette a terméket');
		(button as HTMLButtonElement).click();
		svelte.flushSync();
		expect(statusOf('a').disabled).toBe(true);
		expect(statusOf('b').disabled).toBe(false);
		expect(invoke).toHaveBeenCalledWith('update_web_order_status', { orderPid: 'a', status: 'delivered' });
		answer({ ...ORDERS[0], status: 'delivered' });
		await vi.waitFor(() => expect(cells('a')[4]).toBe('Átvéve ✓'));
		expect(document.querySelector('[role="status"]')?.textContent).toBe('Állapot frissítve');
		expect(statusOf('a').value).toBe('delivered');
	});

	it('puts a refused state change back in the selector', async () => {
		await open({ update_web_order_status: () => Promise.reject('Nincs jogosultság') });
		const select = statusOf('c');
		select.value = 'cancelled';
		select.dispatchEvent(new Event('change', { bubbles: true }));
		// The shell's dialogs: the cancel question answered yes, the alert once it shows the refusal.
		const dialogs = await import('$lib/dialogRequest');
		let message = '';
		const stop = dialogs.dialogRequest.subscribe((d) => (message = d?.message ?? message));
		await vi.waitFor(() => expect(message).toBe('Biztosan lemondod a(z) WEB-3 rendelést?'));
		dialogs.resolveDialog(true);
		await vi.waitFor(() => expect(message).toBe('Nincs jogosultság'));
		stop();
		dialogs.resolveDialog(true);
		await vi.waitFor(() => expect(statusOf('c').value).toBe('pending'));
	});

	it('asks before "Lemondva", "Mégse" focused, and a declined question leaves the order as it was', async () => {
		const invoke = await open({ update_web_order_status: (a) => ({ ...ORDERS[2], status: a.status }) });
		const dialogs = await import('$lib/dialogRequest');
		const select = statusOf('c');
		select.value = 'cancelled';
		select.dispatchEvent(new Event('change', { bubbles: true }));
		await vi.waitFor(() => expect(get(dialogs.dialogRequest)?.message).toBe('Biztosan lemondod a(z) WEB-3 rendelést?'));
		expect(get(dialogs.dialogRequest)).toMatchObject({ kind: 'confirm', cancelLabel: 'Mégse', danger: true, focusCancel: true });
		dialogs.resolveDialog(false);
		await vi.waitFor(() => expect(statusOf('c').value).toBe('pending'));
		expect(invoke.mock.calls.some(([c]) => c === 'update_web_order_status')).toBe(false);
	});

	it('loads again with the chosen state, and tells an empty list and a failure apart', async () => {
		const answers: (() => unknown)[] = [() => ORDERS, () => [], () => Promise.reject('offline')];
		const invoke = await open({ fetch_web_orders: () => answers.shift()!() });
		const filter = document.querySelector('select[aria-label="Állapot szűrő"]') as HTMLSelectElement;
		expect([...filter.options].map((o) => o.textContent)).toEqual([
			'Összes állapot', 'Függőben', 'Megerősítve', 'Feldolgozás alatt', 'Feladva', 'Kézbesítve', 'Lemondva'
		]);
		filter.value = 'delivered';
		filter.dispatchEvent(new Event('change', { bubbles: true }));
		await vi.waitFor(() => expect(document.body.textContent).toContain('Nincsenek web rendelések'));
		expect(invoke).toHaveBeenLastCalledWith('fetch_web_orders', { status: 'delivered', limit: 100 });
		[...document.querySelectorAll('button')].find((b) => b.textContent === 'Frissítés')!.click();
		await vi.waitFor(() => expect(document.body.textContent).toContain('Nem sikerült betölteni a web rendeléseket.'));
	});
});
