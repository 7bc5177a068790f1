// One basket, one sale: a double click on the pay button and a reload in mid-sale each leave one
// order in pos.db; what the cashier typed about a SZÉP card stays with the sale and is shown.
import { afterAll, beforeAll, beforeEach, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { saveSettings, settled, signIn, startTill, stopAll, type Till } from './till';
import { rows, sql } from './backend';
import { basketOfOne, openForSale, toCheckout } from './salePage';

// A page just opened reads its orders first, which outlasts a second on a busy machine.
const PAGE_LOADED = { timeout: 10_000 };

let till: Till;
let page: Page;

const text = (s: string) => s.replace(/\s+/g, ' ').trim();
const count = (query: string) => Number(rows(till.dataDir, query)[0]);

beforeAll(async () => {
	till = await startTill();
	page = till.page;
	await signIn(till);
	// The push finds no backend: every sale stays in the outbox, where it can be counted.
	await saveSettings(page, [['pos_api_url', 'http://127.0.0.1:9']]);
	await openForSale(till, 20000, [{ id: 1, pid: 'p-1', name: 'Bőr tok', slug: 'bor-tok', sku: 'TOK-1', price: 2990, barcode: '5999000000011', variants: [{ id: 11, pid: 'v-11', sku: 'TOK-1', name: 'Alap', price: 2990, stock: 50 }] }]);
});

afterAll(() => stopAll(till));

beforeEach(() => {
	sql(till.dataDir, 'DELETE FROM sync_queue; DELETE FROM stock_movements; DELETE FROM order_items; DELETE FROM orders;');
});

/** A basket of one 2 990 Ft case on the checkout, paid by `method`. */
async function checkout(method: string) {
	await basketOfOne(till, '5999000000011');
	await toCheckout(till);
	await page.getByRole('button', { name: method }).click();
	const pay = page.locator('button.pay');
	await expect.poll(async () => text(await pay.innerText())).toBe('Fizetés 2990 Ft');
	return pay;
}

const sold = () =>
	`${count('SELECT COUNT(*) FROM orders')}/${count("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'order'")}/` +
	`${count('SELECT COUNT(*) FROM stock_movements')}/${count('SELECT quantity FROM stock_levels WHERE variant_id = 11')}`;

it('records one sale for a double click on the pay button', async () => {
	const before = count('SELECT quantity FROM stock_levels WHERE variant_id = 11');
	const pay = await checkout('Bankkártya');
	await pay.dblclick();
	await page.locator('.done-card').waitFor();
	// A second call the double click set off has been answered once the page has settled.
	await settled(page);
	expect(sold()).toBe(`1/1/1/${before - 1}`);
	expect(text(await page.locator('.done-card').innerText())).toContain(
		`Rendelés #${rows(till.dataDir, 'SELECT order_number FROM orders')[0]}`
	);
});

it('records one sale when the checkout is reloaded in mid-sale and paid again', async () => {
	const before = count('SELECT quantity FROM stock_levels WHERE variant_id = 11');
	const pay = await checkout('Bankkártya');
	// The core records the sale, and its answer never reaches the page, which is then reloaded.
	let recorded = () => {};
	const inCore = new Promise<void>((resolve) => (recorded = resolve));
	await page.route('**/__dorvo__/invoke', async (route) => {
		if (JSON.parse(route.request().postData() ?? '{}').cmd !== 'create_order') return route.continue();
		await route.fetch();
		await route.abort('connectionreset');
		recorded();
	});
	await pay.click();
	await inCore;
	await page.unroute('**/__dorvo__/invoke');
	expect(sold()).toBe(`1/1/1/${before - 1}`);
	await page.reload();
	// The basket came back with its id: paying again answers the sale already recorded.
	await page.getByRole('button', { name: 'Bankkártya' }).click();
	await page.locator('button.pay').click();
	const done = text(await page.locator('.done-card').innerText());
	expect(done).toContain(`Rendelés #${rows(till.dataDir, 'SELECT order_number FROM orders')[0]}`);
	expect(sold()).toBe(`1/1/1/${before - 1}`);
	await page.getByRole('button', { name: 'Kész / Új eladás' }).click();
	await page.waitForURL(`${till.origin}/`);
	// The next basket is a sale of its own.
	await (await checkout('Bankkártya')).click();
	await page.locator('.done-card').waitFor();
	expect(count('SELECT COUNT(*) FROM orders')).toBe(2);
});

it("keeps the SZÉP card's issuer and authorisation with the sale and shows them with its details", async () => {
	await checkout('SZÉP Kártya');
	await page.getByRole('button', { name: 'MBH SZÉP Kártya' }).click();
	await page.getByPlaceholder('pl. 849201').fill('849201');
	await page.locator('button.pay').click();
	const note = 'SZÉP Kártya szolgáltató: MBH (Eng: 849201)';
	expect(text(await page.locator('.done-card').innerText())).toContain(note);
	expect(rows(till.dataDir, 'SELECT payment_method, notes FROM orders')).toEqual([`szep_card|${note}`]);

	await page.goto(`${till.origin}/reports`);
	await expect.poll(() => page.locator('[data-order-notes]').allInnerTexts(), PAGE_LOADED).toEqual([note]);
	await page.goto(`${till.origin}/refunds`);
	await page.getByRole('button', { name: 'Új bolti visszáru / Sztornó' }).click();
	await expect.poll(() => page.locator('[data-order-notes]').allInnerTexts(), PAGE_LOADED).toEqual([note]);
});
