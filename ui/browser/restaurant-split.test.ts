// An even split that outlives the page, in Chromium against the real core and the stand-in
// backend's restaurant service: a table opened for 4 guests is split for 3 in the dialog, the
// page is loaded anew after the first guest and the till started again after the second, and
// the third guest still pays the whole rest: three shares of 2,790 Ft close the 8,370 Ft table.
import { beforeAll, describe, expect, it } from 'vitest';
import type { Locator } from 'playwright-core';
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
	poll,
	restartTill,
	splitDialog,
	splitShown,
	tableOnPlan,
	tablesInRow,
	TEREM,
	till,
	useRestaurant
} from './restaurant';

useRestaurant({ zones: [TEREM], tables: tablesInRow([[12, 2, 4]]), products: [DISHES.tal] }, 2);
beforeAll(() => openShift(page, 20000, 'Kiss Anna'));

const confirmPayment = (d: Locator) => d.getByRole('button', { name: /^Fizetés Megerősítése/ }).click();

/** One guest's share, paid by card; the dialog is closed after it. */
async function payShare(d: Locator, left: string) {
	await confirmPayment(d);
	await acknowledge(page, new RegExp(`^2790\\sFt kifizetve\\. Hátralévő összeg: ${left}\\sFt$`));
	await d.getByRole('button', { name: 'Mégse' }).click();
	await d.waitFor({ state: 'detached' });
}

/** Table 2 chosen on the restaurant page as it opens anew. */
async function tableTwo() {
	await tableOnPlan(page, 2).click();
	await poll(() => panel(page).locator('h2').innerText()).toContain('Asztal 2');
}

describe('a split for 3 at a table opened for 4', () => {
	it('asks each guest for a third, across a reload and a restart of the till', async () => {
		await openTable(page, 2, 4);
		const menu = await orderFromMenu(page, 2, ['Családi tál']);
		await menu.getByRole('button', { name: 'Bezárás' }).last().click();
		let d = await splitDialog(page, 2);
		expect(await splitShown(d)).toEqual(['4 fő', '2093']);
		await d.getByRole('button', { name: 'Kevesebb vendég' }).click();
		expect(await splitShown(d)).toEqual(['3 fő', '2790']);
		await payShare(d, '5580');

		await page.reload();
		await tableTwo();
		d = await splitDialog(page, 2);
		expect(await splitShown(d)).toEqual(['2 fő', '2790']);
		await payShare(d, '2790');

		await restartTill();
		await page.goto(`${till.origin}/restaurant`);
		await tableTwo();
		d = await splitDialog(page, 2);
		expect(await splitShown(d)).toEqual(['1 fő', '2790']);
		await confirmPayment(d);
		await acknowledge(page, 'Asztal #2 teljes hátraléka kiegyenlítve! Az asztal lezárva.');
		await d.waitFor({ state: 'detached' });

		const [order] = (await hospitality(backend.url)).orders.filter((o: any) => o.table_id === 12);
		expect([order.status, order.total_amount, order.payments.map((p: any) => p.amount)]).toEqual(['closed', 0, [2790, 2790, 2790]]);
		expect(till.sql(`SELECT total FROM orders WHERE order_number LIKE 'ASZTAL-2-%' ORDER BY id`)).toEqual(['2790.0', '2790.0', '2790.0']);
		// Closed: the till keeps no split of it.
		await poll(() => till.sql(`SELECT value FROM settings WHERE key = 'restaurant_splits'`)).toEqual(['{}']);
	});
});
