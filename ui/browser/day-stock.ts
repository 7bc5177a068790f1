// The day's stock step: goods of one colour of a case come in and are scanned at the stock
// page's intake; the stock must land on that colour, not on the case's first one.
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import type { Shop, ShopProduct } from './shop';

const COLOURS = ['Fekete', 'Kék', 'Piros', 'Zöld'];
const NAME = 'Szilikon tok iPhone 15 Pro';
const BOOKED = 5;

/** A case in four colours, black first, put into the shop's catalog. */
export function addColourCase(shop: Shop): ShopProduct {
	const product: ShopProduct = {
		pid: 'prod-colour',
		name: NAME,
		sku: 'TOK-SZIN',
		price: 4990,
		category_id: 101,
		total_stock: 8,
		is_active: true,
		variants: COLOURS.map((c, i) => ({
			pid: `prod-colour-${i}`,
			sku: `TOK-SZIN-${c.slice(0, 3).toUpperCase()}`,
			name: `${NAME} – ${c}`,
			stock_quantity: i === 0 ? 5 : 1
		}))
	};
	shop.products.push(product);
	return product;
}

interface Booked {
	productId: number;
}
const bookedOf = new WeakMap<object, Booked>();

interface StockDay {
	shop: Shop;
	till: { sql(statements: string): string[] };
}

const colourCase = (day: StockDay) => day.shop.products.find((p) => p.pid === 'prod-colour')!;

/** Stock of each colour by variant pid, in the catalog's order. */
function colourStock(day: StockDay): number[] {
	const pids = colourCase(day).variants!.map((v) => `'${v.pid}'`).join(',');
	return day.till
		.sql(
			`SELECT COALESCE(sl.quantity, -1) FROM product_variants v LEFT JOIN stock_levels sl ON sl.variant_id = v.id
			 WHERE v.pid IN (${pids}) ORDER BY v.id`
		)
		.map(Number);
}

/** The intake of five blue cases by a scan, on the stock page the day has opened. */
export async function colourIntake(day: StockDay, page: Page): Promise<void> {
	const blue = colourCase(day).variants![1];
	const before = colourStock(day);
	expect(before, 'the colours as pulled').toEqual([5, 1, 1, 1]);
	await page.getByRole('tab', { name: '⚡ Gyors Termékfelvétel' }).click();
	const code = page.getByPlaceholder('Vonalkód beolvasása kézi szkennerrel (Enter)...');
	await code.fill(blue.sku);
	await code.press('Enter');
	const card = page.locator('.card.existing');
	await card.waitFor();
	expect(await card.innerText()).toContain(blue.name);
	await card.getByRole('button', { name: `+${BOOKED} db`, exact: true }).click();
	await expect.poll(() => colourStock(day), { timeout: 10_000 }).toEqual([5, 1 + BOOKED, 1, 1]);
	const [productId] = day.till.sql(`SELECT id FROM products WHERE pid = '${colourCase(day).pid}'`).map(Number);
	bookedOf.set(day, { productId });
}

/** The movement the intake left, for the day's end checks (none when it was not played). */
export function colourIntakeMovements(day: object): string[] {
	const booked = bookedOf.get(day);
	return booked ? [`${booked.productId}|adjustment|${BOOKED}`] : [];
}
