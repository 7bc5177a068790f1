import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { invoke, openShift, startTill, stopAll, TOKEN_STORE_KEY, type Till } from './till';

let till: Till;

beforeAll(async () => {
	till = await startTill();
});

afterAll(() => stopAll(till));

describe('signed out', () => {
	it('keeps the till on the login page', async () => {
		const { page } = till;
		await page.goto(till.address);
		await page.waitForURL(`${till.origin}/login`);
		await page.goto(`${till.origin}/stock`);
		await page.waitForURL(`${till.origin}/login`);
		// Only the brand, bell, sync indicator and clock before sign-in.
		expect(await page.locator('.main-nav').count()).toBe(0);
		// Shown as written, not in capitals.
		expect(await page.locator('header .brand').innerText()).toMatch(/^Dorvo\s+Vella$/);
	});

	it('runs commands through the shell object, not the browser fallbacks', async () => {
		const { page } = till;
		expect(await page.evaluate(() => typeof (window as any).__DORVO_SHELL__?.invoke)).toBe('function');
		expect(await invoke(page, 'get_setting', { key: 'currency' })).toEqual({ ok: 'HUF' });
		expect(await invoke(page, 'save_setting', { key: 'printer_name', value: 'Zebra' })).toEqual({ ok: null });
		expect(await invoke(page, 'get_setting', { key: 'printer_name' })).toEqual({ ok: 'Zebra' });
	});

	it.each([
		['get_setting', {}, 'invalid args `key` for command `get_setting`: command get_setting missing required key key'],
		['save_setting', { key: 'sync_interval', value: 30 }, 'invalid args `value` for command `save_setting`: invalid type: integer `30`, expected a string']
	])('hands %s refusals to the page as one text', async (cmd, args, text) => {
		expect(await invoke(till.page, cmd, args)).toEqual({ err: text, type: 'string' });
	});

	it('hands a coded refusal to the page as an Error with its code, reading as its text', async () => {
		expect(await invoke(till.page, 'Get_setting', { key: 'tax_rate' })).toEqual({
			err: 'Command Get_setting not found',
			code: 'command_not_found',
			type: 'object'
		});
		const read = await till.page.evaluate(() =>
			(window as any).__DORVO_SHELL__.invoke('Get_setting', {}).catch((e: unknown) => [String(e), `${e}`])
		);
		expect(read).toEqual(['Command Get_setting not found', 'Command Get_setting not found']);
	});
});

describe('the session token', () => {
	it('stays with its own origin: no cookie, out of the address, kept by the tab', async () => {
		const token = new URL(till.address).searchParams.get('token')!;
		// Any other program of the machine may listen on another port of 127.0.0.1.
		const heard: string[] = [];
		const other = createServer((req, res) => {
			heard.push(JSON.stringify(req.headers));
			res.end('<!doctype html><title>other</title>');
		});
		await new Promise<void>((r) => other.listen(0, '127.0.0.1', r));
		const context = await till.browser.newContext();
		try {
			const page = await context.newPage();
			await page.goto(till.address);
			await page.waitForURL(`${till.origin}/login`);
			expect(page.url()).not.toContain(token);
			expect(await context.cookies()).toEqual([]);
			expect(await page.evaluate((key) => sessionStorage.getItem(key), TOKEN_STORE_KEY)).toBe(token);
			await page.reload();
			expect(await invoke(page, 'get_setting', { key: 'currency' })).toEqual({ ok: 'HUF' });

			// A window the page opens carries on with it.
			const [popup] = await Promise.all([context.waitForEvent('page'), page.evaluate(() => void window.open('/stock'))]);
			await popup.waitForFunction(() => (window as any).__DORVO_SHELL__ !== undefined);
			expect(await invoke(popup, 'get_setting', { key: 'currency' })).toEqual({ ok: 'HUF' });

			// The other port hears nothing of it, whether the page calls it or goes there.
			const otherUrl = `http://127.0.0.1:${(other.address() as AddressInfo).port}/`;
			await page.evaluate((u) => fetch(u, { mode: 'no-cors', credentials: 'include' }).then(() => null), otherUrl);
			await page.goto(otherUrl);
			expect(heard.length).toBeGreaterThanOrEqual(2);
			expect(heard.join('\n')).not.toContain(token);

			// A tab that was never given the address gets the pages, but no command.
			const stranger = await context.newPage();
			await stranger.goto(`${till.origin}/login`);
			expect(await invoke(stranger, 'get_setting', { key: 'currency' })).toEqual({ err: 'HTTP 403', type: 'string' });
		} finally {
			await context.close();
			other.close();
		}
	});
});

describe('signed in', () => {
	it('shows the navigation and marks the entry of the current page', async () => {
		const { page } = till;
		await invoke(page, 'save_setting', { key: 'backend_token', value: 'browser-test' });
		await invoke(page, 'save_setting', { key: 'cashier_name', value: 'Teszt Elek' });
		await page.goto(`${till.origin}/`);
		const nav = page.locator('.main-nav');
		await nav.waitFor();
		await expect.poll(() => page.locator('header').innerText()).toContain('Teszt Elek');
		// An entry in the row at every window width ("Készlet" may move into "Több").
		await nav.getByRole('button', { name: 'Vevők' }).click();
		await page.waitForURL(`${till.origin}/customers`);
		await expect.poll(() => nav.locator('.nav-entry.active').allInnerTexts()).toEqual(['Vevők']);
		await nav.getByRole('button', { name: 'POS' }).click();
		await page.waitForURL(`${till.origin}/`);
		await expect.poll(() => nav.locator('.nav-entry.active').allInnerTexts()).toEqual(['POS']);
	});

	it('labels the pairing code box as written', async () => {
		const { page } = till;
		await page.locator('.main-nav').getByRole('button', { name: 'Több' }).click();
		await page.getByRole('menuitem', { name: /Mobil szkenner/ }).click();
		const dialog = page.getByRole('dialog', { name: 'Mobil Vonalkód-olvasó & Leltár' });
		await dialog.waitFor();
		expect(await dialog.innerText()).toContain('Párosítási kód');
		await dialog.getByRole('button', { name: 'Kész' }).click();
	});

	it('draws the sync indicator at its stated sizes', async () => {
		const { page } = till;
		// A sale leaves one item in the outbox for the badge to count.
		await openShift(page, 0);
		// A sale takes only what the till holds.
		till.sql("INSERT OR IGNORE INTO products (id, pid, name, price) VALUES (1, 'p1', 'Tok', 0);");
		const items = [{ product_id: 1, product_name: 'Tok', quantity: 1, unit_price: 0, total_price: 0 }];
		const order = { subtotal: 0, tax_amount: 0, total: 0, payment_method: 'cash', items };
		expect(await invoke(page, 'create_order', { order })).toHaveProperty('ok');
		expect(await invoke(page, 'get_pending_sync_count')).toEqual({ ok: 1 });
		await page.reload();
		const badge = page.locator('.sync-btn .badge');
		await badge.waitFor();
		expect(await badge.innerText()).toBe('1');
		// The sale page pulls the empty catalog when it opens: measure the idle look after it.
		await page.waitForFunction(() => !(document.querySelector('.sync-btn') as HTMLButtonElement).disabled);
		const look = await page.evaluate(() => {
			const css = (el: Element) => getComputedStyle(el);
			const btn = document.querySelector('.sync-btn') as HTMLButtonElement;
			const icon = btn.querySelector('svg')!;
			const dot = css(document.querySelector('.sync .dot')!);
			const durations = dot.transitionDuration.split(', ');
			const colourChange = dot.transitionProperty
				.split(', ')
				.map((p, i) => [p, durations[i % durations.length]])
				.find(([p]) => p === 'all' || p === 'background-color')?.[1];
			const badge = css(btn.querySelector('.badge')!);
			const enabled = css(btn);
			const sizes = {
				button: [enabled.width, enabled.height],
				icon: [icon.getBoundingClientRect().width, icon.getBoundingClientRect().height],
				badge: [badge.minWidth, badge.height, badge.fontSize, badge.fontWeight],
				dot: [dot.width, dot.height, dot.boxShadow !== 'none', colourChange]
			};
			// The busy look, as a running push draws it.
			btn.disabled = true;
			icon.classList.add('spin');
			const busy = css(btn);
			const spin = css(icon);
			return {
				...sizes,
				busy: [busy.opacity, busy.cursor],
				spin: [spin.animationDuration, spin.animationTimingFunction, spin.animationIterationCount]
			};
		});
		expect(look).toEqual({
			button: ['32px', '32px'],
			icon: [18, 18],
			badge: ['16px', '16px', '10px', '700'],
			dot: ['8px', '8px', true, '0.3s'],
			busy: ['0.4', 'not-allowed'],
			spin: ['1s', 'linear', 'infinite']
		});
	});
});
