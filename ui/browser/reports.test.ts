// The reports page against the real core: the day's figures and orders, and an empty day.
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { invoke, startTill, stopAll, type Till } from './till';
import { money } from './commands';

let till: Till;
let page: Page;

beforeAll(async () => {
	till = await startTill();
	page = till.page;
	await page.goto(till.address);
	await page.waitForURL(`${till.origin}/login`);
	await invoke(page, 'save_setting', { key: 'backend_token', value: 'browser-test' });
	// The background push finds no backend rather than the shop's real one.
	await invoke(page, 'save_setting', { key: 'pos_api_url', value: 'http://127.0.0.1:9' });
	await invoke(page, 'open_shift', { openingCash: 0, cashierName: 'Teszt Elek' });
	// A sale takes only what the till holds.
	till.sql("INSERT INTO products (id, pid, name, price) VALUES (1, 'p1', 'Tok', 1000);");
	for (const [total, payment_method] of [[1000, 'cash'], [2500, 'card'], [600, 'szep_card'], [400, 'cash']] as const) {
		const items = [{ product_id: 1, product_name: 'Tok', quantity: 1, unit_price: total, total_price: total }];
		const r = await invoke(page, 'create_order', { order: { subtotal: total, tax_amount: 0, total, payment_method, items } });
		expect(r).toHaveProperty('ok');
	}
});

afterAll(() => stopAll(till));

const card = (name: string) => page.locator(`[data-card="${name}"] strong`).innerText();

it('shows today\'s takings by payment method and the day\'s orders', async () => {
	await page.goto(`${till.origin}/reports`);
	const today = await page.evaluate(() => new Date().toISOString().slice(0, 10));
	expect(await page.getByLabel('Dátum:').inputValue()).toBe(today);
	await expect.poll(() => card('total')).toBe(await money(page, 4500));
	expect(await card('count')).toBe('4');
	expect(await card('average')).toBe(await money(page, 1125));
	const methods = page.locator('.method');
	const method = async (el: number) => [await methods.nth(el).locator('.name').innerText(), await methods.nth(el).locator('strong').innerText()];
	const shown = [];
	for (let i = 0; i < (await methods.count()); i++) shown.push(await method(i));
	expect(shown.sort()).toEqual(
		[['💳Bankkártya', await money(page, 2500)], ['💵Készpénz', await money(page, 1400)], ['szep_card', await money(page, 600)]].sort()
	);
	const rows = await page.locator('.orders tbody tr').allInnerTexts();
	expect(rows.map((r) => r.split('\t').slice(0, 3))).toEqual([
		['ORD-000004', await money(page, 400), 'cash'],
		['ORD-000003', await money(page, 600), 'szep_card'],
		['ORD-000002', await money(page, 2500), 'card'],
		['ORD-000001', await money(page, 1000), 'cash']
	]);
	// The time in the 24-hour Hungarian form, whatever the language of the browser.
	for (const r of rows) expect(r.split('\t')[3]).toMatch(/^\d{2}:\d{2}:\d{2}$/);
});

it('shows an empty day as zeros and says so', async () => {
	await page.getByLabel('Dátum:').fill('2001-02-03');
	await expect.poll(() => card('count')).toBe('0');
	expect(await card('total')).toBe(await money(page, 0));
	expect(await card('average')).toBe(await money(page, 0));
	await page.getByText('Nincs fizetési adat erre a dátumra').waitFor();
	await page.getByText('Nincsenek rendelések erre a dátumra').waitFor();
});
