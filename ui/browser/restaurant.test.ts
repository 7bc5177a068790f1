// An evening at the restaurant through the pages, against the real core and the stand-in
// backend's restaurant service: two tables opened and ordered from the menu (and a custom
// line), one moved to another table, a reservation seated, one table paid in full with
// service and tip by card, the other split between four guests (card, SZÉP card, internal
// account, cash). Then pos.db and the shift summary must hold every accepted payment once.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { invoke, signIn, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';
import { ACCOUNT, prepareBackend, provisionTill } from './day';
import { makeShop } from './shop';
import {
	acknowledge,
	confirm,
	dialog,
	DISHES,
	fill,
	hospitality,
	openTable,
	orderFromMenu,
	panel,
	poll,
	pressTwice,
	seedFloor,
	tableOnPlan,
	tablesInRow,
	TEREM
} from './restaurant';

let till: Till;
let backend: FakeBackend;
let page: Page;

const FLOOR = {
	zones: [
		TEREM,
		// A colour that would close the declaration and add its own.
		{ id: 2, name: 'Terasz', zone_type: 'outdoor', color: 'red;background:url(http://192.0.2.1/x.png);width:9999px' }
	],
	tables: tablesInRow([
		[11, 1, 4],
		[12, 2, 4],
		[13, 3, 2],
		[14, 4, 6]
	]),
	products: [
		DISHES.gulyas,
		DISHES.sor,
		DISHES.csirke,
		{ id: 45, name: 'Telefontok', price: 1990, category_name: 'Tokok', sku: 'PT-0001' }
	]
};

const ok = async (cmd: string, args: object = {}) => {
	const r = await invoke(page, cmd, args);
	if (!('ok' in r)) throw new Error(`${cmd}: ${String(r.err)}`);
	return r.ok as any;
};

beforeAll(async () => {
	const shop = makeShop(20, 5);
	backend = await startFakeBackend();
	await prepareBackend(backend, shop);
	await seedFloor(backend.url, FLOOR);
	till = await startTill();
	page = till.page;
	await provisionTill(till, backend, shop);
	await signIn(till, 'Kiss Anna');
	await ok('open_shift', { openingCash: 20000, cashierName: 'Kiss Anna', notes: null });
	await page.goto(`${till.origin}/`);
	await page.locator('.main-nav').getByRole('button', { name: '🍽️ Asztalok' }).click();
	await page.waitForURL(`${till.origin}/restaurant`);
}, 120_000);

afterAll(() => stopAll(till, backend));

describe('an evening at two tables', () => {
	it('shows the floor with its counters', async () => {
		await poll(() => tableOnPlan(page, 4).innerText()).toContain('#4');
		expect(await page.locator('[data-count="free"]').innerText()).toBe('🟢 4 Szabad');
		expect(await page.getByRole('button', { name: /Terem \(0\/4\)/ }).count()).toBe(1);
		const dot = page.getByRole('button', { name: /Terasz/ }).locator('.r-dot');
		expect(await dot.evaluate((e) => [getComputedStyle(e).backgroundColor, getComputedStyle(e).backgroundImage, e.getBoundingClientRect().width])).toEqual(
			['rgb(16, 185, 129)', 'none', 10]
		);
	});

	it('opens table 1 and orders from the menu and a custom line', async () => {
		await openTable(page, 1, 2);
		const menu = await orderFromMenu(page, 1, ['Gulyásleves', 'Csapolt sör']);
		// The phone shop's goods are not on the menu.
		expect(await menu.getByRole('button', { name: /Telefontok/ }).count()).toBe(0);
		await menu.getByRole('tab', { name: '☕ Ital & Kávé' }).click();
		await poll(() => menu.locator('.dish').count()).toBe(1);
		await fill(page, menu.getByLabel('Egyedi megnevezés'), '  Személyzeti kávé ');
		await fill(page, menu.getByLabel('Ár (Ft)'), '500');
		await fill(page, menu.getByLabel('Db'), '2');
		await menu.getByRole('button', { name: 'Felvétel' }).click();
		await menu.waitFor({ state: 'detached' });
		await poll(() => panel(page).locator('.line').count()).toBe(3);
		const gulyas = panel(page).locator('.line', { hasText: 'Gulyásleves' });
		await gulyas.getByTitle('Növelés').click();
		await poll(() => gulyas.innerText()).toContain('2 db');
		const order = (await hospitality(backend.url)).orders[0];
		expect(order.items.map((l: any) => [l.product_id, l.product_name, l.quantity, l.total_price])).toEqual([
			[42, 'Gulyásleves', 2, 4980],
			[43, 'Csapolt sör 0.5L', 1, 1390],
			[null, 'Személyzeti kávé', 2, 1000]
		]);
	});

	it('opens table 2 and moves it to table 4', async () => {
		await openTable(page, 2, 4);
		await orderFromMenu(page, 2, ['Rántott csirke', 'Csapolt sör']);
		await page.getByRole('button', { name: 'Bezárás' }).last().click();
		const csirke = panel(page).locator('.line', { hasText: 'Rántott csirke' });
		for (let q = 2; q <= 4; q++) {
			await csirke.getByTitle('Növelés').click();
			await poll(() => csirke.innerText()).toContain(`${q} db`);
		}
		const sor = panel(page).locator('.line', { hasText: 'Csapolt sör' });
		for (let q = 2; q <= 3; q++) {
			await sor.getByTitle('Növelés').click();
			await poll(() => sor.innerText()).toContain(`${q} db`);
		}
		await panel(page).getByRole('button', { name: 'Átültetés' }).click();
		const d = dialog(page, 'Átültetés másik asztalra (2 → ?)');
		await d.locator('select').selectOption({ label: '4 (6 férőhely)' });
		await d.getByRole('button', { name: 'Átültetés Végrehajtása' }).click();
		await d.waitFor({ state: 'detached' });
		await poll(() => tableOnPlan(page, 4).innerText()).toContain('20');
		await poll(() => tableOnPlan(page, 2).innerText()).toContain('👥');
		expect(await page.locator('[data-count="busy"]').innerText()).toBe('🔴 2 Foglalt');
	});

	it('books table 3 and seats the guest', async () => {
		await page.getByRole('button', { name: 'Foglalások (0)' }).click();
		await dialog(page, 'Asztalfoglalások Kezelése').getByRole('button', { name: '+ Új Foglalás' }).click();
		const d = dialog(page, 'Új Asztalfoglalás Rögzítése');
		await d.getByLabel('Asztal Kiválasztása *').selectOption({ label: '#3 - 2 fős' });
		await fill(page, d.getByLabel('Kezdési Idő *'), '19:30');
		await fill(page, d.getByLabel('Vendég Neve *'), ' Kovács Anna ');
		await d.getByRole('button', { name: 'Foglalás Mentése' }).click();
		await d.waitFor({ state: 'detached' });
		await poll(() => page.getByRole('button', { name: /^Foglalások/ }).innerText()).toBe('Foglalások (1)');
		await poll(() => tableOnPlan(page, 3).innerText()).toContain('🟣 Foglalt');
		const [reservation] = (await hospitality(backend.url)).reservations;
		expect(reservation).toMatchObject({ table_id: 13, guest_name: 'Kovács Anna', guest_count: 2, duration_minutes: 120 });
		expect(reservation.reservation_time).toMatch(/^\d{4}-\d{2}-\d{2}T19:30:00$/);

		await tableOnPlan(page, 3).click();
		const list = dialog(page, 'Asztalfoglalások Kezelése');
		await list.getByRole('button', { name: 'Beültetés' }).click();
		await confirm(page, 'Beülteted a vendéget (#3 - Kovács Anna)?');
		await list.waitFor({ state: 'detached' });
		await poll(() => tableOnPlan(page, 3).innerText()).toMatch(/0\sFt/);
		// Nothing ordered: the table is freed again.
		await tableOnPlan(page, 3).click();
		await panel(page).getByRole('button', { name: 'Asztal Felszabadítása' }).click();
		await confirm(page, /^Biztosan felszabadítod a #3 asztalt\?/);
		await poll(() => tableOnPlan(page, 3).innerText()).toContain('👥');
	});

	it('pays table 1 in full with service and tip by card', async () => {
		await tableOnPlan(page, 1).click();
		await panel(page).getByRole('button', { name: 'Fizettetés & Számlabontás' }).click();
		const d = dialog(page, 'Fizetés & Számlabontás (Asztal #1)');
		await d.getByRole('group', { name: 'Borravaló' }).getByRole('button', { name: '10%' }).click();
		const vat = d.getByTestId('vat');
		await poll(() => vat.innerText()).toContain('ÁFA (5% Helyben fogyasztás)');
		// 7370 + 737 service + 737 tip
		await d.getByRole('button', { name: /^Fizetés Megerősítése/ }).click();
		await acknowledge(page, 'Asztal #1 számlája teljes mértékben kiegyenlítve!');
		await poll(() => tableOnPlan(page, 1).innerText()).toContain('👥');
	});

	it('splits table 4 between four guests', async () => {
		await tableOnPlan(page, 4).click();
		await panel(page).getByRole('button', { name: 'Fizettetés & Számlabontás' }).click();
		const d = dialog(page, 'Fizetés & Számlabontás (Asztal #4)');
		await d.getByRole('button', { name: 'Fő / Részösszeg' }).click();
		const amount = d.getByLabel('Most fizetendő összeg (Ft):');
		// 20130 between 4, rounded up
		expect(await amount.inputValue()).toBe('5033');
		const payButton = d.getByRole('button', { name: /^Fizetés Megerősítése/ });

		await payButton.click();
		await acknowledge(page, /kifizetve\. Hátralévő összeg: 15\s?097\sFt$/);
		// The guest who paid is out of the split: 15,097 between the three still to pay.
		await poll(() => d.getByTestId('persons').innerText()).toBe('3 fő');
		expect(await amount.inputValue()).toBe('5033');
		await d.getByRole('button', { name: 'SZÉP Kártya' }).click();
		await d.getByRole('button', { name: 'K&H SZÉP Kártya' }).click();
		await fill(page, d.getByLabel('Engedélyszám / Tranzakció ID:'), '748192');
		await payButton.click();
		await acknowledge(page, /Hátralévő összeg: 10\s?064\sFt$/);

		await d.getByRole('button', { name: 'Belső Számla' }).click();
		await fill(page, d.getByLabel('Számlaszám vagy vevőkód'), ACCOUNT.identifier);
		for (const digit of ACCOUNT.pin) await d.getByRole('group', { name: 'PIN billentyűzet' }).getByRole('button', { name: digit, exact: true }).click();
		await d.getByRole('button', { name: 'Ellenőrzés' }).click();
		await poll(() => d.getByTestId('account').innerText()).toContain('Érvényes folyószámla: Büfé Kft.');
		await fill(page, amount, '5033');
		await payButton.click();
		await acknowledge(page, /Hátralévő összeg: 5\s?031\sFt$/);

		await d.getByRole('button', { name: 'Készpénz' }).click();
		await fill(page, amount, '5031');
		// The guest hands over 5,030: the backend settles the 5,031 left.
		await poll(() => payButton.innerText()).toMatch(/^Fizetés Megerősítése \(5\s?030\sFt\)$/);
		expect(await d.getByTestId('vat').innerText()).toMatch(/Kerekítés \(készpénz\):\s+-1 Ft/);
		await payButton.click();
		await acknowledge(page, 'Asztal #4 teljes hátraléka kiegyenlítve! Az asztal lezárva.');
		await d.waitFor({ state: 'detached' });
		await poll(() => tableOnPlan(page, 4).innerText()).toContain('👥');
		const requests = await backend.requests();
		const charges = requests.filter((r) => r.method === 'POST' && r.path === '/api/internal-accounts/charge').map((r) => JSON.parse(r.body));
		expect(charges).toEqual([
			{
				account_identifier: 'HA-0042',
				pin: '4321',
				amount: 5033,
				order_id: expect.any(Number),
				channel: 'hospitality',
				note: 'Éttermi fogyasztás - Asztal #4'
			}
		]);
	});
});

describe('what the evening left behind', () => {
	it('stores one completed sale per accepted payment, in the open shift', async () => {
		const shift = till.sql("SELECT id FROM cash_register_shifts WHERE status = 'open'")[0];
		const orders = till.sql(
			"SELECT order_number, status, synced, customer_id IS NULL, shift_id, payment_method, total, tax_amount, subtotal, tax_rate, order_type, notes FROM orders ORDER BY id"
		);
		const [order1, order4] = (await hospitality(backend.url)).orders.map((o: any) => o.id);
		const n1 = `ASZTAL-1-#${order1}`;
		const n4 = `ASZTAL-4-#${order4}`;
		expect(orders).toEqual([
			`${n1}|completed|1|1|${shift}|card|8844.0|421.0|8423.0|0.05|dine_in|Borravaló: 737 Ft | Szervizdíj: 737 Ft`,
			`${n4}|completed|1|1|${shift}|card|5033.0|240.0|4793.0|0.05|dine_in|Szervizdíj: 0 Ft`,
			`${n4}-2|completed|1|1|${shift}|szep_card|5033.0|240.0|4793.0|0.05|dine_in|SZÉP Kártya (KH, Eng: 748192) | Szervizdíj: 0 Ft`,
			`${n4}-3|completed|1|1|${shift}|internal_account|5033.0|240.0|4793.0|0.05|dine_in|Szervizdíj: 0 Ft`,
			`${n4}-4|completed|1|1|${shift}|cash|5030.0|240.0|4791.0|0.05|dine_in|Szervizdíj: 0 Ft`
		]);
		expect(till.sql(`SELECT quote(product_id), product_name, quantity, unit_price, total_price FROM order_items ORDER BY id`)).toEqual([
			'NULL|Gulyásleves|2|2490.0|4980.0',
			'NULL|Csapolt sör 0.5L|1|1390.0|1390.0',
			'NULL|Személyzeti kávé|2|500.0|1000.0',
			'NULL|Éttermi fogyasztás (Asztal #4)|1|5033.0|5033.0',
			'NULL|Éttermi fogyasztás (Asztal #4)|1|5033.0|5033.0',
			'NULL|Éttermi fogyasztás (Asztal #4)|1|5033.0|5033.0',
			'NULL|Éttermi fogyasztás (Asztal #4)|1|5031.0|5031.0'
		]);
		expect(till.sql('SELECT COUNT(*) FROM sync_queue')).toEqual(['0']);
	});

	it('counts them in the shift summary', async () => {
		const s = await ok('get_shift_summary', { shiftPid: null });
		expect(s).toMatchObject({
			card_sales_sum: 8844 + 5033,
			card_sales_count: 2,
			szep_sales_sum: 5033,
			szep_sales_count: 1,
			internal_account_sales_sum: 5033,
			internal_account_sales_count: 1,
			cash_sales_sum: 5030,
			cash_sales_count: 1,
			total_sales_sum: 28_973,
			total_sales_count: 5,
			expected_cash_in_drawer: 25_030,
			vat_5_gross: 28_973,
			vat_5_tax: 421 + 3 * 240 + 240
		});
	});
});

describe('a payment pressed twice', () => {
	it('pays and records it once', async () => {
		await openTable(page, 2, 2);
		const menu = await orderFromMenu(page, 2, ['Gulyásleves', 'Rántott csirke']);
		await menu.getByRole('button', { name: 'Bezárás' }).last().click();
		await panel(page).getByRole('button', { name: 'Fizettetés & Számlabontás' }).click();
		const d = dialog(page, 'Fizetés & Számlabontás (Asztal #2)');
		await d.getByRole('button', { name: 'Fő / Részösszeg' }).click();
		expect(await d.getByLabel('Most fizetendő összeg (Ft):').inputValue()).toBe('3240');
		await pressTwice(d.getByRole('button', { name: /^Fizetés Megerősítése/ }));
		await acknowledge(page, /kifizetve\. Hátralévő összeg: 3\s?240\sFt$/);
		await d.getByRole('button', { name: 'Mégse' }).click();
		await d.waitFor({ state: 'detached' });
		const order = (await hospitality(backend.url)).orders.find((o: any) => o.table_id === 12 && o.status !== 'closed');
		expect(order.payments).toHaveLength(1);
		expect(till.sql(`SELECT order_number, total FROM orders WHERE order_number LIKE 'ASZTAL-2-%'`)).toEqual([`ASZTAL-2-#${order.id}|3240.0`]);
	});
});

describe('three guests sharing a table evenly', () => {
	it('takes custom lines in whole forints only', async () => {
		await openTable(page, 3, 3);
		await panel(page).getByRole('button', { name: '+ Étlap & Italok Kínálata' }).click();
		const menu = dialog(page, 'Étlap & Itallap (Asztal #3)');
		await fill(page, menu.getByLabel('Egyedi megnevezés'), 'Vacsora');
		await fill(page, menu.getByLabel('Ár (Ft)'), '0.5');
		await menu.getByRole('button', { name: 'Felvétel' }).click();
		await acknowledge(page, /^Az egyedi tétel ára egész forint legyen, 1 Ft és 10\s000\s000\s000\sFt között!$/);
		const order = (await hospitality(backend.url)).orders.findLast((o: any) => o.table_id === 13);
		expect(order.items).toEqual([]);
		await fill(page, menu.getByLabel('Ár (Ft)'), '5823');
		await menu.getByRole('button', { name: 'Felvétel' }).click();
		await menu.waitFor({ state: 'detached' });
		await poll(() => panel(page).locator('.line').innerText()).toMatch(/5823\sFt/);
		expect((await hospitality(backend.url)).orders.findLast((o: any) => o.table_id === 13).items.map((l: any) => l.unit_price)).toEqual([5823]);
	});

	it('settles 5,823 Ft in three shares, the last the whole rest', async () => {
		await panel(page).getByRole('button', { name: 'Fizettetés & Számlabontás' }).click();
		const d = dialog(page, 'Fizetés & Számlabontás (Asztal #3)');
		await d.getByRole('button', { name: 'Fő / Részösszeg' }).click();
		const amount = d.getByLabel('Most fizetendő összeg (Ft):');
		const persons = d.getByTestId('persons');
		const payButton = d.getByRole('button', { name: /^Fizetés Megerősítése/ });
		expect([await persons.innerText(), await amount.inputValue()]).toEqual(['3 fő', '1941']);

		await payButton.click();
		await acknowledge(page, /^1941\sFt kifizetve\. Hátralévő összeg: 3882\sFt$/);
		await poll(async () => [await persons.innerText(), await amount.inputValue()]).toEqual(['2 fő', '1941']);

		// Cash is taken to 5 Ft: the guest hands over 1,940 and the message says so.
		await d.getByRole('button', { name: 'Készpénz' }).click();
		await payButton.click();
		await acknowledge(page, /^1940\sFt kifizetve\. Hátralévő összeg: 1941\sFt$/);
		await poll(async () => [await persons.innerText(), await amount.inputValue()]).toEqual(['1 fő', '1941']);
		await d.getByRole('button', { name: 'Kevesebb vendég' }).click();
		expect(await persons.innerText()).toBe('1 fő');

		await d.getByRole('button', { name: 'Bankkártya' }).click();
		await payButton.click();
		await acknowledge(page, 'Asztal #3 teljes hátraléka kiegyenlítve! Az asztal lezárva.');
		await d.waitFor({ state: 'detached' });
		const order = (await hospitality(backend.url)).orders.findLast((o: any) => o.table_id === 13);
		expect([order.status, order.payments.map((p: any) => p.amount)]).toEqual(['closed', [1941, 1941, 1941]]);
		expect(till.sql(`SELECT payment_method, total FROM orders WHERE order_number LIKE 'ASZTAL-3-%' ORDER BY id`)).toEqual([
			'card|1941.0',
			'cash|1940.0',
			'card|1941.0'
		]);
	});
});

describe('the floor planner', () => {
	it('adds a table, drags it with the snap and saves the layout of every table', async () => {
		await page.locator('.main-nav').getByRole('button', { name: '🍽️ Asztalok' }).click();
		await page.getByRole('link', { name: 'Alaprajz Tervező' }).click();
		await page.waitForURL(`${till.origin}/restaurant/planner`);
		// A new table goes into the active zone, known once the planner has loaded.
		await page.locator('.board .table[data-table="1"]').waitFor();
		await page.getByRole('button', { name: 'Kerek' }).click();
		const added = page.locator('.board .table[data-table="T-5"]');
		await added.waitFor();
		await poll(() => page.getByLabel('Kijelölt Asztal Tulajdonságai').innerText()).toContain('X: 80px');
		// Pressed in its middle: the corners of a round table are the board's.
		const box = (await added.boundingBox())!;
		await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
		await page.mouse.down();
		await page.mouse.move(box.x + box.width / 2 + 33, box.y + box.height / 2 + 8, { steps: 3 });
		await page.mouse.up();
		await poll(() => page.getByLabel('Kijelölt Asztal Tulajdonságai').innerText()).toMatch(/X: 120px\s+Y: 220px/);
		await page.getByRole('button', { name: 'Elrendezés Mentése' }).click();
		await page.getByText('Alaprajz sikeresen elmentve!').waitFor();
		const { tables } = await hospitality(backend.url);
		expect(tables).toHaveLength(5);
		expect(tables.find((t: any) => t.table_number === 'T-5')).toMatchObject({
			shape: 'round', seats: 4, pos_x: 120, pos_y: 220, width: 100, height: 100, rotation: 0
		});
	});
});

