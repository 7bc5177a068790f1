// The stock page in Chromium against the real core (loopback host) and the fake backend.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { header } from './till';
import { catalogSeed, plainProduct } from './backend';
import { backend, INTAKE_ROUTES, message, startAudit, tab, till, useStockPage } from './stockPage';

const SEED = catalogSeed([
	plainProduct({ id: 1, pid: 'p-low', name: 'Alacsony tok', sku: 'LOW-5', price: 2990, barcode: '5990000000011' }, 5),
	plainProduct({ id: 2, pid: 'p-high', name: 'Magas fólia', sku: 'HIGH-6', price: 1490 }, 6),
	plainProduct({ id: 3, pid: 'p-cab', name: 'Kábel', sku: 'CAB-1', price: 990 }, 3)
]);

const stockOf = (variant: number) =>
	Number(till.sql(`SELECT quantity FROM stock_levels WHERE variant_id = ${variant};`)[0]);

useStockPage(SEED);

describe('stock page', () => {
	it('lists the stock and marks 5 pieces as low, 6 as not', async () => {
		const { page } = till;
		expect(await page.getByTestId('low-pill').innerText()).toContain('2 termék alacsony készleten');
		const low = page.locator('tr', { hasText: 'Alacsony tok' });
		const high = page.locator('tr', { hasText: 'Magas fólia' });
		expect(await low.getAttribute('class')).toContain('low');
		expect(await low.innerText()).toContain('alacsony');
		expect(await high.getAttribute('class')).not.toContain('low');
		expect(await high.innerText()).toMatch(/HIGH-6\s+1\s?490\sFt\s+6/);
		expect(await high.getByRole('link', { name: 'Címke' }).getAttribute('href')).toBe('/labels?sku=HIGH-6&product=2');
		await page.getByPlaceholder('Keresés terméknév vagy SKU alapján...').fill('cab');
		expect(await page.locator('tbody tr').allInnerTexts()).toEqual([expect.stringContaining('Kábel')]);
		await page.getByTitle('Keresés törlése').click();
		expect(await page.locator('tbody tr').count()).toBe(3);
	});

	it('books an adjustment into pos.db with its movement, and shows a refusal', async () => {
		const { page } = till;
		await page.locator('tr', { hasText: 'Kábel' }).getByRole('button', { name: 'Módosítás' }).click();
		const dialog = page.getByRole('dialog');
		expect(await dialog.innerText()).toContain('Jelenlegi készlet: 3 db');
		const change = dialog.getByLabel('Változás (+/-)');
		await change.fill('-4');
		await dialog.getByRole('button', { name: 'Mentés' }).click();
		await expect.poll(() => message().innerText()).toBe('Nincs elegendő készlet');
		expect(await message().getAttribute('class')).toContain('error');
		await change.fill('4');
		await dialog.getByRole('button', { name: 'Mentés' }).click();
		await expect.poll(() => message().innerText()).toBe('Készlet módosítva');
		await dialog.waitFor({ state: 'detached' });
		expect(stockOf(3)).toBe(7);
		expect(till.sql(`SELECT movement_type, quantity_change, reason FROM stock_movements WHERE product_id = 3;`)).toEqual([
			'adjustment|4|Kézi módosítás'
		]);
		await expect.poll(() => page.locator('tr', { hasText: 'Kábel' }).innerText()).toContain('7');
		await tab('Mozgások').click();
		await expect.poll(() => page.locator('tbody tr').first().innerText()).toMatch(/Kábel\s+adjustment\s+\+4\s+Kézi módosítás/);
	});

	it('books goods by keyboard scanner: an existing product and a new one', async () => {
		const { page } = till;
		await backend.script({ routes: INTAKE_ROUTES });
		// A phone scan with no audit open goes to the intake and is consumed there.
		const consumed = await page.evaluate(() => {
			const scan = new CustomEvent('companion-barcode-scanned', {
				cancelable: true,
				detail: { barcode: ' cab-1 ', rawCode: 'cab-1', scan_type: 'barcode' }
			});
			return !window.dispatchEvent(scan);
		});
		expect(consumed).toBe(true);
		await page.getByText('Már szerepel a készletben').waitFor();
		expect(await tab('⚡ Gyors Termékfelvétel').getAttribute('aria-selected')).toBe('true');
		await page.keyboard.press('Escape');
		await page.getByText('Készen áll a beolvasásra').waitFor();
		const code = page.getByPlaceholder('Vonalkód beolvasása kézi szkennerrel (Enter)...');
		await expect.poll(() => code.evaluate((el) => el === document.activeElement)).toBe(true);
		// A keyboard-wedge scanner types into the focused field and ends with Enter.
		await page.keyboard.type('cab-1\n');
		await page.getByText('Már szerepel a készletben').waitFor();
		// The card takes the focus a moment after it shows; a key before that lands in the code field.
		const quantity = page.getByLabel('Hozzáadandó (db) *');
		await expect.poll(() => quantity.evaluate((el) => el === document.activeElement)).toBe(true);
		await page.keyboard.type('2\n');
		await expect.poll(() => message().innerText()).toBe('✓ Kábel készlete megnövelve (+2 db)');
		await expect.poll(() => stockOf(3)).toBe(9);

		await page.keyboard.type('5999999999999\n');
		const name = page.getByPlaceholder('pl. iPhone 16 Pro Szilikon Tok');
		await expect.poll(() => name.evaluate((el) => el === document.activeElement)).toBe(true);
		// A person's keys: four typed as fast as a scanner's and closed by Enter would be a scan.
		await page.keyboard.type('Új tok\n');
		await page.keyboard.type('1990', { delay: 60 });
		await page.keyboard.type('\n\n');
		await expect.poll(() => message().innerText()).toBe('✓ Új tok rögzítve! A termék jóváhagyásra vár az adminisztrációban.');
		expect(await page.locator('.log').innerText()).toMatch(/Munkamenet napló\s+2 db/);

		const sent = (await backend.requests()).filter((r) => r.method === 'POST');
		const update = sent.find((r) => r.path === '/api/products/quick-update')!;
		expect(JSON.parse(update.body)).toEqual({ barcode: 'CAB-1', stock_quantity: 12, store_price: 990 });
		expect(header(update, 'Authorization')).toBe('Bearer browser-test');
		// The core creates the product (once) and keeps it in the local catalog.
		const created = sent.filter((r) => r.path === '/api/products');
		expect(created.map((r) => header(r, 'Authorization'))).toEqual(['Bearer browser-test']);
		expect(till.sql(`SELECT name FROM products WHERE pid = 'srv-new';`)).toEqual(['Új tok']);
		expect(created.map((r) => JSON.parse(r.body))).toEqual([
			{
				name: 'Új tok',
				sku: '5999999999999',
				price: 1990,
				store_price: 1990,
				brand: null,
				description: null,
				category_id: 73,
				target_category_id: null,
				stock_quantity: 1,
				is_active: false
			}
		]);
	});

	// The audit also holds the product the intake created: four items, two left uncounted.
	it('takes stock from opening to finalising', async () => {
		const { page } = till;
		await backend.script({
			routes: [{ method: 'POST', path: '/api/stock/audits/pdf', answer: { body: '%PDF-1.4 report', content_type: 'application/pdf' } }]
		});
		const editor = await startAudit();
		await page.keyboard.type('LOW-5\n');
		await expect.poll(() => message().innerText()).toBe('⚡ Beolvasva: Alacsony tok (1 db)');
		await page.keyboard.type('5990000000011\n');
		await expect.poll(() => message().innerText()).toBe('⚡ Beolvasva: Alacsony tok (2 db)');
		await editor.locator('.item', { hasText: 'Magas fólia' }).getByRole('button', { name: 'Mind megvan' }).click();
		expect(await editor.innerText()).toMatch(/Eltérések\s+1\s+tétel\s+-3 db hiány/);

		await editor.getByRole('button', { name: 'Véglegesítés és PDF' }).click();
		const confirm = page.getByRole('alertdialog');
		expect(await confirm.innerText()).toContain('Figyelem: Még 2 termék nincs leltározva!');
		await confirm.getByRole('button', { name: 'Igen, véglegesítés' }).click();
		await editor.locator('.status', { hasText: 'Véglegesítve' }).waitFor();
		await expect.poll(() => message().innerText()).toMatch(/^Leltár PDF mentve: \/.*\/Downloads\/stock-audit-[0-9a-f]{8}\.pdf$/);
		const saved = (await message().innerText()).replace('Leltár PDF mentve: ', '');
		expect(readFileSync(saved, 'utf8')).toBe('%PDF-1.4 report');
		expect([stockOf(1), stockOf(2), stockOf(3)]).toEqual([2, 6, 9]);
		expect(till.sql(`SELECT quantity_change, reason FROM stock_movements WHERE movement_type = 'audit';`)).toEqual([
			'-3|Leltár korrekció'
		]);
		expect(till.sql(`SELECT entity_type FROM sync_queue;`)).toEqual(['stock_audit']);
		const report = (await backend.requests()).find((r) => r.method === 'POST' && r.path === '/api/stock/audits/pdf')!;
		expect(header(report, 'Authorization')).toBe('Bearer browser-test');
		expect(JSON.parse(report.body).items.map((i: { counted_quantity: number | null }) => i.counted_quantity)).toEqual([2, null, 6, null]);
		expect(await editor.getByPlaceholder('Vonalkód beolvasása szkennerrel vagy beírás...').isDisabled()).toBe(true);
	});
});
