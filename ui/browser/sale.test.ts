// The till's main road in a browser: scan, basket, payment, and what lands in pos.db.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { invoke, pagesStorage, pointAtBackend, signIn, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';
import { rows, sql } from './backend';
import { openForSale, payByCard, scan, toCheckout } from './salePage';

const json = (body: unknown) => ({ status: 200, json: body });

let till: Till;
let backend: FakeBackend;

const text = (s: string) => s.replace(/\s+/g, ' ').trim();

async function hasCommand(page: Page, cmd: string, args: object): Promise<boolean> {
	const answer = await invoke(page, cmd, args);
	return !('code' in answer && answer.code === 'command_not_found');
}

beforeAll(async () => {
	backend = await startFakeBackend();
	await backend.script({ routes: [{ method: 'POST', prefix: '/api/sync/', answer: { status: 200, json: { ok: true } } }] });
	till = await startTill();
	const { page } = till;
	page.on('console', (m) => {
		if (m.type() === 'error' && !m.text().includes('fonts.googleapis')) console.log(`[page] ${m.text()}`);
	});
	await signIn(till);
	await pointAtBackend(page, backend.url);
	await openForSale(till, 20000, [
		{ id: 1, pid: 'p-1', name: 'Szilikon tok', slug: 'szilikon-tok', sku: 'TOK-1', price: 1003, barcode: '5999000000011', variants: [{ id: 11, pid: 'v-11', sku: 'TOK-1', name: 'Alap', price: 0, stock: 5 }] },
		{ id: 2, pid: 'p-2', name: 'Üvegfólia', slug: 'uvegfolia', sku: 'FOL-1', price: 2490, barcode: '5999000000028', variants: [{ id: 21, pid: 'v-21', sku: 'FOL-1', name: 'iPhone 15', price: 2490, stock: 3 }] }
	]);
});

afterAll(() => stopAll(till, backend));

async function openSalePage(page: Page) {
	await page.goto(`${till.origin}/`);
	await page.locator('.search').waitFor();
	await page.getByRole('button', { name: 'Fizetés', exact: true }).waitFor();
}

async function finishedText(page: Page): Promise<string> {
	const card = page.locator('.done-card');
	await card.waitFor();
	return text(await card.innerText());
}

async function outboxHas(orderId: number): Promise<boolean> {
	const queued = rows(till.dataDir, `SELECT data FROM sync_queue WHERE entity_type = 'order' AND entity_id = ${orderId}`);
	if (queued.length === 1) return true;
	// Once the outbox push exists it may already have sent the item.
	const pushed = (await backend.requests()).filter((r) => r.path === `/api/sync/order/create/${orderId}`);
	return pushed.length === 1;
}

describe('cash sale', () => {
	beforeEach(() => {
		sql(till.dataDir, 'DELETE FROM stock_movements; UPDATE stock_levels SET quantity = 5 WHERE variant_id = 11;');
	});

	it('goes from a scan to the finished screen and lands in pos.db with outbox item and stock movement', async () => {
		const { page } = till;
		await openSalePage(page);
		await scan(page, '5999000000011');
		await scan(page, '5999000000011');
		const line = page.locator('.basket .line');
		await expect.poll(() => line.count()).toBe(1);
		expect(text(await line.innerText())).toContain('Szilikon tok');
		// The second scan's line comes with the variants the scan asked for, after its Enter.
		await expect.poll(() => line.locator('.qty-n').innerText()).toBe('2');
		expect(await page.locator('.search').inputValue()).toBe('');
		expect(text(await page.locator('.basket .pos-totals').innerText())).toContain('Összesen 2006 Ft');

		await toCheckout(till);
		const pay = page.locator('button.pay');
		// 2006 Ft in cash is paid as 2005 Ft.
		await expect.poll(async () => text(await pay.innerText())).toBe('Fizetés 2005 Ft');
		expect(await pay.isDisabled()).toBe(true);
		await page.locator('.banknote').filter({ hasText: /^\s*2 000 Ft\s*$/ }).click();
		await page.locator('.banknote').filter({ hasText: /^\s*500 Ft\s*$/ }).click();
		expect(await page.locator('#tender-input').inputValue()).toBe('2500');
		expect(text(await page.locator('.change').innerText())).toContain('Visszajáró: 495 Ft');
		await pay.click();

		const done = await finishedText(page);
		expect(done).toContain('Rendelés befejezve!');
		expect(done).toContain('Rendelés #ORD-000001');
		expect(done).toContain('Fizetve: 2005 Ft (Készpénz)');
		expect(done).toContain('Visszajáró: 495 Ft');
		expect(done).toContain('Kerekítési különbözet (5 Ft): -1 Ft');

		const [order] = rows(till.dataDir, "SELECT id, total, subtotal, payment_method, status FROM orders WHERE order_number = 'ORD-000001'");
		const [orderId, total, subtotal, method, status] = order.split('|');
		expect([total, subtotal, method, status]).toEqual(['2005.0', '2006.0', 'cash', 'completed']);
		expect(rows(till.dataDir, `SELECT product_id, variant_id, quantity, unit_price FROM order_items WHERE order_id = ${orderId}`)).toEqual([
			'1|11|2|1003.0'
		]);
		await expect.poll(() => outboxHas(Number(orderId))).toBe(true);
		expect(rows(till.dataDir, "SELECT product_id, movement_type, quantity_change FROM stock_movements")).toEqual(['1|sale|-2']);
		expect(rows(till.dataDir, 'SELECT quantity FROM stock_levels WHERE variant_id = 11')).toEqual(['3']);

		await page.getByRole('button', { name: 'Kész / Új eladás' }).click();
		await page.waitForURL(`${till.origin}/`);
		await expect.poll(() => page.locator('.basket .line').count()).toBe(0);
	});

	it('goes back to the finished sale, not to a second payment, when the checkout is opened again', async () => {
		const { page } = till;
		await openSalePage(page);
		await scan(page, 'fol-1');
		await toCheckout(till);
		await page.getByRole('button', { name: 'Bankkártya' }).click();
		const before = Number(rows(till.dataDir, 'SELECT COUNT(*) FROM orders')[0]);
		await page.locator('button.pay').click();
		expect(await finishedText(page)).toContain('Fizetve: 2490 Ft (Bankkártya)');
		// Leaving by the navigation keeps the basket; coming back shows the same sale.
		await page.locator('.main-nav').getByRole('button', { name: 'POS' }).click();
		await page.waitForURL(`${till.origin}/`);
		await toCheckout(till);
		expect(await finishedText(page)).toContain('Fizetve: 2490 Ft (Bankkártya)');
		expect(await page.locator('button.pay').count()).toBe(0);
		expect(Number(rows(till.dataDir, 'SELECT COUNT(*) FROM orders')[0])).toBe(before + 1);
		await page.getByRole('button', { name: 'Kész / Új eladás' }).click();
		await page.waitForURL(`${till.origin}/`);
	});
});

describe('central catalog', () => {
	it('creates a scanned unknown product and sells it under its local id', async () => {
		const { page } = till;
		await backend.script({ routes: [
			{
				method: 'POST',
				path: '/api/catalog/lookup',
				answer: json({
					status: 'found',
					product: { name: 'Gyorstöltő 20W en', barcode: '5999123456789', brand: 'Voltix', description: 'USB-C', image_urls: [], source: 'gs1', is_ai_translated: true, category_hint: 'Töltők' }
				})
			},
			{
				method: 'POST',
				path: '/api/products',
				answer: json({ id: 9001, pid: 'srv-9001', name: 'Gyorstöltő 20W en', sku: '5999123456789', price: 3990, stock_quantity: 1 })
			}
		] });
		await openSalePage(page);
		await scan(page, '5999123456789');
		const dialog = page.getByRole('dialog', { name: 'Új termék a központi katalógusból' });
		await dialog.waitFor();
		expect(text(await dialog.innerText())).toContain('✨ AI fordítás');
		await dialog.getByPlaceholder('pl. 2990').fill('3990');
		await dialog.getByRole('button', { name: 'Mentés a boltba és Kosárba' }).click();
		await dialog.waitFor({ state: 'detached' });
		const line = page.locator('.basket .line');
		await expect.poll(() => line.count()).toBe(1);
		expect(text(await line.innerText())).toContain('Gyorstöltő 20W');
		const [localId] = rows(till.dataDir, "SELECT id FROM products WHERE pid = 'srv-9001'");
		await toCheckout(till);
		await payByCard(page);
		await finishedText(page);
		expect(rows(till.dataDir, 'SELECT product_id, unit_price FROM order_items ORDER BY id DESC LIMIT 1')).toEqual([
			`${localId}|3990.0`
		]);
		expect(localId).not.toBe('9001');
		await page.getByRole('button', { name: 'Kész / Új eladás' }).click();
		await page.waitForURL(`${till.origin}/`);
	});
});

describe('internal account', () => {
	it('charges a PIN-verified account, then records the sale', async () => {
		const { page } = till;
		const account = {
			valid: true,
			requires_pin: true,
			account_name: 'Büfé Kft.',
			account_number: 'HA-0042',
			customer_name: 'Nagy Béla',
			available_credit: 5000
		};
		await backend.script({ routes: [
			{
				method: 'POST',
				path: '/api/internal-accounts/verify',
				answers: [
					json(account),
					json({ ...account, pin_valid: false, message: 'Hibás PIN' }),
					json({ ...account, pin_valid: true })
				]
			},
			{ method: 'POST', path: '/api/internal-accounts/charge', answer: json({ ok: true, balance: 2510 }) }
		] });
		await openSalePage(page);
		await scan(page, '5999000000028');
		await toCheckout(till);
		await page.getByRole('button', { name: 'Belső Számla' }).click();
		await page.locator('#account-input').fill('HA-0042');
		await page.locator('#account-input').press('Enter');

		const pad = page.getByRole('dialog', { name: 'Vendég PIN Hitelesítés' });
		await pad.waitFor();
		expect(text(await pad.innerText())).toContain('Büfé Kft. (HA-0042)');
		for (const d of '1111') await pad.getByRole('button', { name: d, exact: true }).click();
		await expect.poll(async () => text(await pad.innerText())).toContain('Hibás PIN kód! Kérjük próbálja újra.');
		expect(await pad.locator('.dot.filled').count()).toBe(0);
		for (const d of '4321') await pad.getByRole('button', { name: d, exact: true }).click();
		await pad.waitFor({ state: 'detached' });

		expect(text(await page.locator('.account-card').innerText())).toContain('Fedezet rendben. Fizetés utáni keret: 2510 Ft');
		await page.locator('button.pay').click();
		const done = await finishedText(page);
		expect(done).toContain('Fizetve: 2490 Ft (Belső Folyószámla)');
		expect(done).toContain('Terhelt számla: Büfé Kft. (HA-0042)');

		const sent = (await backend.requests()).filter((r) => r.method === 'POST' && r.path.startsWith('/api/internal-accounts/'));
		expect(sent.map((r) => [r.path, JSON.parse(r.body)])).toEqual([
			['/api/internal-accounts/verify', { account_identifier: 'HA-0042' }],
			['/api/internal-accounts/verify', { account_identifier: 'HA-0042', pin: '1111' }],
			['/api/internal-accounts/verify', { account_identifier: 'HA-0042', pin: '4321' }],
			[
				'/api/internal-accounts/charge',
				{ account_identifier: 'HA-0042', pin: '4321', amount: 2490, channel: 'pos', note: 'POS vásárlás - 1 tétel' }
			]
		]);
		expect(sent[3].headers.find(([k]) => k.toLowerCase() === 'authorization')?.[1]).toBe('Bearer browser-test');
		expect(rows(till.dataDir, "SELECT total, payment_method FROM orders ORDER BY id DESC LIMIT 1")).toEqual([
			'2490.0|internal_account'
		]);
		// Neither the PIN nor a token is left in the web view's storage.
		const stored = await pagesStorage(page);
		expect(stored).not.toContain('4321');
		expect(stored).not.toContain('browser-test');
		await page.getByRole('button', { name: 'Kész / Új eladás' }).click();
		await page.waitForURL(`${till.origin}/`);
	});
});

describe('sale with a loyalty customer', () => {
	let ready = false;

	beforeAll(async () => {
		ready =
			(await hasCommand(till.page, 'get_loyalty_account', { customerPid: 'none' })) &&
			(await hasCommand(till.page, 'get_customers', {}));
		if (!ready) return;
		sql(
			till.dataDir,
			`INSERT INTO customers (id, pid, name, email, phone, address, loyalty_number)
			   VALUES (7, 'cust-7', 'Kiss Anna', 'anna@example.hu', '+36301112222', '', '12345678'),
			          (8, 'cust-8', 'Arany Géza', '', '+36309998888', '', '87654321');
			 INSERT INTO loyalty_accounts (pid, customer_id, points_balance, total_points_earned, total_points_redeemed, tier)
			   VALUES ('acct-7', 7, 800, 800, 0, 'bronze'), ('acct-8', 8, 6000, 6000, 0, 'gold');`
		);
	});

	/** A basket of one screen protector with the customer found by `search` attached. */
	async function attach(page: Page, search = ' 3630 ', name: RegExp = /Kiss Anna/) {
		await openSalePage(page);
		await scan(page, '5999000000028');
		await page.getByRole('button', { name: 'Vevő / Hűségtag kiválasztása' }).click();
		const picker = page.getByRole('dialog', { name: 'Vevő & Hűségtag kiválasztása' });
		await picker.locator('.picker-search').fill(search);
		await picker.getByRole('button', { name }).click();
		// The panel comes folded; its details open on a tap.
		await page.locator('.loyalty-panel .fold').click();
		await page.locator('.loyalty-panel .details').waitFor();
	}

	it('earns on the amount paid and redeems the chosen points', async ({ skip }) => {
		if (!ready) skip();
		const { page } = till;
		await attach(page);
		const panel = page.locator('.loyalty-panel');
		expect(text(await panel.innerText())).toContain('800 pont');
		await page.locator('#loyalty-redeem').fill('300');
		expect(text(await page.locator('.basket .pos-totals').innerText())).toContain('Pontkedvezmény (300 pont)');
		await toCheckout(till);
		await payByCard(page);
		const done = await finishedText(page);
		// 2490 − 300 = 2190 Ft paid: 219 points at 10 Ft a point.
		expect(done).toContain('Fizetve: 2190 Ft (Bankkártya)');
		expect(done).toContain('+219 pont jóváírva');
		expect(done).toContain('-300 pont beváltva');
		expect(rows(till.dataDir, "SELECT points_balance FROM loyalty_accounts WHERE pid = 'acct-7'")).toEqual(['719']);
		expect(
			rows(till.dataDir, "SELECT type, points FROM loyalty_transactions WHERE loyalty_account_id = (SELECT id FROM loyalty_accounts WHERE pid = 'acct-7') ORDER BY id")
		).toEqual(['earn|219', 'redeem|-300']);
		expect(rows(till.dataDir, "SELECT customer_id, total FROM orders ORDER BY id DESC LIMIT 1")).toEqual(['7|2190.0']);
		await page.getByRole('button', { name: 'Kész / Új eladás' }).click();
		await page.waitForURL(`${till.origin}/`);
	});

	it('keeps a gold customer\'s discount and chosen points through a reload of the sale page and of the checkout', async ({ skip }) => {
		if (!ready) skip();
		const { page } = till;
		await attach(page, '3630999', /Arany Géza/);
		await page.locator('#loyalty-redeem').fill('200');
		const totals = () => page.locator('.basket .pos-totals').innerText().then(text);
		await expect.poll(totals).toContain('Pontkedvezmény (200 pont)');
		const before = await totals();
		expect(before).toContain('Arany kedvezmény');
		const total = Number(/Összesen ([\d\s]+) Ft/.exec(before)![1].replace(/\s/g, ''));

		await page.reload();
		await expect.poll(totals).toBe(before);
		await toCheckout(till);
		await page.reload();
		await page.getByRole('button', { name: 'Bankkártya' }).click();
		await expect.poll(() => page.locator('.pos-totals').first().innerText().then(text)).toContain('Arany kedvezmény');
		await page.locator('button.pay').click();
		const done = await finishedText(page);
		expect(done).toContain(`Fizetve: ${total} Ft (Bankkártya)`);
		expect(done).toContain(`+${Math.floor(total / 10)} pont jóváírva`);
		expect(done).toContain('-200 pont beváltva');
		expect(rows(till.dataDir, 'SELECT customer_id, total FROM orders ORDER BY id DESC LIMIT 1')).toEqual([`8|${total}.0`]);
		expect(
			rows(till.dataDir, "SELECT type, points FROM loyalty_transactions WHERE loyalty_account_id = (SELECT id FROM loyalty_accounts WHERE pid = 'acct-8') ORDER BY id")
		).toEqual([`earn|${Math.floor(total / 10)}`, 'redeem|-200']);
		await page.getByRole('button', { name: 'Kész / Új eladás' }).click();
		await page.waitForURL(`${till.origin}/`);
	});

	it('records the sale once when the redemption fails after it, and says why', async ({ skip }) => {
		if (!ready) skip();
		const { page } = till;
		await attach(page);
		await page.locator('#loyalty-redeem').fill('300');
		// Another till spent the points meanwhile: even with this sale's 219 points the
		// balance is short, so the core refuses the redemption.
		sql(till.dataDir, "UPDATE loyalty_accounts SET points_balance = 0 WHERE pid = 'acct-7'");
		const before = Number(rows(till.dataDir, 'SELECT COUNT(*) FROM orders')[0]);
		await toCheckout(till);
		await payByCard(page);
		const done = await finishedText(page);
		expect(done).toContain('Rendelés befejezve!');
		expect(done).toContain('A pontbeváltás sikertelen:');
		expect(done).not.toContain('pont beváltva');
		expect(Number(rows(till.dataDir, 'SELECT COUNT(*) FROM orders')[0])).toBe(before + 1);
		await page.reload();
		expect(Number(rows(till.dataDir, 'SELECT COUNT(*) FROM orders')[0])).toBe(before + 1);
	});
});

describe('VAT label', () => {
	const label = (p: Page) => p.locator('.basket .pos-totals div').filter({ hasText: 'ÁFA' }).locator('dt').innerText();

	it('follows the mode chosen on the settings page at once, on an empty basket too', async () => {
		const { page } = till;
		await openSalePage(page);
		if ((await page.locator('.basket .line').count()) > 0) await page.getByRole('button', { name: 'Kosár ürítése' }).click();
		await expect.poll(() => label(page)).toBe('ÁFA (AAM 0%)');
		for (const [card, shown] of [
			[/Általános ÁFA-kör/, 'ÁFA (27%)'],
			[/Alanyi Adómentes/, 'ÁFA (AAM 0%)']
		] as const) {
			// Within the page, as a cashier goes: nothing is loaded afresh.
			await page.locator('.main-nav').getByRole('button', { name: 'Több' }).click();
			await page.getByRole('menuitem', { name: 'Beállítások', exact: true }).click();
			await page.waitForURL(`${till.origin}/settings`);
			await page.getByRole('button', { name: card }).click();
			await page.locator('.main-nav').getByRole('button', { name: 'POS' }).click();
			await page.waitForURL(`${till.origin}/`);
			// Nothing in the basket, so no tax: the label still names the mode.
			expect(await label(page)).toBe(shown);
			await scan(page, 'FOL-1');
			await expect.poll(() => page.locator('.basket .line').count()).toBe(1);
			expect(await label(page)).toBe(shown);
			await page.getByRole('button', { name: 'Kosár ürítése' }).click();
		}
		expect(rows(till.dataDir, "SELECT value FROM settings WHERE key IN ('tax_rate', 'vat_mode') ORDER BY key")).toEqual(['0', 'aam']);
	});
});
