// The stock page's browser files: a till of their own, signed in, pointed at a fake backend of
// their own that answers `routes`, seeded with `seed`, on /stock with its list shown.
import { afterAll, beforeAll, expect } from 'vitest';
import { saveSettings, signIn, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';

/** A backend for the intake: it knows the cable CAB-1 (10 of it there), takes stock updates
 *  and creates "Új tok". Every other product listing, the background catalog pull's included,
 *  fails: it holds no whole catalog to replace the local one with. */
export const INTAKE_ROUTES: object[] = [
	...['cab-1', 'CAB-1'].map((code) => ({
		method: 'GET',
		path: `/api/products?search=${code}&limit=5`,
		answer: { json: [{ pid: 'srv-cab', sku: 'CAB-1', name: 'Kábel', total_stock: 10 }] }
	})),
	{ method: 'GET', path: '/api/products', answer: { status: 500, body: 'no catalog here' } },
	{ method: 'POST', path: '/api/products/quick-update', answer: { json: { ok: true } } },
	{ method: 'POST', path: '/api/products', answer: { json: { pid: 'srv-new', id: 501, name: 'Új tok' } } }
];

// The file's till and backend, there once useStockPage's hook has opened the page.
export let till: Till;
export let backend: FakeBackend;

/** Opens the page before the file's tests and stops its till and backend after them. */
export function useStockPage(seed: string, routes: object[] = []) {
	beforeAll(async () => {
		backend = await startFakeBackend();
		if (routes.length > 0) await backend.script({ routes });
		till = await startTill();
		await signIn(till);
		await saveSettings(till.page, [['api_url', backend.url]]);
		till.sql(seed);
		await till.page.goto(`${till.origin}/stock`);
		await till.page.locator('table').first().waitFor();
	});
	afterAll(() => stopAll(till, backend));
}

/** The page's message line, and one of its tabs. */
export const message = () => till.page.locator('.message');
export const tab = (name: string) => till.page.getByRole('tab', { name });

/** A new audit opened from the "Leltár" tab, its scanner field focused for the first scan;
 *  answers its editor. */
export async function startAudit() {
	const { page } = till;
	await tab('Leltár').click();
	await page.getByRole('button', { name: 'Új leltár indítása' }).click();
	const editor = page.getByRole('region', { name: 'Leltár szerkesztő' });
	await editor.waitFor();
	const scanner = page.getByPlaceholder('Vonalkód beolvasása szkennerrel vagy beírás...');
	await expect.poll(() => scanner.evaluate((el) => el === document.activeElement)).toBe(true);
	return editor;
}
