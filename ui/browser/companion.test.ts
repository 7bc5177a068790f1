// The phone scanner in Chromium against the real core (loopback host) and the fake backend,
// whose companion session a test feeds with scans as the paired phone would post them: into
// the sale page's basket (at once while the pairing dialog is open), a focused search field and
// the stock count, never into a PIN.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { giveDeviceCredentials, invoke, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';
import { feedScans, scansTaken, setWebShop, webShopState } from './webshop';
import { STAFF, setShop } from './shop';

let till: Till;
let page: Page;
let backend: FakeBackend;

const SHOP = {
	device_token: 'device-token',
	categories: [{ id: 1, pid: 'cat-1', name: 'Kijelzővédők', parent_id: null }],
	products: [
		{ pid: 'p-fol', name: 'Üvegfólia iPhone 15', sku: 'FOL-1', price: 2490, category_id: 1, total_stock: 30, is_active: true },
		{ pid: 'p-tok', name: 'Szilikon tok Galaxy S24', sku: 'TOK-2', price: 3990, category_id: 1, total_stock: 12, is_active: true }
	],
	customers: [],
	staff: STAFF
};

beforeAll(async () => {
	backend = await startFakeBackend();
	await setShop(backend, SHOP);
	await setWebShop(backend, []);
	till = await startTill();
	page = till.page;
	await page.goto(till.address);
	await page.waitForURL(`${till.origin}/login`);
	await giveDeviceCredentials(page, backend.url);
	expect(await invoke(page, 'pull_catalog')).toHaveProperty('ok');
	// The staff list was asked for before the device token was there.
	await page.reload();
	await signInAs(STAFF[0].name, STAFF[0].pin);
});

afterAll(() => stopAll(till, backend));

// The page polls the phone's feed once a second: a scan takes a poll or two to arrive, longer
// when the machine is busy.
const SCAN_REACHES_THE_PAGE = { timeout: 10_000 };
const key = (digit: string) => page.locator('.key', { hasText: new RegExp(`^${digit}$`) });

async function signInAs(name: string, pin: string) {
	await page.getByRole('button', { name }).click();
	for (const digit of pin) await key(digit).click();
	await page.getByRole('button', { name: 'Belépés' }).click();
	await page.waitForURL(`${till.origin}/`);
}

const lines = () =>
	page.locator('.basket .line').evaluateAll((els) =>
		els.map((el) => `${el.querySelector('.line-name')?.textContent} × ${el.querySelector('.qty-n')?.textContent}`)
	);
/** The basket as the tab keeps it (it outlives the login page), one "name × quantity" a line. */
const keptBasket = () =>
	page.evaluate(() =>
		(JSON.parse(sessionStorage.getItem('pos-basket') ?? '{"items":[]}').items as { product_name: string; quantity: number }[]).map(
			(i) => `${i.product_name} × ${i.quantity}`
		)
	);
const dialog = () => page.getByRole('dialog', { name: 'Mobil Vonalkód-olvasó & Leltár' });

async function openPairing() {
	await page.locator('.more-btn').click();
	await page.getByRole('menuitem', { name: /Mobil szkenner/ }).click();
	await dialog().waitFor();
}

describe('phone scanner', () => {
	it('pairs from the header menu with the session the backend opened', async () => {
		await openPairing();
		await expect.poll(async () => (await webShopState(backend)).sessions.length).toBe(1);
		const { pairing_code, device_name } = (await webShopState(backend)).sessions[0];
		expect(device_name).toBe('Kassza 1');
		await expect.poll(() => dialog().locator('.code').innerText()).toBe(`${pairing_code.slice(0, 3)}·${pairing_code.slice(3)}`);
		await dialog().getByRole('button', { name: 'Kész' }).click();
		await dialog().waitFor({ state: 'detached' });
		expect(await page.locator('.more-btn .code-dot').getAttribute('title')).toBe(`Mobil szkenner kód aktív: ${pairing_code}`);
	});

	it('puts a scan into the basket when no field has the focus', async () => {
		await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
		await feedScans(backend, { barcode: ' fol-1 ', scan_type: 'barcode' });
		await expect.poll(lines, SCAN_REACHES_THE_PAGE).toEqual(['Üvegfólia iPhone 15 × 1']);
		await scansTaken(backend);
	});

	it('types a scan into the focused search field, whose Enter adds it', async () => {
		const search = page.getByPlaceholder('Keresés név, cikkszám vagy vonalkód szerint...');
		await search.click();
		const typed = search.evaluate(
			(el) =>
				new Promise<string>((done) =>
					el.addEventListener('input', () => done((el as HTMLInputElement).value), { once: true })
				)
		);
		await feedScans(backend, { barcode: 'TOK-2' });
		expect(await typed).toBe('TOK-2');
		await expect.poll(lines, SCAN_REACHES_THE_PAGE).toEqual(['Üvegfólia iPhone 15 × 1', 'Szilikon tok Galaxy S24 × 1']);
		// The pairing dialog tells where the last scan went.
		await openPairing();
		await expect.poll(() => dialog().getByTestId('last-scan').innerText(), SCAN_REACHES_THE_PAGE).toBe('Beillesztve a beviteli mezőbe: TOK-2');
		await dialog().getByRole('button', { name: 'Kész' }).click();
		expect((await webShopState(backend)).sessions).toHaveLength(1);
	});

	it('puts a scan made while the pairing dialog is open into the basket at once, and says which product', async () => {
		await openPairing();
		await feedScans(backend, { barcode: 'TOK-2', scan_type: 'barcode' });
		await expect.poll(lines, SCAN_REACHES_THE_PAGE).toEqual(['Üvegfólia iPhone 15 × 1', 'Szilikon tok Galaxy S24 × 2']);
		expect(await dialog().getByTestId('last-scan').innerText()).toBe('Szilikon tok Galaxy S24 (TOK-2)');
		expect(await dialog().isVisible()).toBe(true);
		await dialog().getByRole('button', { name: 'Kész' }).click();
		await dialog().waitFor({ state: 'detached' });
		// The basket as the tests after this one find it.
		await page.locator('.basket .line', { hasText: 'Szilikon tok' }).getByRole('button', { name: 'Kevesebb' }).click();
		await expect.poll(lines).toEqual(['Üvegfólia iPhone 15 × 1', 'Szilikon tok Galaxy S24 × 1']);
	});

	it('says in the pairing dialog that a code no product has was not found', async () => {
		await openPairing();
		await feedScans(backend, { barcode: 'NINCS-1', scan_type: 'barcode' });
		const last = dialog().locator('.last-scan');
		await expect.poll(() => last.innerText(), SCAN_REACHES_THE_PAGE).toBe('Nem található termék ezzel a kóddal: NINCS-1');
		expect(await lines()).toEqual(['Üvegfólia iPhone 15 × 1', 'Szilikon tok Galaxy S24 × 1']);
		await dialog().getByRole('button', { name: 'Kész' }).click();
		await dialog().waitFor({ state: 'detached' });
	});

	it('counts a scan into the running stock count', async () => {
		await page.locator('.main-nav').getByRole('button', { name: 'Készlet' }).click();
		await page.getByRole('tab', { name: 'Leltár' }).click();
		await page.getByRole('button', { name: 'Új leltár indítása' }).click();
		await page.getByRole('region', { name: 'Leltár szerkesztő' }).waitFor();
		await feedScans(backend, { barcode: 'FOL-1', scan_type: 'audit', counted_quantity: 3 });
		await expect.poll(() => page.locator('.message').innerText(), SCAN_REACHES_THE_PAGE).toBe('📱 Mobilról beolvasva: Üvegfólia iPhone 15 → 3 db');
		await expect
			.poll(() => till.sql(`SELECT counted_quantity FROM stock_audit_items WHERE counted_quantity IS NOT NULL;`))
			.toEqual(['3']);
	});

	it('never types a scan into the PIN of the login page: it goes on to the basket', async () => {
		await page.getByRole('button', { name: 'Kilépés' }).click();
		await page.waitForURL(`${till.origin}/login`);
		await page.getByRole('button', { name: STAFF[0].name }).click();
		await key('1').click();
		await key('2').click();
		await feedScans(backend, { barcode: 'tok-2' });
		await scansTaken(backend);
		// A scan goes to one place: once it is in the basket it was not typed into the PIN.
		await expect.poll(keptBasket, SCAN_REACHES_THE_PAGE).toEqual(['Üvegfólia iPhone 15 × 1', 'Szilikon tok Galaxy S24 × 2']);
		expect(await page.locator('.dot.filled').count()).toBe(2);
		for (const digit of '34') await key(digit).click();
		await page.getByRole('button', { name: 'Belépés' }).click();
		await page.waitForURL(`${till.origin}/`);
		await expect.poll(lines, SCAN_REACHES_THE_PAGE).toEqual(['Üvegfólia iPhone 15 × 1', 'Szilikon tok Galaxy S24 × 2']);
	});

	it('skips a focused PIN field of the settings page', async () => {
		await page.locator('.more-btn').click();
		await page.getByRole('menuitem', { name: 'Beállítások' }).click();
		const pin = page.getByLabel('Új PIN (4-8 számjegy)');
		await pin.click();
		expect(await pin.evaluate((el) => el === document.activeElement)).toBe(true);
		await feedScans(backend, { barcode: 'FOL-1' });
		await scansTaken(backend);
		await expect.poll(keptBasket, SCAN_REACHES_THE_PAGE).toEqual(['Üvegfólia iPhone 15 × 2', 'Szilikon tok Galaxy S24 × 2']);
		expect(await pin.inputValue()).toBe('');
		await page.locator('.main-nav').getByRole('button', { name: 'POS' }).click();
		await expect.poll(lines, SCAN_REACHES_THE_PAGE).toEqual(['Üvegfólia iPhone 15 × 2', 'Szilikon tok Galaxy S24 × 2']);
	});

	it('replaces a session the backend has lost with a new one and a new code', async () => {
		const old = (await webShopState(backend)).sessions[0].pairing_code;
		expect((await fetch(`${backend.url}/__fake/companion/forget`, { method: 'POST', body: '{}' })).ok).toBe(true);
		await expect.poll(async () => (await webShopState(backend)).sessions.length).toBe(1);
		const fresh = (await webShopState(backend)).sessions[0].pairing_code;
		expect(fresh).not.toBe(old);
		await expect.poll(() => page.locator('.more-btn .code-dot').getAttribute('title')).toBe(`Mobil szkenner kód aktív: ${fresh}`);
		await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
		await feedScans(backend, { barcode: 'FOL-1' });
		await expect.poll(lines).toEqual(['Üvegfólia iPhone 15 × 3', 'Szilikon tok Galaxy S24 × 2']);
	});
});
