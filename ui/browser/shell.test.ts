import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { invoke, startTill, type Till } from './till';

let till: Till;

beforeAll(async () => {
	till = await startTill();
});

afterAll(async () => {
	await till?.stop();
});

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
		['save_setting', { key: 'sync_interval', value: 30 }, 'invalid args `value` for command `save_setting`: invalid type: integer `30`, expected a string'],
		['Get_setting', { key: 'tax_rate' }, 'Command Get_setting not found']
	])('hands %s refusals to the page as one text', async (cmd, args, text) => {
		expect(await invoke(till.page, cmd, args)).toEqual({ err: text, type: 'string' });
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
		await nav.getByRole('button', { name: 'Készlet' }).click();
		await page.waitForURL(`${till.origin}/stock`);
		await expect.poll(() => nav.locator('.nav-entry.active').allInnerTexts()).toEqual(['Készlet']);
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
});
