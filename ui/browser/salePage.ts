// The sale page and the checkout as the browser files ring a sale up: the register open with
// the goods in the catalog, a scan, a basket of one line, on to the checkout, and a card
// payment to the finished screen.
import { expect } from 'vitest';
import type { Page } from 'playwright-core';
import { openShift, type Till } from './till';
import { catalogSeed, type SeedProduct } from './backend';

/** The register opened with `openingCash`, and `products` in the catalog's one category. */
export async function openForSale(till: Till, openingCash: number, products: SeedProduct[]) {
	await openShift(till.page, openingCash);
	till.sql(catalogSeed(products, ['cat-1', 'tokok']));
}

/** A keyboard-wedge scanner: the code typed with nothing focused, then Enter. */
export async function scan(page: Page, code: string) {
	await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
	await page.keyboard.type(code);
	await page.keyboard.press('Enter');
}

/** The sale page opened afresh, with the scanned product's line in its basket. */
export async function basketOfOne(till: Till, code: string) {
	const { page } = till;
	await page.goto(`${till.origin}/`);
	await page.locator('.search').waitFor();
	await scan(page, code);
	await expect.poll(() => page.locator('.basket .line').count()).toBe(1);
}

/** "Fizetés" under the basket, and the checkout it leads to. */
export async function toCheckout(till: Till) {
	await till.page.getByRole('button', { name: 'Fizetés', exact: true }).click();
	await till.page.waitForURL(`${till.origin}/checkout`);
}

/** The checkout paid by card; the finished screen's card once it shows. */
export async function payByCard(page: Page) {
	await page.getByRole('button', { name: 'Bankkártya' }).click();
	await page.locator('button.pay').click();
	const done = page.locator('.done-card');
	await done.waitFor();
	return done;
}
