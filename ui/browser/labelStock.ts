// The stock the labels page's tests print from, and the queue they fill from its picker.
import { expect } from 'vitest';
import type { Till } from './till';

export interface LabelProduct {
	sku: string;
	name: string;
	price: number;
	stock?: number;
}

const text = (s: string) => `'${s.replace(/'/g, "''")}'`;

/** One category of products, each with its one variant and stock, ids from 1. */
export function stockForLabels(till: Till, products: LabelProduct[]): void {
	till.sql(
		`INSERT INTO categories (id, pid, name, slug, parent_id) VALUES (1, 'c1', 'Tokok', 'c1', NULL);\n` +
			products
				.map(
					({ sku, name, price, stock = 3 }, i) => `
INSERT INTO products (id, pid, name, slug, sku, price, category_id, image_url, is_active, is_dropship, barcode, updated_at) VALUES
  (${i + 1}, 'p${i + 1}', ${text(name)}, 'p${i + 1}', ${text(sku)}, ${price}, 1, '', 1, 0, '', '');
INSERT INTO product_variants (id, pid, product_id, sku, name, price, stock_quantity, is_active) VALUES
  (${i + 1}, 'p${i + 1}-default', ${i + 1}, ${text(sku)}, ${text(name)}, ${price}, ${stock}, 1);
INSERT INTO stock_levels (variant_id, quantity) VALUES (${i + 1}, ${stock});`
				)
				.join('\n')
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
