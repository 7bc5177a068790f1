// The stock the labels page's tests print from, and the queue they fill from its picker.
import { expect } from 'vitest';
import type { Till } from './till';
import { catalogSeed, plainProduct } from './backend';

export interface LabelProduct {
	sku: string;
	name: string;
	price: number;
	stock?: number;
}

/** One category of products, each with its one variant and stock, ids from 1. */
export function stockForLabels(till: Till, products: LabelProduct[]): void {
	till.sql(
		catalogSeed(products.map(({ sku, name, price, stock = 3 }, i) => plainProduct({ id: i + 1, pid: `p${i + 1}`, name, sku, price }, stock)))
	);
}

/** A fresh labels page on the template with one copy of each code, picked by its exact SKU. */
export async function queueCodes(till: Till, codes: string[], templateId: string): Promise<void> {
	const { page } = till;
	await page.goto(`${till.origin}/labels`);
	await page.locator('#pos-sel-template').selectOption(templateId);
	const search = page.getByPlaceholder('Keresés név vagy cikkszám (SKU) szerint...');
	for (const code of codes) {
		await search.fill(code);
		const row = page.locator('li').filter({ has: page.locator('.sku', { hasText: new RegExp(`^${code}$`) }) });
		await row.getByRole('button', { name: '+ Címke' }).click();
	}
	await expect.poll(() => page.getByText(/db címke$/).innerText()).toBe(`${codes.length} db címke`);
}
