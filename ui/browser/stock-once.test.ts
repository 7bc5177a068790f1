// The stock page acts once per press: a double click on an adjustment, a booking, a new product,
// a new audit, its counts, its finalisation and its report leaves one of each in pos.db and at
// the fake backend; and the audit's summary counts the pieces its rows show.
import { describe, expect, it } from 'vitest';
import type { Locator } from 'playwright-core';
import { settled } from './till';
import { catalogSeed } from './backend';
import { backend, INTAKE_ROUTES, message, tab, till, useStockPage } from './stockPage';

const NAME = 'Szilikon tok';
// A case in two colours, 4 of each, and a cable of 3.
const SEED = catalogSeed([
	{
		id: 1,
		pid: 'p-tok',
		name: NAME,
		sku: 'TOK',
		price: 1990,
		variants: [
			{ id: 10, pid: 'v-fek', sku: 'TOK-FEK', name: `${NAME} – Fekete`, price: 1990, stock: 4 },
			{ id: 11, pid: 'v-kek', sku: 'TOK-KEK', name: `${NAME} – Kék`, price: 1990, stock: 4 }
		]
	},
	{ id: 2, pid: 'p-cab', name: 'Kábel', sku: 'CAB-1', price: 990, variants: [{ id: 20, pid: 'v-cab', sku: 'CAB-1', name: 'Kábel', price: 990, stock: 3 }] }
]);

const one = (query: string) => till.sql(query)[0];
const posted = async (path: string) =>
	(await backend.requests()).filter((r) => r.method === 'POST' && r.path === path).length;

useStockPage(SEED, [
	...INTAKE_ROUTES,
	{ method: 'POST', path: '/api/stock/audits/pdf', answer: { body: '%PDF-1.4 report', content_type: 'application/pdf' } }
]);

/** A double click as a hand makes it: the second click comes once the till has answered what
 *  the first one sent, at the same spot. */
async function handDoubleClick(control: Locator): Promise<void> {
	await control.scrollIntoViewIfNeeded();
	const box = (await control.boundingBox())!;
	const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
	const { mouse } = till.page;
	await mouse.click(x, y);
	await settled(till.page);
	// The browser counts it as the double click's second click.
	await mouse.down({ clickCount: 2 });
	await mouse.up({ clickCount: 2 });
}

const PRESSES = [
	{ press: 'a double click', twice: (c: Locator) => c.dblclick() },
	{ press: "a hand's double click", twice: handDoubleClick }
];

const editor = () => till.page.getByRole('region', { name: 'Leltár szerkesztő' });

describe('the stock list', () => {
	it.each(PRESSES)('adjusts once for $press on "Mentés"', async ({ twice }) => {
		const { page } = till;
		const moves = Number(one('SELECT COUNT(*) FROM stock_movements;'));
		const before = Number(one('SELECT quantity FROM stock_levels WHERE variant_id = 20;'));
		await tab('Készlet').click();
		await page.locator('tr', { hasText: 'Kábel' }).getByRole('button', { name: 'Módosítás' }).click();
		const dialog = page.getByRole('dialog');
		await dialog.getByLabel('Változás (+/-)').fill('2');
		await twice(dialog.getByRole('button', { name: 'Mentés' }));
		await expect.poll(() => message().innerText()).toBe('Készlet módosítva');
		await settled(page);
		expect(Number(one('SELECT COUNT(*) FROM stock_movements;'))).toBe(moves + 1);
		expect(Number(one('SELECT quantity FROM stock_levels WHERE variant_id = 20;'))).toBe(before + 2);
		await dialog.waitFor({ state: 'detached' });
	});
});

describe('rapid intake', () => {
	it.each([
		{ control: 'Készlet +1 db (Enter)', pieces: 1, ...PRESSES[0] },
		{ control: '+5 db', pieces: 5, ...PRESSES[1] }
	])('books "$control" once for $press', async ({ control, pieces, twice }) => {
		const { page } = till;
		await tab('⚡ Gyors Termékfelvétel').click();
		const before = Number(one('SELECT quantity FROM stock_levels WHERE variant_id = 20;'));
		const updates = await posted('/api/products/quick-update');
		const code = page.getByPlaceholder('Vonalkód beolvasása kézi szkennerrel (Enter)...');
		await code.fill('CAB-1');
		await code.press('Enter');
		await page.getByText('Már szerepel a készletben').waitFor();
		const entries = await page.locator('.log .entry').count();
		await twice(page.getByRole('button', { name: control, exact: true }));
		await settled(page);
		await expect.poll(() => page.locator('.log .entry').count()).toBe(entries + 1);
		expect(Number(one('SELECT quantity FROM stock_levels WHERE variant_id = 20;'))).toBe(before + pieces);
		expect(await posted('/api/products/quick-update')).toBe(updates + 1);
		expect(till.sql(`SELECT quantity_change FROM stock_movements WHERE product_id = 2 ORDER BY id DESC LIMIT 1;`)).toEqual([
			String(pieces)
		]);
	});

	it("creates a new product once for a hand's double click", async () => {
		const { page } = till;
		const code = page.getByPlaceholder('Vonalkód beolvasása kézi szkennerrel (Enter)...');
		await code.fill('5999999999999');
		await code.press('Enter');
		const name = page.getByPlaceholder('pl. iPhone 16 Pro Szilikon Tok');
		await name.waitFor();
		await name.fill('Új tok');
		await page.getByPlaceholder('pl. 2990').fill('1990');
		await handDoubleClick(page.getByRole('button', { name: /Mentés & Következő/ }));
		await settled(page);
		await page.locator('.log .entry', { hasText: 'Új tok' }).waitFor();
		expect(await posted('/api/products')).toBe(1);
		expect(till.sql(`SELECT COUNT(*) FROM products WHERE pid = 'srv-new';`)).toEqual(['1']);
	});
});

describe('stock-taking', () => {
	it.each(PRESSES)('opens one audit for $press', async ({ twice }) => {
		const { page } = till;
		till.sql('DELETE FROM stock_audit_items; DELETE FROM stock_audits;');
		await tab('Leltár').click();
		await twice(page.getByRole('button', { name: 'Új leltár indítása' }));
		await editor().waitFor();
		await settled(page);
		expect(one('SELECT COUNT(*) FROM stock_audits;')).toBe('1');
		expect(one('SELECT COUNT(*) FROM stock_audit_items;')).toBe(one('SELECT total_items FROM stock_audits;'));
	});

	it('sums up a colour scanned twice as its row does', async () => {
		const { page } = till;
		const scanner = page.getByPlaceholder('Vonalkód beolvasása szkennerrel vagy beírás...');
		for (const n of [1, 2]) {
			await scanner.fill('TOK-KEK');
			await scanner.press('Enter');
			await expect.poll(() => message().innerText()).toBe(`⚡ Beolvasva: ${NAME} – Kék (${n} db)`);
		}
		const blue = editor().locator('.item', { hasText: `${NAME} – Kék` });
		expect(await blue.innerText()).toContain('-2 db hiány');
		await expect
			.poll(() => till.sql('SELECT expected_quantity, counted_quantity, difference FROM stock_audit_items WHERE counted_quantity IS NOT NULL;'))
			.toEqual(['4|2|-2']);
		expect(await editor().locator('.figure', { hasText: 'Eltérések' }).innerText()).toMatch(/Eltérések\s+1\s+tétel\s+-2 db hiány$/);
	});

	it("saves the counts, finalises and fetches the report once for hands' double clicks", async () => {
		const { page } = till;
		await editor().locator('.item', { hasText: `${NAME} – Fekete` }).getByRole('button', { name: 'Mind megvan' }).dblclick();
		await handDoubleClick(editor().getByRole('button', { name: 'Számok mentése' }));
		await expect.poll(() => message().innerText()).toBe('Leltári számok elmentve');
		await settled(page);
		await handDoubleClick(editor().getByRole('button', { name: 'Véglegesítés és PDF' }));
		const confirm = page.getByRole('alertdialog');
		await confirm.getByRole('button', { name: 'Igen, véglegesítés' }).dblclick();
		await editor().locator('.status', { hasText: 'Véglegesítve' }).waitFor();
		await expect.poll(() => message().innerText()).toMatch(/^Leltár PDF mentve: /);
		await settled(page);
		expect(till.sql(`SELECT status, discrepancy_items FROM stock_audits;`)).toEqual(['finalized|1']);
		expect(till.sql(`SELECT quantity_change FROM stock_movements WHERE movement_type = 'audit';`)).toEqual(['-2']);
		expect(till.sql(`SELECT entity_type FROM sync_queue WHERE entity_type = 'stock_audit';`)).toEqual(['stock_audit']);
		expect(one('SELECT quantity FROM stock_levels WHERE variant_id = 11;')).toBe('2');
		expect(await posted('/api/stock/audits/pdf')).toBe(1);
		await handDoubleClick(editor().getByRole('button', { name: 'PDF újra letöltése' }));
		await settled(page);
		expect(await posted('/api/stock/audits/pdf')).toBe(2);
	});
});
