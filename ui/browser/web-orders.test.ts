// The web orders page in Chromium against the real core (loopback host) and the fake
// backend's web shop, with no cashier signed in: the page runs on the device token. A store
// pickup is packed and handed over; a Foxpost parcel needs the phone number the backend asks
// for, and its label is saved under the till's HOME and handed to the (stand-in) opener.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { giveDeviceCredentials, header, startFakeBackend, startTill, type FakeBackend, type Till } from './till';
import { setWebShop, webShopState } from './webshop';

let till: Till;
let page: Page;
let backend: FakeBackend;

const ORDERS = [
	{ pid: 'wo-1', order_number: 'WEB-1001', customer_name: 'Kiss Anna', total: '12990', shipping_provider: 'pickup', status: 'pending', created_at: '2025-03-14T09:30:00Z' },
	{ pid: 'wo-2', order_number: 'WEB-1002', customer_name: 'Nagy Béla', customer_phone: null, total: 8490, shipping_provider: 'foxpost', status: 'confirmed', foxpost_barcode: null, created_at: '2025-03-15T10:00:00Z' },
	{ pid: 'wo-3', order_number: 'WEB-1003', customer_name: 'Tóth Csilla', customer_phone: '', total: 4990, shipping_provider: 'foxpost', status: 'confirmed', created_at: '2025-03-16T11:00:00Z' },
	{ pid: 'wo-4', order_number: 'WEB-1004', total: 2990, shipping_provider: 'gls', status: 'shipped', foxpost_barcode: 'CLFOX9999999', created_at: '2025-03-17T12:00:00Z' }
];

beforeAll(async () => {
	backend = await startFakeBackend();
	await setWebShop(backend, ORDERS);
	till = await startTill();
	page = till.page;
	await page.goto(till.address);
	await page.waitForURL(`${till.origin}/login`);
	// A till with its device credentials and no cashier signed in.
	await giveDeviceCredentials(page, backend.url);
	await page.goto(`${till.origin}/web-orders`);
	await page.locator('tr[data-pid="wo-1"]').waitFor();
});

afterAll(async () => {
	await till?.stop();
	await backend?.stop();
});

const row = (pid: string) => page.locator(`tr[data-pid="${pid}"]`);
const flash = () => page.locator('.ui-flash[role="status"]');
const orderOf = async (pid: string) => (await webShopState(backend)).orders.find((o) => o.pid === pid)!;

describe('web orders page', () => {
	it('opens without a signed-in cashier and lists the orders on the device token', async () => {
		expect(page.url()).toBe(`${till.origin}/web-orders`);
		expect(await page.locator('.main-nav').count()).toBe(0);
		expect(await row('wo-1').innerText()).toMatch(/WEB-1001\s+Kiss Anna\s+12\s990\sFt\s+🏪 Bolti átvétel \(Budapest\)/);
		expect(await row('wo-4').innerText()).toMatch(/🚚 GLS Házhoz[\s\S]*Címke kész\s+Címke\s+2025\. 03\. 17\./);
		const list = (await backend.requests()).find((r) => r.method === 'GET' && r.path === '/api/orders')!;
		expect(list.target).toBe('/api/orders?limit=100');
		expect(header(list, 'Authorization')).toBe('Bearer device-token');
	});

	it('marks a store pickup packed, then handed over to the customer', async () => {
		await row('wo-1').getByRole('button', { name: '📦 Összekészítve' }).click();
		await row('wo-1').getByRole('button', { name: '✓ Átadva a vevőnek' }).waitFor();
		expect(await flash().innerText()).toBe('Állapot frissítve');
		expect(await row('wo-1').locator('select').inputValue()).toBe('processing');
		await row('wo-1').getByRole('button', { name: '✓ Átadva a vevőnek' }).click();
		await row('wo-1').getByText('Átvéve ✓').waitFor();
		expect((await orderOf('wo-1')).status).toBe('delivered');
		// The message goes after three seconds.
		await flash().waitFor({ state: 'detached', timeout: 5000 });
	});

	it('filters by state', async () => {
		await page.getByLabel('Állapot szűrő').selectOption('delivered');
		await expect.poll(() => page.locator('tbody tr').count()).toBe(1);
		expect(await row('wo-1').count()).toBe(1);
		const last = (await backend.requests()).filter((r) => r.path === '/api/orders').at(-1)!;
		expect(last.target).toBe('/api/orders?limit=100&status=delivered');
		await page.getByLabel('Állapot szűrő').selectOption('');
		await expect.poll(() => page.locator('tbody tr').count()).toBe(4);
	});

	it('asks for the phone number the backend wants, creates the parcel and opens its saved label', async () => {
		const asked: { type: string; message: string; value: string }[] = [];
		page.once('dialog', (d) => {
			asked.push({ type: d.type(), message: d.message(), value: d.defaultValue() });
			void d.accept(' +36 70 123 4567 ');
		});
		expect(await row('wo-2').innerText()).toContain('Nincs címke');
		await row('wo-2').getByRole('button', { name: 'Csomag + címke' }).click();
		await expect.poll(() => flash().innerText().catch(() => '')).toBe('Foxpost címke megnyitva');
		expect(asked).toEqual([
			{
				type: 'prompt',
				message: 'A rendeléshez (WEB-1002) Foxpost csomagfeladáshoz telefonszám szükséges (+36...):\nKérjük, adja meg:',
				value: ''
			}
		]);
		const saved = join(till.home, 'Downloads', 'foxpost-WEB-1002.pdf');
		expect(readFileSync(saved, 'latin1')).toMatch(/^%PDF-1\.4\n% Foxpost label CLFOX0000001\n/);
		await expect.poll(() => till.opened()).toEqual([saved]);
		// The list came again and shows the label as ready.
		await row('wo-2').getByText('Címke kész').waitFor();
		const order = await orderOf('wo-2');
		expect(order).toMatchObject({ foxpost_barcode: 'CLFOX0000001', recipient_phone: '+36 70 123 4567' });

		const parcels = (await backend.requests()).filter((r) => r.path === '/api/orders/wo-2/foxpost/parcel' && r.method === 'POST');
		// The core's call without a body, refused for the phone number; then the page's own.
		expect(parcels.map((r) => r.body)).toEqual(['', '{"recipient_phone":"+36 70 123 4567"}']);
		expect(parcels.map((r) => header(r, 'Authorization'))).toEqual(['Bearer device-token', 'Bearer device-token']);
		expect(header(parcels[1], 'Content-Type')).toBe('application/json');
	});

	it('fetches only the label once the parcel exists', async () => {
		const before = (await backend.requests()).length;
		await row('wo-2').getByRole('button', { name: 'Címke', exact: true }).click();
		await expect.poll(() => till.opened().length).toBe(2);
		const since = (await backend.requests()).slice(before);
		expect(since.filter((r) => r.path.endsWith('/foxpost/parcel'))).toEqual([]);
		expect(since.filter((r) => r.path === '/api/orders/wo-2/foxpost/label')).toHaveLength(1);
	});

	it('shows the refusal when the phone number is not given, and leaves the order as it was', async () => {
		page.once('dialog', (d) => void d.dismiss());
		await row('wo-3').getByRole('button', { name: 'Csomag + címke' }).click();
		const alert = page.getByRole('alertdialog');
		await expect.poll(() => alert.innerText().catch(() => '')).toContain(
			'Foxpost címke hiba: Foxpost csomag létrehozása sikertelen: {"error":"A címzett telefonszáma hiányzik (recipient phone required)"}'
		);
		await alert.getByRole('button', { name: 'Rendben' }).click();
		expect(await row('wo-3').innerText()).toContain('Nincs címke');
		expect(await row('wo-3').getByRole('button', { name: 'Csomag + címke' }).isEnabled()).toBe(true);
		expect((await orderOf('wo-3')).foxpost_barcode).toBeUndefined();
		expect(existsSync(join(till.home, 'Downloads', 'foxpost-WEB-1003.pdf'))).toBe(false);
	});
});
