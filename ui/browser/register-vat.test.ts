// The day's VAT on the register page and the X report: a day with a sale taken back whole and
// one taken back in part. The classes keep the sales as sold, the refunds' row takes off what
// was paid back with its VAT, and the total states what stayed sold.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { invoke, startTill, stopAll, type Till } from './till';
import { money, watchCommands } from './commands';

let till: Till;
let page: Page;

const ok = async (cmd: string, args: object = {}) => {
	const r = await invoke(page, cmd, args);
	if (!('ok' in r)) throw new Error(`${cmd}: ${String(r.err)}`);
	return r.ok as any;
};

/** A card sale of one line at 27 % VAT, the VAT as the checkout works it out. */
async function sell(units: number, price: number) {
	const total = units * price;
	const items = [{ product_id: 1, product_name: 'Tok', quantity: units, unit_price: price, total_price: total }];
	const tax = total - Math.round(total / 1.27);
	return ok('create_order', { order: { subtotal: total, tax_amount: tax, total, payment_method: 'card', items } });
}

async function giveBack(order: { pid: string }, units: number) {
	const [item] = await ok('get_order_items', { orderPid: order.pid });
	const r = await ok('create_return', { orderPid: order.pid, orderItemId: item.order_item_id, quantity: units, reason: 'hibás', refundMethod: 'card' });
	await ok('process_refund', { returnPid: r.pid });
}

/** Forints read back from a cell as the page formats them. */
const forints = (text: string) => Number(text.replace(/[^\d-]/g, ''));

beforeAll(async () => {
	till = await startTill();
	page = till.page;
	await watchCommands(page, { print_window: () => null });
	await page.goto(till.address);
	await page.waitForURL(`${till.origin}/login`);
	await ok('save_setting', { key: 'backend_token', value: 'browser-test' });
	await ok('save_setting', { key: 'cashier_name', value: 'Teszt Elek' });
	await ok('save_setting', { key: 'pos_api_url', value: 'http://127.0.0.1:9' });
	await ok('open_shift', { openingCash: 20000, cashierName: 'Teszt Elek', notes: null });
	// A sale takes only what the till holds.
	till.sql("INSERT OR IGNORE INTO products (id, pid, name, price) VALUES (1, 'p1', 'Tok', 1000);");
	// Taken back whole: 12,700 with 2,700 VAT.
	await giveBack(await sell(1, 12700), 1);
	// One unit of three back: 1,000 of 3,000, whose VAT is 638; the unit's share is 213.
	await giveBack(await sell(3, 1000), 1);
	await sell(1, 5080);
});

afterAll(() => stopAll(till));

describe('the day with a whole and a partial refund', () => {
	const sold = { gross: 12700 + 3000 + 5080, vat: 2700 + 638 + 1080 };
	const back = { gross: 12700 + 1000, vat: 2700 + 213 };

	it('the summary keeps the classes as sold and counts the refunds\' VAT', async () => {
		const s = await ok('get_shift_summary');
		expect(s).toMatchObject({
			vat_27_gross: sold.gross,
			vat_27_tax: sold.vat,
			total_refunds_sum: back.gross,
			vat_refunds_tax: back.vat,
			net_sales_sum: sold.gross - back.gross
		});
	});

	/** The VAT table's rows by their first cell, each as forints. */
	async function vatRows(rows: Locator) {
		const out: Record<string, number[]> = {};
		for (let i = 0; i < (await rows.count()); i++) {
			const cells = await rows.nth(i).locator('td').allInnerTexts();
			out[cells[0].trim()] = cells.slice(1).map(forints);
		}
		return out;
	}

	function expectRowsAddUp(rows: Record<string, number[]>, classLabel: string) {
		const net = { gross: sold.gross - back.gross, vat: sold.vat - back.vat };
		expect(rows[classLabel]).toEqual([sold.gross - sold.vat, sold.vat, sold.gross]);
		expect(rows['Visszáru']).toEqual([-(back.gross - back.vat), -back.vat, -back.gross]);
		expect(rows['ÖSSZESEN']).toEqual([net.gross - net.vat, net.vat, net.gross]);
		const bodies = Object.entries(rows).filter(([label]) => label !== 'ÖSSZESEN').map(([, v]) => v);
		for (const col of [0, 1, 2]) {
			expect(bodies.reduce((sum, r) => sum + r[col], 0), `column ${col} adds up`).toBe(rows['ÖSSZESEN'][col]);
		}
	}

	it('the register page\'s VAT table takes the refunds off', async () => {
		await page.goto(`${till.origin}/register`);
		await page.getByText('Aktív Műszak Folyamatban').waitFor();
		const card = page.locator('section', { has: page.getByRole('heading', { name: 'ÁFA Összesítő és Adóalapok' }) });
		const rows = card.locator('tbody tr');
		await expect.poll(() => rows.count()).toBe(3);
		expectRowsAddUp(await vatRows(rows), '27% Normál ÁFA (Elvitel / Általános termékek)');
		const net = sold.gross - back.gross - (sold.vat - back.vat);
		expect(await card.locator('.card-head span').innerText()).toBe(
			`Nettó: ${await money(page, net)} • ÁFA: ${await money(page, sold.vat - back.vat)}`
		);
	});

	it('the X report\'s rows add up to the net sales and their VAT', async () => {
		await page.getByRole('button', { name: 'X-Jelentés' }).click();
		const preview = page.getByRole('dialog', { name: 'X-Jelentés Köztes Bizonylat' });
		await preview.waitFor();
		const doc = page.frameLocator('iframe[title="Z-Report Preview"]');
		const table = doc.locator('table').nth(1);
		const rows = table.locator('tbody tr');
		await expect.poll(() => rows.count()).toBe(3);
		const shown = await vatRows(rows);
		expectRowsAddUp(shown, '27% Normál ÁFA (Elvitel / Általános)');
		const all = await doc.locator('tr', { has: doc.locator('td:text-is("ÖSSZESÍTVE")') }).locator('td').allInnerTexts();
		expect(forints(all[4]), 'the VAT total\'s gross is the net sales').toBe(shown['ÖSSZESEN'][2]);
		await preview.getByRole('button', { name: 'Bezárás' }).click();
	});
});
