// The labels page in Chromium against the real core: two products queued from the stock page,
// printed on a roll printer of a private CUPS scheduler and as A4 sheets; a code the bars
// cannot carry, and a stock larger than the picker shows.
import { beforeAll, describe, expect, it } from 'vitest';
import { catalogSeed, plainProduct } from './backend';
import { cups, printers, till, usePrintingTill } from './labelStock';

const SEED = catalogSeed([
	plainProduct({ id: 1, pid: 'p-tok', name: 'Szilikon tok <Kék>', sku: 'TOK-KEK', price: 2990 }, 4),
	plainProduct({ id: 2, pid: 'p-cab', name: 'USB-C kábel', sku: 'CAB-1', price: 990 }, 7)
]);

const MM = 72 / 25.4;

usePrintingTill([['Label_Zebra']], { labelPrinter: 'Label_Zebra' });
beforeAll(() => {
	till.sql(SEED);
});

describe('labels page', () => {
	it('queues two products from the stock page and prints them on the label printer', async () => {
		const { page } = till;
		await page.goto(`${till.origin}/stock`);
		await page.locator('tr', { hasText: 'Szilikon tok' }).getByRole('link', { name: 'Címke' }).click();
		await page.waitForURL(/\/labels\?sku=TOK-KEK/);
		expect(await page.title()).toBe('Címkenyomtatás - Dorvo POS');
		await expect.poll(() => page.getByRole('heading', { name: /2\. Nyomtatási sor/ }).innerText()).toBe('2. Nyomtatási sor (1)');

		await page.getByPlaceholder('Keresés név vagy cikkszám (SKU) szerint...').fill('kábel');
		await page.getByRole('button', { name: '+ Címke' }).click();
		await page.getByRole('button', { name: '+', exact: true }).last().click();
		await expect.poll(() => page.getByText(/db címke$/).innerText()).toBe('3 db címke');
		expect(await page.getByTestId('printer-card').innerText()).toContain('Label_Zebra');
		expect(await page.getByTestId('label-preview').innerText()).toContain('Szilikon tok <Kék>');

		await page.getByRole('button', { name: 'Nyomtatás indítása (3 db)' }).click();
		const raw = await printers.Label_Zebra.nextJob();
		const job = raw.toString('latin1');
		expect(job.startsWith('%PDF-')).toBe(true);
		const boxes = [...job.matchAll(/\/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\]/g)];
		expect(boxes).toHaveLength(3); // one page a label
		for (const [, w, h] of boxes) {
			expect(Number(w) / MM).toBeCloseTo(50, 0);
			expect(Number(h) / MM).toBeCloseTo(30, 0);
		}
		expect(cups.client(['lpoptions', '-p', 'Label_Zebra']).out).toContain('media=Custom.50x30mm');
	});

	it('prints the same queue as A4 sheets through the window print, every column on the page', async () => {
		const { page } = till;
		await page.locator('#pos-sel-template').selectOption('a4_24');
		expect(await page.getByTestId('printer-card').count()).toBe(0);
		// The loopback host has no window to print: the print module falls back to the browser's.
		await page.evaluate(() => {
			const w = window as unknown as { __printed: unknown[] };
			w.__printed = [];
			window.print = () => {
				const root = document.getElementById('pos-print-root');
				w.__printed.push({
					labels: root?.querySelectorAll('.a4-grid .label').length,
					pages: root?.querySelectorAll('.a4-page').length,
					size: document.getElementById('pos-print-page-style')?.textContent
				});
			};
		});
		const printed = () => page.evaluate(() => (window as unknown as { __printed: unknown[] }).__printed);
		await page.getByRole('button', { name: 'Nyomtatás indítása (3 db)' }).click();
		await expect
			.poll(printed)
			.toEqual([{ labels: 3, pages: 1, size: expect.stringMatching(/size:\s*210mm 297mm !important/) }]);
		expect(await printedPdfPages()).toBe(1);

		// 24 + 2 fill the first sheet and put 2 on a second one.
		const box = page.getByRole('spinbutton', { name: 'Példányszám' }).first();
		await box.fill('24');
		await box.blur();
		await page.getByRole('button', { name: 'Nyomtatás indítása (26 db)' }).click();
		await expect.poll(async () => ((await printed()) as unknown[]).length).toBe(2);

		await page.emulateMedia({ media: 'print' });
		const edges = await page
			.evaluate(() => {
				const root = document.getElementById('pos-print-root')!.getBoundingClientRect();
				const mm = (px: number) => Math.round((px * 254) / 96) / 10;
				return [...document.querySelectorAll('#pos-print-root .a4-page')].map((sheet) => {
					const top = sheet.getBoundingClientRect().top;
					return [...sheet.querySelectorAll('.label')].map((l) => {
						const r = l.getBoundingClientRect();
						return [mm(r.left - root.left), mm(r.right - root.left), mm(r.bottom - top)];
					});
				});
			})
			.finally(() => page.emulateMedia({ media: null }));
		// Printing ends the print (afterprint) and empties the container: it comes after.
		expect(await printedPdfPages()).toBe(2);
		expect(edges.map((sheet) => sheet.length)).toEqual([24, 2]);
		// Three columns of 70 mm from the page's left edge, eight rows of 37 mm below 0.5 mm.
		expect(new Set(edges[0].map(([left, right]) => `${left}-${right}`))).toEqual(new Set(['0-70', '70-140', '140-210']));
		expect(Math.max(...edges[0].map(([, , bottom]) => bottom))).toBe(296.5);
	});

	/** The print container as Chromium prints it, in pages of the page style's size. */
	async function printedPdfPages(): Promise<number> {
		const pdf = (await till.page.pdf({ preferCSSPageSize: true })).toString('latin1');
		const boxes = [...pdf.matchAll(/\/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\]/g)];
		for (const [, w, h] of boxes) expect([Math.round(Number(w) / MM), Math.round(Number(h) / MM)]).toEqual([210, 297]);
		return boxes.length;
	}

	it('keeps the quantity box at the count it prints', async () => {
		const { page } = till;
		const box = page.getByRole('spinbutton', { name: 'Példányszám' }).first();
		const count = () => page.getByText(/db címke$/).innerText();
		await box.fill('100000');
		await expect.poll(() => box.inputValue()).toBe('9999');
		await expect.poll(count).toBe('10001 db címke');
		await box.fill('100000'); // the count stays 9999: nothing in the page changes
		await expect.poll(() => box.inputValue()).toBe('9999');
		await box.fill('');
		await box.blur();
		await expect.poll(() => box.inputValue()).toBe('1');
		await expect.poll(count).toBe('3 db címke');
	});

	it('draws no barcode for a SKU with É and says so on the preview and in the queue', async () => {
		const { page } = till;
		till.sql(`
INSERT INTO products (id, pid, name, slug, sku, price, category_id, image_url, is_active, is_dropship, barcode, updated_at) VALUES
  (3, 'p-bor', 'Bőr tok kék', 'p-bor', 'TOK-004-KÉK', 4990, 1, '', 1, 0, '', '');
INSERT INTO product_variants (id, pid, product_id, sku, name, price, stock_quantity, is_active) VALUES
  (3, 'p-bor-default', 3, 'TOK-004-KÉK', 'Bőr tok kék', 4990, 2, 1);
INSERT INTO stock_levels (variant_id, quantity) VALUES (3, 2);
`);
		await page.goto(`${till.origin}/labels?sku=TOK-004-K%C3%89K`);
		const refusal = 'A „TOK-004-KÉK” kód nem rajzolható vonalkódként (nem kódolható karakter: É).';
		const entry = page.getByRole('listitem').filter({ hasText: 'Bőr tok kék' }).filter({ has: page.getByRole('spinbutton') });
		await expect.poll(() => entry.getByRole('alert').innerText()).toBe(refusal);
		expect(await page.getByTestId('barcode-refusal').innerText()).toBe(refusal);
		expect(await page.getByTestId('label-preview').locator('svg').count()).toBe(0);
		expect(await page.getByTestId('label-preview').innerText()).toContain('TOK-004-KÉK');

		await page.getByPlaceholder('Keresés név vagy cikkszám (SKU) szerint...').fill('kábel');
		await page.getByRole('button', { name: '+ Címke' }).click();
		await page.getByRole('listitem').filter({ hasText: 'USB-C kábel' }).filter({ has: page.getByRole('spinbutton') }).click();
		await expect.poll(() => page.getByTestId('label-preview').locator('svg').count()).toBe(1);
		expect(await page.getByTestId('barcode-refusal').count()).toBe(0);
		expect(await page.locator('.queue [role=alert]').allInnerTexts()).toEqual([refusal]);
	});

	it('says how many matches lie past the 300 rows of a 1,255-product stock', async () => {
		const { page } = till;
		till.sql(`
INSERT INTO products (id, pid, name, slug, sku, price, category_id, image_url, is_active, is_dropship, barcode, updated_at)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1252)
  SELECT 100 + i, 'p-fol-' || i, 'Fólia ' || i, 'p-fol-' || i, 'FOL-' || i, 1990, 1, '', 1, 0, '', '' FROM n;
INSERT INTO product_variants (id, pid, product_id, sku, name, price, stock_quantity, is_active)
  SELECT id, pid || '-default', id, sku, name, price, 5, 1 FROM products WHERE pid LIKE 'p-fol-%';
INSERT INTO stock_levels (variant_id, quantity) SELECT id, 5 FROM product_variants WHERE pid LIKE 'p-fol-%';
`);
		await page.goto(`${till.origin}/labels`);
		const more = page.getByTestId('more-matches');
		await expect.poll(() => more.innerText()).toBe('… és még 955 találat — szűkítse a keresést');
		expect(await page.getByRole('button', { name: '+ Címke' }).count()).toBe(300);
		const search = page.getByPlaceholder('Keresés név vagy cikkszám (SKU) szerint...');
		await search.fill('FOL-1'); // FOL-1, 10 … 19, 100 … 199, 1000 … 1252
		await expect.poll(() => more.innerText()).toBe('… és még 64 találat — szűkítse a keresést');
		await search.fill('FOL-12');
		await expect.poll(() => page.getByRole('button', { name: '+ Címke' }).count()).toBe(64);
		expect(await more.count()).toBe(0);
	});
});
