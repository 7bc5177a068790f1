// Every page read by axe-core in Chromium on a till screen, with the data that brings out its
// pills, figures and lists: a serious or critical violation fails, and so does a page without
// a heading or a table column without a name. A file of its own for each screen (axe-*.test.ts),
// so that the two readings run side by side.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openShift, pointAtBackend, settled, signIn, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';
import { catalogSeed } from './backend';
import { setWebShop } from './webshop';
import { payByCard, scan, toCheckout } from './salePage';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The checkout last: it needs the basket the sale page fills; the finished sale pays it.
const FINISHED_SALE = '/checkout, the sale paid';
const REFUSED_CODE = '/labels?sku=TOK-%C3%89';
const ROUTES = [
	'/',
	'/register',
	'/reports',
	'/stock',
	'/labels?sku=TOK-1',
	// An empty queue, and a code the bars cannot carry.
	'/labels',
	REFUSED_CODE,
	'/customers',
	'/refunds',
	'/repairs',
	'/warranty',
	'/web-orders',
	'/restaurant',
	'/ticketing',
	'/settings',
	'/checkout',
	FINISHED_SALE
];
// What each of these pages must show for the reading to cover it (the parts that read too
// faint before).
const SHOWN: Record<string, string> = {
	'/register': '.figure.strong small',
	'/stock': '.low-pill',
	'/labels?sku=TOK-1': '.stock',
	'/labels': '.frame .none',
	[REFUSED_CODE]: '[data-testid=barcode-refusal]',
	'/web-orders': '.pill',
	'/settings': '.save-bar'
};
// Below serious, yet what the pages must not lack.
const ALSO_FAILING = new Set(['page-has-heading-one', 'empty-table-header']);

let till: Till;
let backend: FakeBackend;
let page: Page;

async function startAxeTill() {
	backend = await startFakeBackend();
	await setWebShop(backend, [
		{ pid: 'wo-1', order_number: 'WEB-1001', customer_name: 'Kiss Anna', total: 12990, shipping_provider: 'pickup', status: 'pending', created_at: '2025-03-14T09:30:00Z' },
		{ pid: 'wo-2', order_number: 'WEB-1002', customer_name: 'Nagy Béla', total: 8490, shipping_provider: 'foxpost', status: 'confirmed', created_at: '2025-03-15T10:00:00Z' },
		{ pid: 'wo-3', order_number: 'WEB-1003', customer_name: 'Tóth Csilla', total: 4990, shipping_provider: 'gls', status: 'shipped', created_at: '2025-03-16T11:00:00Z' }
	]);
	till = await startTill();
	page = till.page;
	await signIn(till);
	await pointAtBackend(page, backend.url);
	// Plenty, low and none in stock.
	till.sql(
		catalogSeed(
			[
				{ id: 1, pid: 'p-1', name: 'Szilikon tok Galaxy A1', slug: 'tok-1', sku: 'TOK-1', price: 2990, barcode: '5999000000011', variants: [{ id: 1, pid: 'v-1', sku: 'TOK-1', name: 'Fekete', price: 2990, stock: 30 }] },
				{ id: 2, pid: 'p-2', name: 'Üvegfólia iPhone 15', slug: 'folia-2', sku: 'FOL-2', price: 2540, barcode: '5999000000028', variants: [{ id: 2, pid: 'v-2', sku: 'FOL-2', name: 'iPhone 15', price: 2540, stock: 2 }] },
				{ id: 3, pid: 'p-3', name: 'USB-C kábel', slug: 'kabel-3', sku: 'CAB-3', price: 990, barcode: '5999000000035', variants: [{ id: 3, pid: 'v-3', sku: 'CAB-3', name: 'Fehér', price: 990, stock: 0 }] },
				{ id: 4, pid: 'p-4', name: 'Bőr tok', slug: 'tok-4', sku: 'TOK-É', price: 4990, variants: [{ id: 4, pid: 'v-4', sku: 'TOK-É', name: 'Barna', price: 4990, stock: 5 }] }
			],
			['cat-1', 'tokok']
		)
	);
	await openShift(page, 20000);
}

interface Found {
	rule: string;
	impact: string | null;
	help: string;
	targets: string[];
}

async function violations(): Promise<Found[]> {
	// Evaluated, not added as a script tag: the pages' content policy refuses inline scripts.
	if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(AXE_SOURCE);
	return page.evaluate(async () => {
		const axe = (window as unknown as { axe: { run(ctx: Document, o: object): Promise<{ violations: any[] }> } }).axe;
		const { violations } = await axe.run(document, { resultTypes: ['violations'] });
		return violations.map((v) => ({
			rule: v.id,
			impact: v.impact ?? null,
			help: v.help,
			targets: v.nodes.map((n: { target: string[]; any: { message: string }[] }) => `${n.target.join(' ')} ${n.any[0]?.message ?? ''}`.trim())
		}));
	});
}

/** The page as the cashier finds it: its loads answered and drawn. */
async function open(route: string) {
	if (route === FINISHED_SALE) {
		await open('/checkout');
		await (await payByCard(page)).locator('h1').waitFor();
		await settled(page);
	} else if (route === '/checkout') {
		await page.goto(`${till.origin}/`);
		await page.locator('.search').waitFor();
		if ((await page.locator('.basket .line').count()) === 0) {
			await scan(page, 'TOK-1');
			await expect.poll(() => page.locator('.basket .line').count()).toBe(1);
		}
		await toCheckout(till);
	} else {
		await page.goto(`${till.origin}${route}`);
	}
	await page.waitForLoadState('networkidle');
	await page.locator('h1').first().waitFor({ timeout: 5_000 }).catch(() => {});
	if (SHOWN[route]) await page.locator(SHOWN[route]).first().waitFor({ timeout: 10_000 });
}

/** Every page read on `screen`, with a till of the file's own. */
export function describeAxeAt(screen: { width: number; height: number }): void {
	beforeAll(startAxeTill);
	afterAll(() => stopAll(till, backend));

	describe(`at ${screen.width}×${screen.height}`, () => {
		beforeAll(async () => {
			await page.setViewportSize(screen);
		});

		it.each(ROUTES)('%s has no serious violation', { timeout: 60_000 }, async (route) => {
			await open(route);
			const found = (await violations()).filter((v) => v.impact === 'serious' || v.impact === 'critical' || ALSO_FAILING.has(v.rule));
			expect(found, `${route}: ${JSON.stringify(found, null, 1)}`).toEqual([]);
		});
	});
}
