// Phone cases in four colours, as the backend's catalog brings them (each colour with its own
// SKU and EAN-13), sold by scanning at the sale page at both screen sizes: a colour's code puts
// that colour into the basket, and a scan that found nothing does not spoil the next one.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { invoke, pointAtBackend, signIn, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';
import { STAFF, colouredCases, makeShop, setShop } from './shop';

let till: Till;
let backend: FakeBackend;

const CASES = colouredCases();
const [first, second] = CASES;
const colour = (c: (typeof CASES)[number], name: string) => c.variants!.find((v) => v.name === name)!;

const SCREENS = [
	{ width: 1280, height: 800 },
	{ width: 1024, height: 768 }
];

beforeAll(async () => {
	backend = await startFakeBackend();
	const shop = makeShop(40, 0);
	await setShop(backend, { ...shop, staff: STAFF, products: [...shop.products, ...CASES] });
	till = await startTill();
	await signIn(till);
	await pointAtBackend(till.page, backend.url);
	expect(await invoke(till.page, 'pull_catalog', {})).toHaveProperty('ok');
});

afterAll(() => stopAll(till, backend));

async function openSale(page: Page) {
	await page.goto(`${till.origin}/`);
	await page.locator('.search').waitFor();
	await expect.poll(() => page.locator('.search').evaluate((el) => el === document.activeElement)).toBe(true);
}

/** A keyboard-wedge scanner into the focused search field: the code, then Enter. */
async function scan(page: Page, code: string) {
	await page.keyboard.type(code);
	await page.keyboard.press('Enter');
}

const lineNames = (page: Page) => page.locator('.basket .line .line-name').allInnerTexts();

describe.each(SCREENS)('colours at the sale, $width×$height', (screen) => {
	it("adds the colour that a colour's own SKU or barcode names", async () => {
		const { page } = till;
		await page.setViewportSize(screen);
		await openSale(page);
		await scan(page, colour(first, 'Kék').sku);
		await expect.poll(() => lineNames(page)).toEqual([`${first.name} - Kék`]);
		await scan(page, colour(second, 'Zöld').barcode!);
		await expect.poll(() => lineNames(page)).toEqual([`${first.name} - Kék`, `${second.name} - Zöld`]);
		// The case's own code offers its colours to choose from.
		await scan(page, first.barcode!);
		const chooser = page.getByRole('dialog', { name: first.name });
		await expect.poll(() => chooser.getByRole('button').allInnerTexts()).toHaveLength(1 + 4);
		await chooser.getByRole('button', { name: 'Bezárás' }).click();
		// Nothing asked the central catalog for them.
		expect((await backend.requests()).filter((r) => r.path === '/api/catalog/lookup')).toEqual([]);
		await page.getByRole('button', { name: 'Kosár ürítése' }).click();
		await expect.poll(() => lineNames(page)).toEqual([]);
	});

	it("finds a colour's cases by the colour's name", async () => {
		const { page } = till;
		await page.setViewportSize(screen);
		await openSale(page);
		await page.keyboard.type('piros');
		await expect.poll(() => page.locator('.view-head .pos-badge').innerText()).toBe(`${CASES.length} találat`);
		await page.getByRole('button', { name: 'Keresés törlése' }).first().click();
	});

	it('replaces a code that found nothing with the next scan, which is added', async () => {
		const { page } = till;
		await page.setViewportSize(screen);
		await openSale(page);
		await scan(page, 'TOK-9999-KEK');
		const field = page.locator('.search');
		await expect.poll(() => field.inputValue()).toBe('TOK-9999-KEK');
		expect(await field.evaluate((el: HTMLInputElement) => [el.selectionStart, el.selectionEnd])).toEqual([0, 12]);
		await scan(page, colour(first, 'Piros').sku);
		await expect.poll(() => lineNames(page)).toEqual([`${first.name} - Piros`]);
		expect(await field.inputValue()).toBe('');
		await page.getByRole('button', { name: 'Kosár ürítése' }).click();
		await expect.poll(() => lineNames(page)).toEqual([]);
	});
});
