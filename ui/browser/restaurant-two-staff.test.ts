// Two waiters at one table, in two browser profiles against the real core and the stand-in
// backend's restaurant service: while one has the payment dialog open, the other puts a dessert
// on the order. The first one's confirmation sends nothing and shows the new figures; confirmed
// again, the whole order is paid at the backend and the till records what was charged.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openShift } from './till';
import {
	acknowledge,
	backend,
	DISHES,
	hospitality,
	openTable,
	orderFromMenu,
	page,
	panel,
	paymentDialog,
	poll,
	tableOnPlan,
	tablesInRow,
	TEREM,
	till,
	useRestaurant
} from './restaurant';

useRestaurant({ zones: [TEREM], tables: tablesInRow([[11, 1, 4]]), products: [DISHES.gulyas, DISHES.csirke, DISHES.somloi] }, 1);

/** The second waiter's page, in a browser profile of its own. */
let other: Page;
beforeAll(async () => {
	await openShift(page, 20000, 'Kiss Anna');
	const profile = await till.browser.newContext({ viewport: { width: 1280, height: 800 } });
	other = await profile.newPage();
	await other.goto(till.address);
	await other.goto(`${till.origin}/restaurant`);
	await tableOnPlan(other, 1).waitFor();
});
afterAll(() => other?.context().close());

const openOrder = async () => (await hospitality(backend.url)).orders.find((o: any) => o.table_id === 11);
const recorded = () => till.sql(`SELECT total FROM orders WHERE order_number LIKE 'ASZTAL-1-%'`);

describe('a dessert put on the table while its bill is being paid', () => {
	it('is not left unpaid: the payment is held until the new total is confirmed', async () => {
		await openTable(page, 1, 2);
		const menu = await orderFromMenu(page, 1, ['Gulyásleves', 'Gulyásleves', 'Rántott csirke']);
		await menu.getByRole('button', { name: 'Bezárás' }).last().click();
		const d = await paymentDialog(page, 1);
		await d.getByRole('group', { name: 'Borravaló' }).getByRole('button', { name: '5%' }).click();
		const confirm = d.getByRole('button', { name: /^Fizetés Megerősítése/ });
		expect(await confirm.innerText()).toMatch(/\(10\s316\sFt\)/);

		// The other waiter's page shows the table taken once it reads the floor again.
		await other.getByRole('button', { name: 'Frissítés' }).click();
		await poll(() => tableOnPlan(other, 1).innerText()).toMatch(/8970\sFt/);
		await tableOnPlan(other, 1).click();
		await poll(() => panel(other).locator('h2').innerText()).toContain('Asztal 1');
		await (await orderFromMenu(other, 1, ['Somlói galuska'])).getByRole('button', { name: 'Bezárás' }).last().click();

		await confirm.click();
		await acknowledge(page, /^Az asztal rendelése közben megváltozott\. Új végösszeg: 10\s860\sFt \(most fizetendő: 12\s489\sFt\)\./);
		expect([(await openOrder()).status, (await openOrder()).payments, recorded()]).toEqual(['open', [], []]);
		expect(await d.getByTestId('full').innerText()).toMatch(/Teljes végösszeg:\s+12\s489\sFt/);
		expect(await confirm.innerText()).toMatch(/\(12\s489\sFt\)/);

		await confirm.click();
		await acknowledge(page, 'Asztal #1 számlája teljes mértékben kiegyenlítve!');
		await d.waitFor({ state: 'detached' });
		const order = await openOrder();
		expect([order.status, order.items.map((l: any) => l.status), order.payments.map((p: any) => [p.amount, p.service_charge])]).toEqual([
			'closed',
			['paid', 'paid', 'paid', 'paid'],
			[[11_946, 1086]]
		]);
		expect(recorded()).toEqual(['12489.0']);
		expect(till.sql(`SELECT product_name FROM order_items WHERE order_id = (SELECT id FROM orders WHERE order_number LIKE 'ASZTAL-1-%') ORDER BY id`)).toEqual([
			'Gulyásleves',
			'Gulyásleves',
			'Rántott csirke',
			'Somlói galuska'
		]);
	}, 120_000);
});
