// The web orders page in Chromium against the real core (loopback host) and the fake
// backend's web shop, with no cashier signed in: the page runs on the device token. A store
// pickup is packed and handed over; a Foxpost parcel needs the phone number the backend asks
// for (asked in the page's own dialog, which refuses what is no phone number), and its label
// is saved under the till's HOME and handed to the (stand-in) opener. A customer's name of 500
// characters keeps the table inside its box, and a backend slow to answer is shown as awaited.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import type { Dialog, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { giveDeviceCredentials, header, keepScreenshot, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';
import { setWebShop, webShopState } from './webshop';
import { pdfCodes } from './pdfReader';
import { itOnEachScreen } from './screen';

let till: Till;
let page: Page;
let backend: FakeBackend;

const ORDERS = [
	{ pid: 'wo-1', order_number: 'WEB-1001', customer_name: 'Kiss Anna', total: '12990', shipping_provider: 'pickup', status: 'pending', created_at: '2025-03-14T09:30:00Z' },
	{ pid: 'wo-2', order_number: 'WEB-1002', customer_name: 'Nagy Béla', customer_phone: null, total: 8490, shipping_provider: 'foxpost', status: 'confirmed', foxpost_barcode: null, created_at: '2025-03-15T10:00:00Z' },
	{ pid: 'wo-3', order_number: 'WEB-1003', customer_name: 'Tóth Csilla', customer_phone: '', total: 4990, shipping_provider: 'foxpost', status: 'confirmed', created_at: '2025-03-16T11:00:00Z' },
	{ pid: 'wo-4', order_number: 'WEB-1004', total: 2990, shipping_provider: 'gls', status: 'shipped', foxpost_barcode: 'CLFOX9999999', created_at: '2025-03-17T12:00:00Z' },
	// Words and one unbroken run: both must give way to the columns beside them.
	{ pid: 'wo-5', order_number: 'WEB-1005', customer_name: `${'Kovácsné Szentgyörgyi '.repeat(12)}${'Á'.repeat(236)}`, total: 1234567, shipping_provider: 'foxpost', status: 'processing', created_at: '2025-03-18T13:00:00Z' }
];
const LONG_NAME = ORDERS[4].customer_name!;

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

afterAll(() => stopAll(till, backend));

const row = (pid: string) => page.locator(`tr[data-pid="${pid}"]`);
const flash = () => page.locator('.ui-flash[role="status"]');
const orderOf = async (pid: string) => (await webShopState(backend)).orders.find((o) => o.pid === pid)!;
const phoneDialog = () => page.getByRole('dialog', { name: 'Címzett telefonszáma' });
const bodiedParcels = async (pid: string) =>
	(await backend.requests()).filter((r) => r.method === 'POST' && r.path === `/api/orders/${pid}/foxpost/parcel` && r.body !== '');

/** What of the table, its cells and its controls lies outside the box that holds it. */
function outsideTheBox() {
	return page.evaluate(() => {
		const box = document.querySelector('.table-wrap')!.getBoundingClientRect();
		const out: string[] = [];
		const table = document.querySelector('.table-wrap table')!;
		if (table.scrollWidth > table.parentElement!.clientWidth) out.push(`table ${table.scrollWidth} > ${table.parentElement!.clientWidth}`);
		for (const el of document.querySelectorAll<HTMLElement>('.table-wrap th, .table-wrap td, .table-wrap button, .table-wrap select')) {
			const r = el.getBoundingClientRect();
			if (r.left < box.left - 0.5 || r.right > box.right + 0.5) out.push(`${el.tagName} "${el.innerText.slice(0, 20)}" ${r.left}..${r.right}`);
		}
		return { out, box: [box.left, box.right] };
	});
}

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
		await expect.poll(() => page.locator('tbody tr').count()).toBe(5);
	});

	it('asks before "Lemondva", "Mégse" focused: Enter keeps the order, "Lemondás" cancels it', async () => {
		const question = page.getByRole('alertdialog');
		await row('wo-3').locator('select').selectOption('cancelled');
		await expect.poll(() => question.innerText()).toContain('Biztosan lemondod a(z) WEB-1003 rendelést?');
		await expect.poll(() => page.evaluate(() => document.activeElement?.textContent?.trim())).toBe('Mégse');
		await page.keyboard.press('Enter');
		await question.waitFor({ state: 'detached' });
		await expect.poll(() => row('wo-3').locator('select').inputValue()).toBe('confirmed');
		expect((await orderOf('wo-3')).status).toBe('confirmed');

		await row('wo-1').locator('select').selectOption('cancelled');
		await question.getByRole('button', { name: 'Lemondás' }).click();
		await expect.poll(() => flash().innerText()).toBe('Állapot frissítve');
		expect((await orderOf('wo-1')).status).toBe('cancelled');
	});

	itOnEachScreen('keeps every column and button of the table inside its box at $width×$height with a 500-character name', () => page, async ({ width, height }) => {
		const name = row('wo-5').locator('.customer');
		expect(LONG_NAME).toHaveLength(500);
		expect(await name.getAttribute('title')).toBe(LONG_NAME);
		await expect.poll(outsideTheBox).toMatchObject({ out: [] });
		// The name is cut to two lines, not grown into a column of text.
		const lineHeight = await name.evaluate((e) => parseFloat(getComputedStyle(e).lineHeight));
		expect((await name.boundingBox())!.height).toBeLessThanOrEqual(2 * lineHeight + 1);
		// A press in the row leaves the order numbers where they were.
		await row('wo-5').locator('select').focus();
		await row('wo-5').getByRole('button', { name: 'Csomag + címke' }).focus();
		expect(await page.locator('.table-wrap').evaluate((e) => e.scrollLeft)).toBe(0);
		expect(await page.getByText('Dátum', { exact: true }).isVisible()).toBe(true);
		await keepScreenshot(page, `web-orders-${width}x${height}.png`);
	});

	it('shows that it waits for a backend that does not answer, and stops once it has', async () => {
		await backend.script({
			routes: [{ method: 'PATCH', path: '/api/orders/wo-5/status', answers: [{ wait_for_release: true, json: { ...ORDERS[4], status: 'shipped' } }] }]
		});
		await row('wo-5').locator('select').selectOption('shipped');
		const waiting = page.getByRole('status').filter({ hasText: 'Várakozás a szerverre...' });
		await waiting.waitFor();
		expect(await row('wo-5').getAttribute('aria-busy')).toBe('true');
		expect(await row('wo-5').locator('.ui-spinner').count()).toBe(1);
		expect(await row('wo-5').locator('select').isDisabled()).toBe(true);
		expect(await waiting.locator('.ui-spinner').evaluate((e) => getComputedStyle(e).animationName)).toMatch(/ui-spin$/);
		expect((await fetch(`${backend.url}/__fake/release`, { method: 'POST' })).status).toBe(204);
		await waiting.waitFor({ state: 'detached' });
		expect(await row('wo-5').locator('select').inputValue()).toBe('shipped');
		expect(await row('wo-5').getAttribute('aria-busy')).toBeNull();
	});

	it('asks for the phone number the backend wants in its own dialog, creates the parcel and opens its saved label', async () => {
		const browserDialogs: string[] = [];
		const onBrowserDialog = (d: Dialog) => {
			browserDialogs.push(d.type());
			void d.dismiss();
		};
		page.on('dialog', onBrowserDialog);
		expect(await row('wo-2').innerText()).toContain('Nincs címke');
		await row('wo-2').getByRole('button', { name: 'Csomag + címke' }).click();
		await phoneDialog().waitFor();
		expect(await phoneDialog().locator('.question').innerText()).toBe(
			'A rendeléshez (WEB-1002) Foxpost csomagfeladáshoz telefonszám szükséges (+36...):\nKérjük, adja meg:'
		);
		const field = phoneDialog().getByLabel('Telefonszám');
		expect(await field.inputValue()).toBe('');
		await field.fill(' +36 70 123 4567 ');
		await phoneDialog().getByRole('button', { name: 'Rendben' }).click();
		await expect.poll(() => flash().innerText().catch(() => '')).toBe('Foxpost címke megnyitva');
		page.off('dialog', onBrowserDialog);
		expect(browserDialogs).toEqual([]);
		expect(await phoneDialog().count()).toBe(0);
		const saved = join(till.home, 'Downloads', 'foxpost-WEB-1002.pdf');
		// The stand-in's label: a PDF whose bars read back the parcel's code.
		expect(pdfCodes(saved)).toEqual(['CLFOX0000001']);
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

	it('refuses a phone "abc" in its dialog, sends nothing, and shows the backend’s refusal by its message when cancelled', async () => {
		await row('wo-3').getByRole('button', { name: 'Csomag + címke' }).click();
		const field = phoneDialog().getByLabel('Telefonszám');
		for (const typed of ['abc', '   ']) {
			await field.fill(typed);
			await phoneDialog().getByRole('button', { name: 'Rendben' }).click();
			await expect.poll(() => phoneDialog().getByRole('alert').innerText()).toBe(
				typed === 'abc'
					? 'Érvénytelen telefonszám. Magyar (pl. +36 30 123 4567 vagy 06 30 123 4567) vagy nemzetközi (+ és országkód) számot adjon meg.'
					: 'Kérjük, adja meg a telefonszámot!'
			);
			expect(await field.getAttribute('aria-invalid')).toBe('true');
		}
		expect(await bodiedParcels('wo-3')).toEqual([]);
		await phoneDialog().getByRole('button', { name: 'Mégse' }).click();
		const alert = page.getByRole('alertdialog');
		await expect.poll(() => alert.innerText().catch(() => '')).toContain(
			'Foxpost címke hiba: Foxpost csomag létrehozása sikertelen: A címzett telefonszáma hiányzik (recipient phone required)'
		);
		expect(await alert.innerText()).not.toMatch(/[{}"]/);
		await alert.getByRole('button', { name: 'Rendben' }).click();
		expect(await row('wo-3').innerText()).toContain('Nincs címke');
		expect(await row('wo-3').getByRole('button', { name: 'Csomag + címke' }).isEnabled()).toBe(true);
		expect((await orderOf('wo-3')).foxpost_barcode).toBeUndefined();
		expect(await bodiedParcels('wo-3')).toEqual([]);
		expect(existsSync(join(till.home, 'Downloads', 'foxpost-WEB-1003.pdf'))).toBe(false);
	});
});
