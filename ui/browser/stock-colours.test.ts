// A case in four colours on the stock page: intake, adjustment and stock-taking each book the
// colour the cashier scanned or chose, never the first one, checked against pos.db.
import { describe, expect, it } from 'vitest';
import { catalogSeed } from './backend';
import { message, startAudit, tab, till, useStockPage } from './stockPage';

const COLOURS = ['Fekete', 'Kék', 'Piros', 'Zöld'];
const NAME = 'Szilikon tok iPhone 15';
const sku = (colour: string) => `TOK-0001-${colour.slice(0, 3).toUpperCase()}`;
// Black first (the lowest variant id) with 5, the others with 1 each.
const SEED = catalogSeed([
	{
		id: 1,
		pid: 'prod-0001',
		name: NAME,
		sku: 'TOK-0001',
		price: 1990,
		barcode: '5990000000105',
		variants: COLOURS.map((c, i) => ({ id: 10 + i, pid: `prod-0001-${i}`, sku: sku(c), name: `${NAME} – ${c}`, price: 1990, stock: i === 0 ? 5 : 1 }))
	}
]);

/** Stock of each colour, black first. */
const stock = () => till.sql('SELECT quantity FROM stock_levels WHERE variant_id BETWEEN 10 AND 13 ORDER BY variant_id;').map(Number);

// The backend cannot name the product by a colour's code, and holds no catalog to replace
// the local one with: the local booking is what is checked here.
useStockPage(SEED, [
	{ method: 'GET', path: '/api/products', answer: { status: 500, body: 'no catalog here' } }
]);

describe('a case in four colours', () => {
	it('takes in stock on the scanned colour', async () => {
		const { page } = till;
		await tab('⚡ Gyors Termékfelvétel').click();
		await page.keyboard.type(`${sku('Kék').toLowerCase()}\n`);
		await page.getByText('Már szerepel a készletben').waitFor();
		expect(await page.locator('.card.existing').innerText()).toContain(`${NAME} – Kék`);
		await page.getByRole('button', { name: '+5 db', exact: true }).click();
		await expect.poll(() => stock()).toEqual([5, 6, 1, 1]);
		expect(till.sql("SELECT product_id, movement_type, quantity_change, reason FROM stock_movements;")).toEqual([
			'1|adjustment|5|Gyors készletnövelés'
		]);
	});

	it('adjusts the colour row chosen in the stock list', async () => {
		const { page } = till;
		await tab('Készlet').click();
		const red = page.locator('tr', { hasText: `${NAME} – Piros` });
		await expect.poll(() => red.innerText()).toContain(sku('Piros'));
		await red.getByRole('button', { name: 'Módosítás' }).click();
		const dialog = page.getByRole('dialog');
		expect(await dialog.innerText()).toContain('Jelenlegi készlet: 1 db');
		await dialog.getByLabel('Változás (+/-)').fill('2');
		await dialog.getByRole('button', { name: 'Mentés' }).click();
		await expect.poll(() => message().innerText()).toBe('Készlet módosítva');
		expect(stock()).toEqual([5, 6, 3, 1]);
		await expect.poll(() => red.innerText()).toMatch(/\s3\s/);
	});

	it('counts a scanned colour against its own stock and finalises it onto that colour', async () => {
		const { page } = till;
		const editor = await startAudit();
		await page.keyboard.type(`${sku('Piros')}\n`);
		await expect.poll(() => message().innerText()).toBe(`⚡ Beolvasva: ${NAME} – Piros (1 db)`);
		await page.keyboard.type(`${sku('Piros')}\n`);
		await expect.poll(() => message().innerText()).toBe(`⚡ Beolvasva: ${NAME} – Piros (2 db)`);
		// Against the red stock of 3, not the black one of 5.
		const red = editor.locator('.item', { hasText: `${NAME} – Piros` });
		expect(await red.innerText()).toContain('-1 db hiány');
		await expect
			.poll(() => till.sql('SELECT variant_id, expected_quantity, counted_quantity, difference FROM stock_audit_items WHERE counted_quantity IS NOT NULL;'))
			.toEqual(['12|3|2|-1']);

		await editor.getByRole('button', { name: 'Véglegesítés és PDF' }).click();
		await page.getByRole('alertdialog').getByRole('button', { name: 'Igen, véglegesítés' }).click();
		await editor.locator('.status', { hasText: 'Véglegesítve' }).waitFor();
		expect(stock()).toEqual([5, 6, 2, 1]);
		expect(till.sql("SELECT quantity_change, reason FROM stock_movements WHERE movement_type = 'audit';")).toEqual([
			'-1|Leltár korrekció'
		]);
	});
});
