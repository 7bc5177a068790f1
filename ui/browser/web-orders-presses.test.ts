// One press, one request on the web orders page at 1024×768: a double click, and two clicks at
// one spot while the first is still handled, on a row's button send what one press sends, and
// no other row's button comes under the pointer meanwhile (a Foxpost order without a label sits
// right above one whose label is ready).
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { giveDeviceCredentials, settled, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';
import { PRESSES } from './presses';
import { setWebShop, webShopState } from './webshop';

let till: Till;
let page: Page;
let backend: FakeBackend;

const ORDERS = [
	{ pid: 'wo-bare', order_number: 'WEB-2001', customer_name: 'Kiss Anna', customer_phone: '+36 30 111 2222', total: 8490, shipping_provider: 'foxpost', status: 'confirmed', created_at: '2025-03-15T10:00:00Z' },
	{ pid: 'wo-ready', order_number: 'WEB-2002', customer_name: 'Nagy Béla', total: 4990, shipping_provider: 'foxpost', status: 'processing', foxpost_barcode: 'CLFOX0000077', created_at: '2025-03-16T11:00:00Z' },
	{ pid: 'wo-pick', order_number: 'WEB-2003', customer_name: 'Tóth Csilla', total: 12990, shipping_provider: 'pickup', status: 'pending', created_at: '2025-03-17T12:00:00Z' }
];

beforeAll(async () => {
	backend = await startFakeBackend();
	till = await startTill();
	page = till.page;
	await page.setViewportSize({ width: 1024, height: 768 });
	await page.goto(till.address);
	await page.waitForURL(`${till.origin}/login`);
	await giveDeviceCredentials(page, backend.url);
});

afterAll(() => stopAll(till, backend));

beforeEach(async () => {
	await setWebShop(backend, ORDERS);
	await backend.clearRequests();
	await page.goto(`${till.origin}/web-orders`);
	await page.locator('tr[data-pid="wo-pick"]').waitFor();
});

const row = (pid: string) => page.locator(`tr[data-pid="${pid}"]`);
/** What the page asked of the backend about single orders. */
const acted = async () =>
	(await backend.requests()).filter((r) => r.path.startsWith('/api/orders/')).map((r) => `${r.method} ${r.path}`);

interface PressCase {
	name: string;
	pid: string;
	button: string;
	/** The command the press sends first. */
	first: string;
	/** What one press asks of the backend. */
	requests: string[];
	/** A label saved and opened. */
	opens: boolean;
	/** The row as the press leaves it. */
	after: string;
}

const CASES: PressCase[] = [
	{
		name: '"Címke" fetches that label once and registers no parcel for the order above',
		pid: 'wo-ready',
		button: 'Címke',
		first: 'foxpost_download_label',
		requests: ['GET /api/orders/wo-ready/foxpost/label'],
		opens: true,
		after: 'Címke kész'
	},
	{
		name: '"Csomag + címke" registers one parcel and fetches its label once',
		pid: 'wo-bare',
		button: 'Csomag + címke',
		first: 'foxpost_create_parcel',
		requests: ['POST /api/orders/wo-bare/foxpost/parcel', 'GET /api/orders/wo-bare/foxpost/label'],
		opens: true,
		after: 'Címke kész'
	},
	{
		name: '"📦 Összekészítve" packs the order and does not hand it over',
		pid: 'wo-pick',
		button: '📦 Összekészítve',
		first: 'update_web_order_status',
		requests: ['PATCH /api/orders/wo-pick/status'],
		opens: false,
		after: '✓ Átadva a vevőnek'
	}
];

describe.each(PRESSES)('web orders at 1024×768, %s', (_name, press) => {
	it.each(CASES)('on $name', async (c) => {
		const opened = till.opened().length;
		await press(page, row(c.pid).getByRole('button', { name: c.button, exact: true }), { cmd: c.first });
		await row(c.pid).getByText(c.after, { exact: true }).waitFor();
		if (c.opens) await expect.poll(() => till.opened().length).toBeGreaterThan(opened);
		await settled(page);
		expect(await acted()).toEqual(c.requests);
		expect(till.opened()).toHaveLength(opened + (c.opens ? 1 : 0));
		const orders = (await webShopState(backend)).orders;
		const status = (pid: string) => orders.find((o) => o.pid === pid)!.status;
		expect([status('wo-bare'), status('wo-ready'), status('wo-pick')]).toEqual(['confirmed', 'processing', c.pid === 'wo-pick' ? 'processing' : 'pending']);
		if (c.pid !== 'wo-bare') expect(orders.find((o) => o.pid === 'wo-bare')!.foxpost_barcode ?? null).toBeNull();
	});
});
