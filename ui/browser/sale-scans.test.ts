// Scans sent back to back at the sale page while one of its dialogs is open (the colour chooser,
// the quick creation from the central catalog), by the keyboard-wedge scanner and by the phone:
// every scan ends in the basket, in the order of the scans, once the dialog is done with. And a
// double press on the quick creation makes one product, at the backend and in pos.db. Scans whose
// keys come unevenly leave the customer picker's search empty and go into the basket.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { invoke, keepScreenshot, pointAtBackend, settled, signIn, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';
import { STAFF, colouredCases, ean13, makeShop, setShop, type ShopProduct } from './shop';
import { feedScans, scansTaken, setWebShop } from './webshop';
import { SCHEDULES, stampedKeys } from './scanner';

let till: Till;
let page: Page;
let backend: FakeBackend;

const [CASE] = colouredCases(1);
const base = makeShop(30, 0);
// The shop's goods with EAN-13s of their own, as a scanner reads them.
const GOODS: ShopProduct[] = base.products.map((p, i) => ({ ...p, barcode: ean13(`59980000${String(i + 1).padStart(4, '0')}`) }));
const SHOP = { ...base, staff: STAFF, products: [...GOODS, CASE] };
const NEW_CODE = '5999123456789';
const CREATED = { pid: 'srv-quick-1', name: 'Gyorstöltő 20W', sku: NEW_CODE, price: 3990, stock_quantity: 1 };

beforeAll(async () => {
	backend = await startFakeBackend();
	await setShop(backend, SHOP);
	await setWebShop(backend, []);
	till = await startTill();
	page = till.page;
	await signIn(till);
	await pointAtBackend(page, backend.url);
	expect(await invoke(page, 'pull_catalog', {})).toHaveProperty('ok');
	await page.goto(`${till.origin}/`);
});

afterAll(() => stopAll(till, backend));

beforeEach(async () => {
	await page.goto(`${till.origin}/`);
	const search = page.locator('.search');
	await search.waitFor();
	await expect.poll(() => search.evaluate((el) => el === document.activeElement)).toBe(true);
	const clear = page.getByRole('button', { name: 'Kosár ürítése' });
	if (await clear.isEnabled()) await clear.click();
	await expect.poll(lineNames).toEqual([]);
});

/** A keyboard-wedge scanner: the code's keys as fast as they go, then Enter. */
async function scan(code: string) {
	await page.keyboard.type(code);
	await page.keyboard.press('Enter');
}

const lineNames = () => page.locator('.basket .line .line-name').allInnerTexts();
const chooser = () => page.getByRole('dialog', { name: CASE.name });
const waitingNote = (dialog: ReturnType<Page['getByRole']>) => dialog.getByRole('status').innerText();
const waitingText = (n: number, after: string) => `További beolvasások várnak (${n} db): ${after} kerülnek a kosárba.`;

/** Twenty scans, the fifth of them the case's own code, which asks for a colour. */
const CODES = [...GOODS.slice(0, 4).map((p) => p.barcode!), CASE.barcode!, ...GOODS.slice(4, 19).map((p) => p.barcode!)];
const names = (from: number, to: number) => GOODS.slice(from, to).map((p) => p.name);

describe('twenty wedge scans with the colour chooser among them', () => {
	it.each([
		{ how: 'a colour is chosen', close: () => chooser().getByRole('button', { name: /^Kék/ }).click(), chosen: [`${CASE.name} - Kék`] },
		{ how: 'Escape closes the chooser', close: () => page.keyboard.press('Escape'), chosen: [] }
	])('are all in the basket, in order, once $how', async ({ close, chosen }) => {
		for (const code of CODES) await scan(code);
		await chooser().waitFor();
		await expect.poll(() => waitingNote(chooser())).toBe(waitingText(15, 'a választás vagy a bezárás után'));
		expect(await lineNames()).toEqual(names(0, 4));
		await keepScreenshot(page, 'sale-chooser-waiting.png');
		await close();
		await chooser().waitFor({ state: 'detached' });
		await expect.poll(lineNames).toEqual([...names(0, 4), ...chosen, ...names(4, 19)]);
		expect(await page.locator('.basket .qty-n').allInnerTexts()).toEqual(Array(4 + chosen.length + 15).fill('1'));
		expect(await page.locator('.search').inputValue()).toBe('');
	});
});

describe('the phone scanner while the colour chooser is open', () => {
	it('keeps its scans for after the choice', async () => {
		await page.getByRole('button', { name: 'Mobil szkenner' }).click();
		const pairing = page.getByRole('dialog', { name: 'Mobil Vonalkód-olvasó & Leltár' });
		await expect.poll(() => pairing.locator('.code').innerText()).toMatch(/^\d{3}·\d{3}$/);
		await pairing.getByRole('button', { name: 'Kész' }).click();
		await pairing.waitFor({ state: 'detached' });

		await scan(CASE.barcode!);
		await chooser().waitFor();
		await feedScans(backend, { barcode: GOODS[0].barcode, scan_type: 'barcode' }, { barcode: GOODS[1].sku, scan_type: 'barcode' });
		await scansTaken(backend);
		await expect.poll(() => waitingNote(chooser())).toBe(waitingText(2, 'a választás vagy a bezárás után'));
		expect(await lineNames()).toEqual([]);
		await chooser().getByRole('button', { name: /^Piros/ }).click();
		await expect.poll(lineNames).toEqual([`${CASE.name} - Piros`, GOODS[0].name, GOODS[1].name]);
	});
});

describe('the customer picker', () => {
	it('keeps the scans made while it is open for after it closes, and says so', async () => {
		await page.getByRole('button', { name: 'Vevő / Hűségtag kiválasztása' }).click();
		const picker = page.getByRole('dialog', { name: 'Vevő & Hűségtag kiválasztása' });
		await picker.waitFor();
		await scan(GOODS[5].barcode!);
		await scan(GOODS[6].sku);
		await expect.poll(() => page.locator('.sale-page').getByRole('status').innerText()).toBe(waitingText(2, 'az ablak bezárása után'));
		expect(await lineNames()).toEqual([]);
		await picker.getByRole('button', { name: 'Bezárás' }).click();
		await expect.poll(lineNames).toEqual([GOODS[5].name, GOODS[6].name]);
		expect(await page.locator('.sale-page').getByRole('status').count()).toBe(0);
	});
});

describe('quick creation from the central catalog', () => {
	it('makes one product for a double press, its line before the scans made while it was open', async () => {
		await backend.script({
			routes: [
				{
					method: 'POST',
					path: '/api/catalog/lookup',
					answer: { status: 200, json: { status: 'found', product: { name: CREATED.name, barcode: NEW_CODE, brand: 'Voltix', image_urls: [] } } }
				},
				{ method: 'POST', path: '/api/products', answer: { status: 200, json: { id: 9001, ...CREATED } } }
			]
		});
		// The backend lists the product it created, so the pull that follows keeps it.
		const listed = { ...SHOP, products: [...SHOP.products, { ...CREATED, barcode: NEW_CODE, category_id: 103, total_stock: 1, is_active: true }] };
		await setShop(backend, listed);

		await scan(NEW_CODE);
		const dialog = page.getByRole('dialog', { name: 'Új termék a központi katalógusból' });
		await dialog.waitFor();
		await scan(GOODS[2].barcode!);
		await scan(GOODS[3].barcode!);
		await expect.poll(() => waitingNote(dialog)).toBe(waitingText(2, 'a mentés vagy a Mégse után'));
		await keepScreenshot(page, 'sale-quick-waiting.png');
		expect(await lineNames()).toEqual([]);
		await dialog.getByPlaceholder('pl. 2990').fill('3990');
		await dialog.getByRole('button', { name: 'Mentés a boltba és Kosárba' }).dblclick();
		await dialog.waitFor({ state: 'detached' });
		await expect.poll(lineNames).toEqual([CREATED.name, GOODS[2].name, GOODS[3].name]);
		await settled(page);
		const created = (await backend.requests()).filter((r) => r.method === 'POST' && r.path === '/api/products');
		expect(created).toHaveLength(1);
		expect(till.sql(`SELECT COUNT(*) FROM products WHERE pid = '${CREATED.pid}' OR sku = '${NEW_CODE}' OR barcode = '${NEW_CODE}';`)).toEqual(['1']);
		expect(await page.locator('.basket .qty-n').allInnerTexts()).toEqual(['1', '1', '1']);
	});
});

describe("scans whose keys come unevenly, into the customer picker's search", () => {
	it("leave the search empty and go into the basket once the picker is closed; a person's search is typed", async () => {
		await page.getByRole('button', { name: 'Vevő / Hűségtag kiválasztása' }).click();
		const picker = page.getByRole('dialog', { name: 'Vevő & Hűségtag kiválasztása' });
		const search = picker.locator('.picker-search');
		await search.focus();
		const length = 13;
		const runs = [SCHEDULES.even(length), SCHEDULES.pauseMidCode(length), ...Array.from({ length: 50 }, (_, run) => SCHEDULES.uneven(length, run))];
		for (const [i, gaps] of runs.entries()) {
			await stampedKeys(page, GOODS[i % 20].barcode!, gaps);
			expect(await search.inputValue()).toBe('');
		}
		await settled(page);
		expect(await search.inputValue()).toBe('');

		await stampedKeys(page, '36', SCHEDULES.person(2), false);
		await expect.poll(() => search.inputValue()).toBe('36');
		await picker.getByRole('button', { name: 'Bezárás' }).click();
		const quantities = async () => (await page.locator('.basket .line .qty-n').allInnerTexts()).reduce((n, q) => n + Number(q), 0);
		await expect.poll(quantities, { timeout: 20_000 }).toBe(runs.length);
	});
});
