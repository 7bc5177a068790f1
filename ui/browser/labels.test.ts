// The labels page in Chromium against the real core: two products queued from the stock page,
// printed on a roll printer of a private CUPS scheduler and as an A4 sheet.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signIn, startTill, type Till } from './till';
import { socketPrinter, startCups, type Cups, type SocketPrinter } from './cups';

let till: Till;
let cups: Cups;
let zebra: SocketPrinter;

const SEED = `
INSERT INTO categories (id, pid, name, slug, parent_id) VALUES (1, 'c1', 'Tokok', 'c1', NULL);
INSERT INTO products (id, pid, name, slug, sku, price, category_id, image_url, is_active, is_dropship, barcode, updated_at) VALUES
  (1, 'p-tok', 'Szilikon tok <Kék>', 'p-tok', 'TOK-KEK', 2990, 1, '', 1, 0, '', ''),
  (2, 'p-cab', 'USB-C kábel', 'p-cab', 'CAB-1', 990, 1, '', 1, 0, '', '');
INSERT INTO product_variants (id, pid, product_id, sku, name, price, stock_quantity, is_active) VALUES
  (1, 'p-tok-default', 1, 'TOK-KEK', 'Szilikon tok <Kék>', 2990, 4, 1),
  (2, 'p-cab-default', 2, 'CAB-1', 'USB-C kábel', 990, 7, 1);
INSERT INTO stock_levels (variant_id, quantity) VALUES (1, 4), (2, 7);
`;

const MM = 72 / 25.4;

beforeAll(async () => {
	cups = await startCups();
	zebra = await socketPrinter();
	cups.addPrinter('Label_Zebra', zebra);
	till = await startTill({ env: cups.env });
	await signIn(till);
	till.sql(SEED);
});

afterAll(async () => {
	await till?.stop();
	await zebra?.close();
	await cups?.stop();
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
		const raw = await zebra.nextJob();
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

	it('prints the same queue as an A4 sheet through the window print', async () => {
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
		await page.getByRole('button', { name: 'Nyomtatás indítása (3 db)' }).click();
		await expect
			.poll(() => page.evaluate(() => (window as unknown as { __printed: unknown[] }).__printed))
			.toEqual([{ labels: 3, pages: 1, size: expect.stringMatching(/size:\s*210mm 297mm !important/) }]);
	});
});
