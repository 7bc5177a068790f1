// Sign-in, customers, refunds, web-shop returns, settings and the sync indicator in a
// browser, against the real core and the fake backend.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { header, invoke, openShift, pagesStorage, saveSettings, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';
import { catalogSeed } from './backend';
import { setShop } from './shop';

let till: Till;
let backend: FakeBackend;

const STAFF = [
	{ pid: 'u-anna-0001', name: 'Kiss Anna', role: 'staff', pin: '1234' },
	{ pid: 'u-bela-0002', name: 'Nagy Béla', role: 'manager', pin: '5678' }
];

const text = (s: string) => s.replace(/\s+/g, ' ').trim();
const setting = async (page: Page, key: string) => (await invoke(page, 'get_setting', { key })).ok;

/** Done typing: the on-screen keyboard that a text field opens would cover the buttons. */
const closeKeyboard = (page: Page) => page.keyboard.press('Escape');

async function press(page: Page, digits: string) {
	for (const d of digits) await page.locator('.pad').getByRole('button', { name: d, exact: true }).click();
}

/** Through the login page: the staff list, the member, the PIN pad. */
async function signIn(page: Page, name: string, pin: string) {
	await page.goto(`${till.origin}/login`);
	await page.getByRole('button', { name: new RegExp(name) }).click();
	await press(page, pin);
	await page.getByRole('button', { name: 'Belépés', exact: true }).click();
	await page.waitForURL(`${till.origin}/`);
}

beforeAll(async () => {
	backend = await startFakeBackend();
	await setShop(backend, { device_token: 'dev', staff: STAFF, categories: [], products: [], customers: [] });
	// The outbox stays put until the indicator's test lets it through (the background task
	// pushes every 30 s).
	await backend.script({ routes: [{ method: 'POST', prefix: '/api/sync/', answer: { status: 503, json: { error: 'down' } } }] });
	till = await startTill();
	const { page } = till;
	page.on('console', (m) => {
		if (m.type() === 'error' && !m.text().includes('fonts.googleapis')) console.log(`[page] ${m.text()}`);
	});
	await page.goto(till.address);
	await page.waitForURL(`${till.origin}/login`);
	const farFuture = String(Math.floor(Date.now() / 1000) + 10 * 365 * 86400);
	await saveSettings(page, [
		['api_url', backend.url],
		['pos_api_url', backend.url],
		['pos_token', 'dev'],
		['pos_token_expires', farFuture]
	]);
});

afterAll(() => stopAll(till, backend));

describe('sign-in', () => {
	it('signs in from the staff list with a PIN, and out again', async () => {
		const { page } = till;
		await page.goto(`${till.origin}/login`);
		await page.getByText('Válassza ki a dolgozót').waitFor();
		expect(text(await page.locator('.staff').innerText())).toBe('K Kiss Anna Munkatárs N Nagy Béla Menedzser');

		// A refused PIN: the core's text, an empty PIN, still on the login page, nothing stored.
		await page.getByRole('button', { name: /Kiss Anna/ }).click();
		await press(page, '9999');
		await page.getByRole('button', { name: 'Belépés', exact: true }).click();
		await page.getByText('Hibás PIN-kód').waitFor();
		expect(await page.locator('.dot.filled').count()).toBe(0);
		expect(page.url()).toBe(`${till.origin}/login`);
		expect(await setting(page, 'backend_token')).toBeNull();

		await press(page, '1234');
		await page.getByRole('button', { name: 'Belépés', exact: true }).click();
		await page.waitForURL(`${till.origin}/`);
		await page.locator('.main-nav').waitFor();
		await expect.poll(() => page.locator('header .cashier-name').innerText()).toBe('Kiss Anna');
		const token = await setting(page, 'backend_token');
		expect(token).toMatch(/.+/);
		expect(await setting(page, 'cashier_name')).toBe('Kiss Anna');
		// No credential in web storage.
		const stored = await pagesStorage(page);
		expect(stored).not.toContain(token);
		expect(stored).not.toContain('1234');

		// Reloading keeps the cashier signed in: the core holds the token.
		await page.reload();
		await page.locator('.main-nav').waitFor();

		// A colleague's wrong PIN on the login page signs nobody out: the core keeps the token,
		// and the pages, read afresh from it, still show Kiss Anna.
		await page.goto(`${till.origin}/login`);
		await page.getByRole('button', { name: /Nagy Béla/ }).click();
		await press(page, '0000');
		await page.getByRole('button', { name: 'Belépés', exact: true }).click();
		await page.getByText('Hibás PIN-kód').waitFor();
		expect(await setting(page, 'backend_token')).toBe(token);
		await page.goto(`${till.origin}/`);
		await expect.poll(() => page.locator('header .cashier-name').innerText()).toBe('Kiss Anna');

		await page.getByRole('button', { name: 'Kilépés' }).click();
		await page.waitForURL(`${till.origin}/login`);
		expect(await page.locator('.main-nav').count()).toBe(0);
		expect(await setting(page, 'backend_token')).toBeNull();
		expect(await setting(page, 'cashier_name')).toBe('Kiss Anna');
		await page.goto(`${till.origin}/customers`);
		await page.waitForURL(`${till.origin}/login`);
	});
});

describe('signed in', () => {
	beforeAll(async () => {
		await signIn(till.page, 'Nagy Béla', '5678');
	});

	it('registers a customer who appears in the list with a loyalty number', async () => {
		const { page } = till;
		await page.goto(`${till.origin}/customers`);
		await page.getByText('Nincsenek vevők').waitFor();
		await page.getByRole('button', { name: 'Vevő hozzáadása', exact: true }).click();
		await page.getByPlaceholder('Vevő neve').fill('  Érd Trade Kft. ');
		await page.getByPlaceholder('Telefonszám').fill('+36 30 111 2222');
		await closeKeyboard(page);
		await page.getByRole('button', { name: 'Vevő mentése' }).click();
		await page.getByText('Érd Trade Kft. regisztrálva. Hűségfokozat: Bronz').waitFor();
		expect(await page.getByPlaceholder('Vevő neve').count()).toBe(0);

		const [stored] = till.sql("SELECT name, phone, email, loyalty_number FROM customers WHERE name = 'Érd Trade Kft.'");
		const [name, phone, email, number] = stored.split('|');
		expect([name, phone, email]).toEqual(['Érd Trade Kft.', '+36 30 111 2222', '']);
		expect(number).toMatch(/\S/);

		// After a reload the list comes from the core; the page filters accented letters too.
		await page.reload();
		await page.getByPlaceholder('Vevők keresése...').fill('érd');
		await expect.poll(() => page.locator('.customer .name').allInnerTexts()).toEqual(['Érd Trade Kft.']);
		// The loyalty number finds them too, blanks around it or not, as in the sale's picker.
		await page.getByPlaceholder('Vevők keresése...').fill(` ${number} `);
		await expect.poll(() => page.locator('.customer .name').allInnerTexts()).toEqual(['Érd Trade Kft.']);
	});

	it('returns and refunds part of a past sale', async () => {
		const { page } = till;
		till.sql(
			catalogSeed(
				[
					{ id: 1, pid: 'p-1', name: 'Szilikon tok', slug: 'szilikon-tok', sku: 'TOK-1', price: 2000, barcode: '5999000000011', variants: [{ id: 11, pid: 'v-11', sku: 'TOK-1', name: 'Alap', price: 2000, stock: 5 }] },
					{ id: 2, pid: 'p-2', name: 'Üvegfólia', slug: 'uvegfolia', sku: 'FOL-1', price: 3000, barcode: '5999000000028', variants: [{ id: 21, pid: 'v-21', sku: 'FOL-1', name: 'Alap', price: 3000, stock: 5 }] }
				],
				['cat-1', 'tokok']
			)
		);
		const [customerId, customerPid] = till.sql("SELECT id, pid FROM customers WHERE name = 'Érd Trade Kft.'")[0].split('|');
		await openShift(page, 0, 'Nagy Béla');
		const sale = await invoke(page, 'create_order', {
			order: {
				customer_id: Number(customerId),
				subtotal: 7000,
				tax_amount: 0,
				total: 7000,
				payment_method: 'cash',
				items: [
					{ product_id: 1, variant_id: 11, product_name: 'Szilikon tok', quantity: 2, unit_price: 2000, total_price: 4000 },
					{ product_id: 2, variant_id: 21, product_name: 'Üvegfólia', quantity: 1, unit_price: 3000, total_price: 3000 }
				]
			}
		});
		const order = sale.ok as { id: number; pid: string; order_number: string };
		expect(await invoke(page, 'earn_loyalty_points', { orderId: order.id, customerPid, total: 7000 })).toHaveProperty('ok');
		const pointsBefore = Number(till.sql(`SELECT points_balance FROM loyalty_accounts WHERE customer_id = ${customerId}`)[0]);
		expect(pointsBefore).toBeGreaterThan(0);

		await page.goto(`${till.origin}/refunds`);
		await page.getByText('Nincsenek rögzített bolti visszáruk').waitFor();
		await page.getByRole('button', { name: 'Új bolti visszáru / Sztornó' }).click();
		const card = page.locator('.order-card', { hasText: order.order_number });
		await card.getByRole('button', { name: 'Kiválasztás visszavételhez →' }).click();
		await page.getByText('Szilikon tok').waitFor();
		// Everything is chosen at first; one case back and no foil.
		const caseLine = page.locator('.line', { hasText: 'Szilikon tok' });
		await caseLine.getByRole('button', { name: '−' }).click();
		await page.getByRole('checkbox', { name: 'Üvegfólia kiválasztása' }).uncheck();
		await page.locator('.quick').getByRole('button', { name: 'Méretcsere' }).click();
		await caseLine.getByPlaceholder(/Tételes megjegyzés/).fill('bontatlan');
		await closeKeyboard(page);
		expect(text(await page.locator('.totals').innerText())).toMatch(/Visszavett tételek: 1 db tétel Visszatérítendő összeg: 2\s?000\sFt/);
		await page.getByRole('button', { name: /^Visszáru jóváhagyása/ }).click();
		await page.getByText('1 visszavételi tétel sikeresen lekönyvelve és visszatérítve!').waitFor();
		await page.locator('.return-card', { hasText: 'Befejezve' }).waitFor();

		expect(till.sql('SELECT variant_id, quantity FROM stock_levels ORDER BY variant_id')).toEqual(['11|4', '21|4']);
		expect(till.sql(`SELECT status FROM orders WHERE id = ${order.id}`)).toEqual(['partially_refunded']);
		expect(till.sql('SELECT quantity, reason, refund_method, status, refund_amount FROM returns')).toEqual([
			'1|Méretcsere — bontatlan|cash|completed|2000.0'
		]);
		const pointsAfter = Number(till.sql(`SELECT points_balance FROM loyalty_accounts WHERE customer_id = ${customerId}`)[0]);
		expect(pointsAfter).toBeLessThan(pointsBefore);

		// A refund that fails is shown and stays pending, to be completed from the list.
		till.sql(
			`CREATE TRIGGER refuse_refund BEFORE UPDATE OF status ON orders BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;`
		);
		await page.getByRole('button', { name: 'Új bolti visszáru / Sztornó' }).click();
		await page.locator('.order-card', { hasText: order.order_number }).getByRole('button', { name: 'Kiválasztás visszavételhez →' }).click();
		await page.getByRole('checkbox', { name: 'Szilikon tok kiválasztása' }).waitFor();
		await page.getByRole('checkbox', { name: 'Szilikon tok kiválasztása' }).uncheck();
		await page.locator('.quick').getByRole('button', { name: 'Hibás termék / csere' }).click();
		await page.getByRole('button', { name: /^Visszáru jóváhagyása/ }).click();
		// The earlier success may still be showing: wait for the failure's own line.
		const message = page.locator('.message.error');
		await message.waitFor();
		expect(await message.innerText()).toContain('disk I/O error');
		expect(await message.innerText()).not.toContain('sikeresen lekönyvelve');
		expect(await message.getAttribute('class')).toContain('error');
		const pending = page.locator('.return-card', { hasText: 'Függőben' });
		await pending.waitFor();
		expect(till.sql("SELECT status FROM returns WHERE reason = 'Hibás termék / csere'")).toEqual(['pending']);
		expect(till.sql('SELECT quantity FROM stock_levels WHERE variant_id = 21')).toEqual(['4']);

		till.sql('DROP TRIGGER refuse_refund;');
		await pending.getByRole('button', { name: 'Visszatérítés és készletre vétel véglegesítése' }).click();
		await page.getByText('Visszatérítés feldolgozva!').waitFor();
		await expect.poll(() => till.sql("SELECT status FROM returns WHERE reason = 'Hibás termék / csere'")).toEqual(['completed']);
		expect(till.sql('SELECT quantity FROM stock_levels WHERE variant_id = 21')).toEqual(['5']);
		expect(till.sql(`SELECT status FROM orders WHERE id = ${order.id}`)).toEqual(['partially_refunded']);
	});

	it('approves a web-shop return at the backend', async () => {
		const { page } = till;
		const pending = { pid: 'wr-12345678-aaaa', order_id: 4711, status: 'pending', reason: 'Elállás', refund_amount: '12990', refund_method: 'card' };
		await backend.script({ routes: [
			{ method: 'GET', path: '/api/returns', answers: [{ json: [pending] }, { json: [{ ...pending, status: 'approved' }] }] },
			{ method: 'PATCH', path: '/api/returns/wr-12345678-aaaa/approve', answer: { json: { ok: true } } }
		] });
		await page.goto(`${till.origin}/refunds`);
		await page.getByRole('tab', { name: /Webshopos elállások \(1\)/ }).click();
		const card = page.locator('.web-return');
		expect(text(await card.innerText())).toMatch(/^#wr-12345 · rendelés #4711 Függőben Indoklás Elállás Visszatérítés 12\s990\sFt Mód Bankkártya/);
		await card.getByRole('button', { name: 'Jóváhagyás' }).click();
		await page.getByText('Web visszaküldés frissítve!').waitFor();
		await card.getByRole('button', { name: 'Visszatérítés befejezése' }).waitFor();
		expect(await card.getByRole('button', { name: 'Elutasítás' }).count()).toBe(0);
		const patch = (await backend.requests()).filter((r) => r.method === 'PATCH');
		expect(patch.map((r) => [r.path, r.body])).toEqual([['/api/returns/wr-12345678-aaaa/approve', '{}']]);
		expect(header(patch[0], 'authorization')).toBe(`Bearer ${await setting(page, 'backend_token')}`);
	});

	it('stores a changed setting', async () => {
		const { page } = till;
		await page.goto(`${till.origin}/settings`);
		await expect.poll(() => page.locator('.server').innerText(), { timeout: 10_000 }).toBe(backend.url);
		const interval = page.getByRole('spinbutton');
		await expect.poll(() => interval.inputValue()).toBe('30');
		await interval.fill('45');
		await page.getByPlaceholder('Hagyja üresen az alapértelmezéshez').fill('Zebra GK420');
		await closeKeyboard(page);
		await page.getByRole('button', { name: 'Hűségprogram engedélyezése' }).click();
		await page.getByRole('button', { name: 'Beállítások mentése' }).click();
		await page.getByText('Beállítások sikeresen elmentve!').waitFor();
		expect(await setting(page, 'sync_interval')).toBe('45');
		expect(await setting(page, 'printer_name')).toBe('Zebra GK420');
		expect(await setting(page, 'loyalty_enabled')).toBe('false');

		// The VAT card is stored at once, without the save button.
		await page.getByRole('button', { name: /Általános ÁFA-kör/ }).click();
		await expect.poll(() => setting(page, 'vat_mode')).toBe('standard');
		expect(await setting(page, 'tax_rate')).toBe('27');

		// The cashier's name goes to the header and the settings when the field is left.
		const name = page.getByPlaceholder('Adja meg a pénztáros nevét');
		await name.fill('Béla a kasszánál');
		await name.press('Enter');
		await closeKeyboard(page);
		await expect.poll(() => setting(page, 'cashier_name')).toBe('Béla a kasszánál');
		await expect.poll(() => page.locator('header .cashier-name').innerText()).toBe('Béla a kasszánál');

		// A PIN change is refused on the page first, then accepted by the backend.
		const [pin, confirm] = await page.getByPlaceholder('••••').all();
		await pin.fill('12a4');
		await confirm.fill('12a4');
		await page.getByRole('button', { name: 'PIN mentése' }).click();
		await page.getByText('A PIN 4-8 számjegyű legyen.').waitFor();
		await pin.fill('24680');
		await confirm.fill('24680');
		await page.getByRole('button', { name: 'PIN mentése' }).click();
		await page.getByText('PIN sikeresen beállítva!').waitFor();
		expect(await pin.inputValue()).toBe('');
		const res = await fetch(`${backend.url}/__fake/staff`);
		const staff = (await res.json()) as { pid: string; pin: string }[];
		expect(staff.find((s) => s.pid === 'u-bela-0002')?.pin).toBe('24680');
	});

	it('pushes the outbox from the indicator and refreshes the catalog', async () => {
		const { page } = till;
		await setShop(backend, {
			device_token: 'dev',
			staff: STAFF,
			categories: [{ id: 9, pid: 'c-9', name: 'Kábelek' }],
			products: [],
			customers: []
		});
		await page.goto(`${till.origin}/`);
		const waiting = till.sql('SELECT entity_type, entity_id FROM sync_queue ORDER BY id');
		expect(new Set(waiting.map((w) => w.split('|')[0]))).toEqual(new Set(['customer', 'order', 'return']));
		const badge = page.locator('.sync-btn .badge');
		await expect.poll(() => badge.innerText()).toBe(String(waiting.length));
		await backend.script({ routes: [{ method: 'POST', prefix: '/api/sync/', answer: { status: 200, json: { ok: true } } }] });
		await page.getByRole('button', { name: 'Adatok szinkronizálása' }).click();
		await expect.poll(() => badge.count()).toBe(0);
		expect(till.sql('SELECT COUNT(*) FROM sync_queue')).toEqual(['0']);
		await expect.poll(() => page.locator('.sync').getAttribute('title')).toMatch(/^Online · Utolsó szinkron: \d{1,2}:\d{2}:\d{2}$/);
		// Every waiting item reached the backend; the refreshed catalog came back.
		const pushed = new Set(
			(await backend.requests())
				.filter((r) => r.method === 'POST' && r.path.startsWith('/api/sync/'))
				.map((r) => r.path)
		);
		for (const item of waiting) {
			const [type, id] = item.split('|');
			expect(pushed).toContain(`/api/sync/${type}/create/${id}`);
		}
		await expect.poll(() => till.sql("SELECT name FROM categories WHERE pid = 'c-9'")).toEqual(['Kábelek']);
	});
});
