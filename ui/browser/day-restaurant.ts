// The day's restaurant step: a table is opened, ordered from the menu and paid in full in cash
// through the restaurant page's payment dialog, with the register open.
import type { Page } from 'playwright-core';
import { DISHES, fill, poll, seedFloor, tablesInRow, TEREM } from './restaurant';

/** The floor the backend's restaurant service is given: one table, two dishes. */
const FLOOR = {
	zones: [TEREM],
	tables: tablesInRow([[11, 1, 4]]),
	products: [DISHES.gulyas, DISHES.sor]
};
/** 2,490 + 1,390 and the 10 % service charge: 4,268 Ft, taken in cash as 4,270. */
export const TABLE_DUE = 4268;

export interface RestaurantPayment {
	/** What the dialog's confirmation said it takes. */
	taken: number;
	/** The rounding row of the dialog. */
	rounding: number;
}

export const seatTable = (backendUrl: string): Promise<void> => seedFloor(backendUrl, FLOOR);

/** Plays the table on the restaurant page the day has opened; `forints` reads an amount. */
export async function payTableInCash(page: Page, forints: (s: string) => number): Promise<RestaurantPayment> {
	const table = page.locator('.board .table[data-table="1"]');
	await table.click();
	const open = page.getByRole('dialog', { name: 'Asztal Nyitása: 1' });
	await fill(page, open.getByLabel('Vendégek Száma'), '2');
	await open.getByRole('button', { name: 'Asztal Megnyitása' }).click();
	await open.waitFor({ state: 'detached' });
	const panel = page.getByRole('complementary', { name: 'Rendelés' });
	await poll(() => panel.locator('h2').innerText()).toContain('Asztal 1');
	await panel.getByRole('button', { name: '+ Étlap & Italok Kínálata' }).click();
	const menu = page.getByRole('dialog', { name: 'Étlap & Itallap (Asztal #1)' });
	await menu.getByRole('tab', { name: 'Mind' }).click();
	for (const [i, dish] of FLOOR.products.entries()) {
		await menu.getByRole('button', { name: new RegExp(dish.name.split(' ')[0]) }).click();
		await poll(() => panel.locator('.line').count()).toBe(i + 1);
	}
	await menu.getByRole('button', { name: 'Bezárás' }).last().click();
	await menu.waitFor({ state: 'detached' });

	await panel.getByRole('button', { name: 'Fizettetés & Számlabontás' }).click();
	const d = page.getByRole('dialog', { name: 'Fizetés & Számlabontás (Asztal #1)' });
	await d.getByRole('button', { name: 'Készpénz' }).click();
	const confirm = d.getByRole('button', { name: /^Fizetés Megerősítése/ });
	await poll(async () => forints(await confirm.innerText())).toBe(Math.floor(TABLE_DUE / 5 + 0.5) * 5);
	const taken = forints(await confirm.innerText());
	const row = /Kerekítés \(készpénz\):\s*([+-]?[\d\s]*\d)\s*Ft/.exec(await d.getByTestId('vat').innerText());
	const rounding = row ? forints(row[1]) : 0;
	await confirm.click();
	const message = page.locator('#confirm-dialog-message');
	await poll(() => message.innerText()).toBe('Asztal #1 számlája teljes mértékben kiegyenlítve!');
	await page.getByRole('button', { name: 'Rendben' }).click();
	await poll(() => table.innerText()).toContain('👥');
	return { taken, rounding };
}
