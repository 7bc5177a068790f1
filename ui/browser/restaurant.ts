// The restaurant page as the browser tests play it: its floor, dialogs and order panel, the
// page shell's alerts, and the stand-in backend's restaurant state.
import { afterAll, beforeAll, expect } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { pointAtBackend, signIn, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';
import { closeKeyboard } from './presses';

export const poll = <T>(fn: () => T | Promise<T>) => expect.poll(fn, { timeout: 15_000 });
export const tableOnPlan = (page: Page, n: number | string) => page.locator(`.board .table[data-table="${n}"]`);
export const dialog = (page: Page, name: string | RegExp) => page.getByRole('dialog', { name });
export const panel = (page: Page) => page.getByRole('complementary', { name: 'Rendelés' });

/** What the stand-in backend's restaurant service holds: zones, tables, orders with their
 *  lines and payments, reservations. */
export const hospitality = async (backendUrl: string) => (await fetch(`${backendUrl}/__fake/hospitality`)).json();

/** The indoor zone the files' floors are in. */
export const TEREM = { id: 1, name: 'Terem', zone_type: 'indoor', color: '#10b981' };

/** The menu's dishes the files' floors serve, as the stand-in lists its products. */
export const DISHES = {
	gulyas: { id: 42, name: 'Gulyásleves', price: 2490, category_name: 'Levesek', sku: 'LEV-1' },
	sor: { id: 43, name: 'Csapolt sör 0.5L', price: 1390, category_name: 'Italok', sku: 'ITL-1' },
	csirke: { id: 44, name: 'Rántott csirke', price: 3990, category_name: 'Főételek', sku: 'FO-1' },
	tal: { id: 46, name: 'Családi tál', price: 8370, category_name: 'Főételek', sku: 'FO-2' },
	somloi: { id: 47, name: 'Somlói galuska', price: 1890, category_name: 'Desszertek', sku: 'DES-1' }
};

/** Tables of the zone "Terem", each [id, number, seats], in a row 200 px apart. */
export const tablesInRow = (tables: [id: number, number: number, seats: number][]) =>
	tables.map(([id, table_number, seats], i) => ({ id, zone_id: TEREM.id, table_number, seats, pos_x: 60 + 200 * i, pos_y: 60 }));

/** Gives the stand-in backend's restaurant service its floor (zones, tables, the menu). */
export async function seedFloor(backendUrl: string, floor: object) {
	const res = await fetch(`${backendUrl}/__fake/hospitality`, { method: 'POST', body: JSON.stringify(floor) });
	if (!res.ok) throw new Error(await res.text());
}

// The file's till, its page and its backend, there once useRestaurant's hook has started them.
export let till: Till;
export let backend: FakeBackend;
export let page: Page;

/** Before the file's tests, a till signed in against a stand-in backend that serves the floor,
 *  showing the restaurant page once the table numbered `shown` is drawn; both stopped after them. */
export function useRestaurant(floor: object, shown: number) {
	beforeAll(async () => {
		backend = await startFakeBackend();
		await seedFloor(backend.url, floor);
		till = await startTill();
		page = till.page;
		await signIn(till, 'Kiss Anna');
		await pointAtBackend(page, backend.url);
		await page.goto(`${till.origin}/restaurant`);
		await tableOnPlan(page, shown).waitFor();
	}, 120_000);
	afterAll(() => stopAll(till, backend));
}

/** Starts the file's till again on its data directory, as after a power cut, and opens its
 *  pages on the new address: `till` and `page` are the new ones then. */
export async function restartTill() {
	till = await till.restart();
	page = till.page;
	await page.goto(till.address);
}

/** Fills a field and puts away the on-screen keyboard that focusing it opened. */
export async function fill(page: Page, field: Locator, value: string) {
	await field.fill(value);
	await closeKeyboard(page);
}

/** Two presses on the control that both land before the page can redraw it as busy: the
 *  quickest double click a slow machine can see. */
export const pressTwice = (control: Locator) =>
	control.evaluate((b: HTMLElement) => {
		b.click();
		b.click();
	});

/** The page shell's alert: checks its text and closes it. */
export async function acknowledge(page: Page, text: string | RegExp) {
	const message = page.locator('#confirm-dialog-message');
	await poll(() => message.innerText()).toMatch(text);
	await page.getByRole('button', { name: 'Rendben' }).click();
}

export async function confirm(page: Page, text: string | RegExp) {
	await poll(() => page.locator('#confirm-dialog-message').innerText()).toMatch(text);
	await page.getByRole('button', { name: 'Megerősítés' }).click();
}

export async function openTable(page: Page, n: number, guests: number) {
	await tableOnPlan(page, n).click();
	const d = dialog(page, `Asztal Nyitása: ${n}`);
	await fill(page, d.getByLabel('Vendégek Száma'), String(guests));
	await d.getByRole('button', { name: 'Asztal Megnyitása' }).click();
	await d.waitFor({ state: 'detached' });
	await poll(() => panel(page).locator('h2').innerText()).toContain(`Asztal ${n}`);
}

/** Puts the dishes on the selected table's order from the menu; answers the menu dialog. */
export async function orderFromMenu(page: Page, table: number, dishes: string[]) {
	await panel(page).getByRole('button', { name: '+ Étlap & Italok Kínálata' }).click();
	const menu = dialog(page, `Étlap & Itallap (Asztal #${table})`);
	// The course tab stays as the last table left it.
	await menu.getByRole('tab', { name: 'Mind' }).click();
	for (const dish of dishes) {
		const before = await panel(page).locator('.line').count();
		await menu.getByRole('button', { name: new RegExp(dish) }).click();
		await poll(() => panel(page).locator('.line').count()).toBe(before + 1);
	}
	return menu;
}

/** Opens the payment dialog of table `n` as it comes up. */
export async function paymentDialog(page: Page, n: number) {
	await panel(page).getByRole('button', { name: 'Fizettetés & Számlabontás' }).click();
	return dialog(page, `Fizetés & Számlabontás (Asztal #${n})`);
}

/** Opens the payment dialog of table `n` on the even split, as the waiter does for each guest. */
export async function splitDialog(page: Page, n: number) {
	const d = await paymentDialog(page, n);
	await d.getByRole('button', { name: 'Fő / Részösszeg' }).click();
	return d;
}

/** The split as its dialog shows it: the guests still to pay, and the amount asked now. */
export const splitShown = async (d: Locator) => [
	await d.getByTestId('persons').innerText(),
	await d.getByLabel('Most fizetendő összeg (Ft):').inputValue()
];
