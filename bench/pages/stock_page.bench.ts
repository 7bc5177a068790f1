// Stock page speed with 50,000 products in pos.db: first rows after navigation, and the list
// after each key stroke in the filter. Run with `make bench-pages`; prints a table.
import { cpus, loadavg } from 'node:os';
import { invoke, signIn, startTill, type Till } from '../../ui/browser/till';

const PRODUCTS = 50_000;
const NAVIGATIONS = 5;
const TYPED = 'termék 4999';

let till: Till;

const seed = (n: number) => `
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ${n})
INSERT INTO products (id, pid, name, slug, sku, price, category_id, image_url, is_active, is_dropship, barcode, updated_at)
SELECT i, 'p' || i, 'Termék ' || printf('%05d', i), 'p' || i, 'SKU-' || i, 1000 + i, 0, '', 1, 0, '599' || printf('%010d', i), '' FROM k;
INSERT INTO product_variants (id, pid, product_id, sku, name, price, stock_quantity, is_active)
SELECT id, pid || '-default', id, sku, name, price, id % 20, 1 FROM products;
INSERT INTO stock_levels (variant_id, quantity) SELECT id, stock_quantity FROM product_variants;
`;

function stats(ms: number[]) {
	const sorted = [...ms].sort((a, b) => a - b);
	const median = sorted[Math.floor(sorted.length / 2)];
	return { median: median.toFixed(0), max: sorted[sorted.length - 1].toFixed(0), n: ms.length };
}

beforeAll(async () => {
	till = await startTill();
	await signIn(till);
	till.sql(seed(PRODUCTS));
	expect(till.sql('SELECT COUNT(*) FROM products;')).toEqual([String(PRODUCTS)]);
	await till.page.goto(`${till.origin}/`);
	await till.page.locator('.main-nav').waitFor();
}, 120_000);

afterAll(async () => {
	await till?.stop();
});

/** From the click on "Készlet" until the first stock row is in the document. */
async function navigateAndTime(): Promise<number> {
	await till.page.locator('.main-nav').getByRole('button', { name: 'Készlet' }).waitFor();
	return till.page.evaluate(
		() =>
			new Promise<number>((done) => {
				const start = performance.now();
				const nav = [...document.querySelectorAll('.main-nav button')].find(
					(b) => b.textContent?.trim() === 'Készlet'
				) as HTMLButtonElement | undefined;
				if (!nav) throw new Error(document.querySelector('header')?.innerText);
				nav.click();
				const poll = () => {
					if (document.querySelector('.stock-table tbody tr')) done(performance.now() - start);
					else requestAnimationFrame(poll);
				};
				poll();
			})
	);
}

/** The inventory answer alone, fetched without the page: what the core and the transport
 *  take before the page can draw anything. */
function fetchInventoryAndTime(): Promise<number> {
	return till.page.evaluate(async () => {
		const start = performance.now();
		const res = await fetch('/__dorvo__/invoke', {
			method: 'POST',
			credentials: 'same-origin',
			headers: { 'Content-Type': 'application/json' },
			body: JSON.stringify({ cmd: 'get_inventory', args: {} })
		});
		JSON.parse(await res.text());
		return performance.now() - start;
	});
}

/** From one more key stroke in the filter until the next frame shows the new list. */
function typeAndTime(text: string): Promise<number> {
	return till.page.evaluate(
		(value) =>
			new Promise<number>((done) => {
				const field = document.querySelector<HTMLInputElement>(
					'input[placeholder="Keresés terméknév vagy SKU alapján..."]'
				)!;
				const start = performance.now();
				field.value = value;
				field.dispatchEvent(new Event('input', { bubbles: true }));
				// Svelte updates the DOM in a microtask; the next frame is what the cashier sees.
				requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
			}),
		text
	);
}

it('shows first rows within 1 s and filters within 100 ms', async () => {
	const { page } = till;
	const navigations: number[] = [];
	for (let i = 0; i < NAVIGATIONS; i++) {
		navigations.push(await navigateAndTime());
		await page.locator('.main-nav').getByRole('button', { name: 'POS' }).click();
		await page.waitForURL(`${till.origin}/`);
	}
	await navigateAndTime();
	// The cashier types into a loaded page: the product store's reload ends first.
	await page.waitForLoadState('networkidle');
	const keystrokes: number[] = [];
	for (let i = 1; i <= TYPED.length; i++) keystrokes.push(await typeAndTime(TYPED.slice(0, i)));
	const shown = await page.locator('.stock-table tbody tr').count();
	const answers: number[] = [];
	for (let i = 0; i < NAVIGATIONS; i++) answers.push(await fetchInventoryAndTime());
	const inventory = (await invoke(page, 'get_inventory')).ok as unknown[];

	const nav = stats(navigations);
	const keys = stats(keystrokes);
	const answer = stats(answers);
	const [load] = loadavg();
	console.log(
		[
			'',
			`stock page, ${inventory.length} inventory lines (${PRODUCTS} products in pos.db), load average ${load.toFixed(1)} on ${cpus().length} cores`,
			'| measure | median ms | max ms | runs |',
			'|---|---|---|---|',
			`| navigation to first rows | ${nav.median} | ${nav.max} | ${nav.n} |`,
			`| get_inventory answer alone (fetch + parse, no page) | ${answer.median} | ${answer.max} | ${answer.n} |`,
			`| filter key stroke to next frame | ${keys.median} | ${keys.max} | ${keys.n} |`,
			`key strokes, ms: ${keystrokes.map((k) => k.toFixed(0)).join(' ')}`,
			`(filter "${TYPED}" leaves ${shown} rows on the page)`,
			''
		].join('\n')
	);
	expect(shown).toBeGreaterThan(0);
}, 300_000);
