// The stock page's browser files: a till of their own, signed in, pointed at a fake backend of
// their own that answers `routes`, seeded with `seed`, on /stock with its list shown.
import type { Page } from 'playwright-core';
import { invoke, signIn, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';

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

export interface StockPageRig {
	till: Till;
	backend: FakeBackend;
}

export async function openStockPage(seed: string, routes: object[] = []): Promise<StockPageRig> {
	const backend = await startFakeBackend();
	if (routes.length > 0) await backend.script({ routes });
	const till = await startTill();
	await signIn(till);
	await invoke(till.page, 'save_setting', { key: 'api_url', value: backend.url });
	till.sql(seed);
	await till.page.goto(`${till.origin}/stock`);
	await till.page.locator('table').first().waitFor();
	return { till, backend };
}

export async function closeStockPage(rig: Partial<StockPageRig>): Promise<void> {
	await stopAll(rig.till, rig.backend);
}

/** The page's message line, and one of its tabs. */
export const stockMessage = (page: Page) => page.locator('.message');
export const stockTab = (page: Page, name: string) => page.getByRole('tab', { name });
