// Direct access to a running till's database (the fake backend is started from till.ts).
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

/** Runs SQL on the till's pos.db beside the running core (WAL lets both in). */
export function sql(dataDir: string, statements: string): string {
	const db = join(dataDir, 'hu.dorvo.pos', 'pos.db');
	return execFileSync('sqlite3', ['-cmd', '.timeout 5000', db, statements], { encoding: 'utf8' }).trim();
}

/** One row per line, columns joined by "|". */
export const rows = (dataDir: string, query: string): string[] =>
	sql(dataDir, query).split('\n').filter((l) => l !== '');

export interface SeedVariant {
	id: number;
	pid: string;
	sku: string;
	name: string;
	price: number;
	stock: number;
}

export interface SeedProduct {
	id: number;
	pid: string;
	name: string;
	/** The pid where none is given. */
	slug?: string;
	sku: string;
	price: number;
	barcode?: string;
	variants: SeedVariant[];
}

const quoted = (s: string) => `'${s.replace(/'/g, "''")}'`;

/** SQL for one category "Tokok" (id 1) holding `products`, each with its variants and their
 *  stock levels; `category` is the category's pid and slug. */
export function catalogSeed(products: SeedProduct[], category: [string, string] = ['c1', 'c1']): string {
	const variants = products.flatMap((p) => p.variants.map((v) => ({ ...v, product: p.id })));
	return `INSERT INTO categories (id, pid, name, slug, parent_id) VALUES (1, ${quoted(category[0])}, 'Tokok', ${quoted(category[1])}, NULL);
INSERT INTO products (id, pid, name, slug, sku, price, category_id, image_url, is_active, is_dropship, barcode, updated_at) VALUES
${products.map((p) => `  (${p.id}, ${quoted(p.pid)}, ${quoted(p.name)}, ${quoted(p.slug ?? p.pid)}, ${quoted(p.sku)}, ${p.price}, 1, '', 1, 0, ${quoted(p.barcode ?? '')}, '')`).join(',\n')};
INSERT INTO product_variants (id, pid, product_id, sku, name, price, stock_quantity, is_active) VALUES
${variants.map((v) => `  (${v.id}, ${quoted(v.pid)}, ${v.product}, ${quoted(v.sku)}, ${quoted(v.name)}, ${v.price}, ${v.stock}, 1)`).join(',\n')};
INSERT INTO stock_levels (variant_id, quantity) VALUES ${variants.map((v) => `(${v.id}, ${v.stock})`).join(', ')};
`;
}

/** A product in the one variant of its own SKU, name and price that the catalog gives a product
 *  without options. */
export const plainProduct = (p: Omit<SeedProduct, 'variants'>, stock: number): SeedProduct => ({
	...p,
	variants: [{ id: p.id, pid: `${p.pid}-default`, sku: p.sku, name: p.name, price: p.price, stock }]
});
