// "Pontos összeg", then a keyboard-wedge scanner's 13 keys at 10 ms and Enter into the paid
// amount: the amount keeps its figure, the product goes into the basket after the one already
// there, and the sale recorded in pos.db holds both. A figure far above what is to be paid is
// refused and keeps "Fizetés" off. Scans whose keys come unevenly (judged by their own time
// stamps), fifty and more of them, leave the amount as it was too; a person's amount is typed.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pointAtBackend, signIn, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';
import { rows } from './backend';
import { basketOfOne, openForSale, toCheckout } from './salePage';
import { SCHEDULES, stampedKeys, wedgeScan } from './scanner';

let till: Till;
let backend: FakeBackend;

const TOK = { id: 1, pid: 'p-1', name: 'Szilikon tok', sku: 'TOK-1', price: 2990, barcode: '5999000000011', variants: [{ id: 11, pid: 'v-11', sku: 'TOK-1', name: 'Alap', price: 0, stock: 5 }] };
// Plenty in stock: one scanned line takes every run of a schedule.
const KABEL = { id: 3, pid: 'p-3', name: 'USB-C kábel', sku: 'KAB-1', price: 1990, barcode: '5999000000035', variants: [{ id: 31, pid: 'v-31', sku: 'KAB-1', name: 'Alap', price: 0, stock: 500 }] };
const FOLIA = { id: 2, pid: 'p-2', name: 'Üvegfólia', sku: 'FOL-1', price: 2490, barcode: '5999000000028', variants: [{ id: 21, pid: 'v-21', sku: 'FOL-1', name: 'Alap', price: 0, stock: 3 }] };

beforeAll(async () => {
	backend = await startFakeBackend();
	await backend.script({ routes: [{ method: 'POST', prefix: '/api/sync/', answer: { status: 200, json: { ok: true } } }] });
	till = await startTill();
	await signIn(till);
	await pointAtBackend(till.page, backend.url);
	await openForSale(till, 20000, [TOK, FOLIA, KABEL]);
});

afterAll(() => stopAll(till, backend));

const text = (s: string) => s.replace(/\s+/g, ' ').trim();

/** The tok in the basket at checkout, its exact price put in as paid: the paid amount. */
async function payingExactly() {
	const { page } = till;
	await basketOfOne(till, TOK.barcode);
	await toCheckout(till);
	const amount = page.locator('#tender-input');
	await page.getByRole('button', { name: /^Pontos összeg/ }).click();
	await expect.poll(() => amount.inputValue()).toBe('2990');
	return amount;
}

describe('a scan into the paid amount', () => {
	it('leaves the amount alone and puts the product into the basket, which the sale records', async () => {
		const { page } = till;
		const amount = await payingExactly();
		const pay = page.locator('button.pay');
		await expect.poll(() => amount.evaluate((el) => el === document.activeElement)).toBe(true);

		await wedgeScan(page, FOLIA.barcode);
		const lines = page.locator('.lines li .name');
		await expect.poll(() => lines.allInnerTexts()).toEqual(['Szilikon tok', 'Üvegfólia']);
		expect(await amount.inputValue()).toBe('2990');
		await expect.poll(async () => text(await pay.innerText())).toBe('Fizetés 5480 Ft');
		expect(await pay.isDisabled()).toBe(true);

		// A figure far above what is to be paid, put in by hand, is refused as an amount.
		await amount.fill('39905991000200000');
		await page.getByRole('alert').filter({ hasText: 'A fizetett összeg legfeljebb 50 000 Ft-tal lehet több a fizetendőnél.' }).waitFor();
		expect(await pay.isDisabled()).toBe(true);
		expect(text(await page.locator('.change').innerText())).not.toContain('Visszajáró');

		await page.getByRole('button', { name: /^Pontos összeg/ }).click();
		await expect.poll(() => pay.isDisabled()).toBe(false);
		await pay.click();
		await page.locator('.done-card').waitFor();
		const [order] = rows(till.dataDir, 'SELECT id, total FROM orders ORDER BY id DESC LIMIT 1');
		const [orderId, total] = order.split('|');
		expect(total).toBe('5480.0');
		expect(rows(till.dataDir, `SELECT product_id, quantity FROM order_items WHERE order_id = ${orderId} ORDER BY id`)).toEqual(['1|1', '2|1']);
	});
});

describe('scans whose keys come unevenly, into the paid amount', () => {
	it("leave the amount alone under every schedule a scanner keeps, and a person's amount is typed", async () => {
		const { page } = till;
		const amount = await payingExactly();
		const cables = async () => (await page.locator('.lines li', { hasText: KABEL.name }).locator('.qty').allInnerTexts()).join();
		const length = KABEL.barcode.length;
		const runs = [SCHEDULES.even(length), SCHEDULES.pauseMidCode(length), ...Array.from({ length: 50 }, (_, run) => SCHEDULES.uneven(length, run))];
		for (const [i, gaps] of runs.entries()) {
			await stampedKeys(page, KABEL.barcode, gaps);
			await expect.poll(cables).toBe(`x ${i + 1}`);
			expect(await amount.inputValue()).toBe('2990');
		}

		await amount.fill('');
		await stampedKeys(page, '25000', SCHEDULES.person(5), false);
		await expect.poll(() => amount.inputValue()).toBe('25000');
		expect(await cables()).toBe(`x ${runs.length}`);
	});
});
