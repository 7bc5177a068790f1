// "Pontos összeg", then a keyboard-wedge scanner's 13 keys at 10 ms and Enter into the paid
// amount: the amount keeps its figure, the product goes into the basket after the one already
// there, and the sale recorded in pos.db holds both. A figure far above what is to be paid is
// refused and keeps "Fizetés" off.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pointAtBackend, signIn, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';
import { rows } from './backend';
import { basketOfOne, openForSale, toCheckout } from './salePage';
import { wedgeScan } from './scanner';

let till: Till;
let backend: FakeBackend;

const TOK = { id: 1, pid: 'p-1', name: 'Szilikon tok', sku: 'TOK-1', price: 2990, barcode: '5999000000011', variants: [{ id: 11, pid: 'v-11', sku: 'TOK-1', name: 'Alap', price: 0, stock: 5 }] };
const FOLIA = { id: 2, pid: 'p-2', name: 'Üvegfólia', sku: 'FOL-1', price: 2490, barcode: '5999000000028', variants: [{ id: 21, pid: 'v-21', sku: 'FOL-1', name: 'Alap', price: 0, stock: 3 }] };

beforeAll(async () => {
	backend = await startFakeBackend();
	await backend.script({ routes: [{ method: 'POST', prefix: '/api/sync/', answer: { status: 200, json: { ok: true } } }] });
	till = await startTill();
	await signIn(till);
	await pointAtBackend(till.page, backend.url);
	await openForSale(till, 20000, [TOK, FOLIA]);
});

afterAll(() => stopAll(till, backend));

const text = (s: string) => s.replace(/\s+/g, ' ').trim();

describe('a scan into the paid amount', () => {
	it('leaves the amount alone and puts the product into the basket, which the sale records', async () => {
		const { page } = till;
		await basketOfOne(till, TOK.barcode);
		await toCheckout(till);
		const amount = page.locator('#tender-input');
		const pay = page.locator('button.pay');
		await page.getByRole('button', { name: /^Pontos összeg/ }).click();
		await expect.poll(() => amount.inputValue()).toBe('2990');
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
