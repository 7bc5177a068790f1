// The restaurant as a busy waiter uses it, in Chromium against the real core and the stand-in
// backend's restaurant service: controls pressed twice in quick succession make one record
// each (counted at the stand-in), an even split remembers who has paid when its dialog is
// closed between guests and when the page is loaded again (the stand-in and pos.db hold each
// share once), a line cannot grow past what the till records, and the floor planner keeps a
// size typed past its field on the floor.
import { beforeAll, describe, expect, it } from 'vitest';
import { openShift, settled, type RecordedRequest } from './till';
import {
	acknowledge,
	backend,
	dialog,
	DISHES,
	fill,
	hospitality,
	openTable,
	orderFromMenu,
	page,
	panel,
	paymentDialog,
	poll,
	pressTwice,
	splitDialog,
	splitShown,
	tableOnPlan,
	tablesInRow,
	TEREM,
	till,
	useRestaurant
} from './restaurant';

const FLOOR = {
	zones: [TEREM],
	tables: tablesInRow([
		[11, 1, 4],
		[12, 2, 3],
		[13, 3, 2],
		[14, 4, 6]
	]),
	products: [DISHES.gulyas, DISHES.tal]
};

const sent = async (method: string, path: string) =>
	(await backend.requests()).filter((r: RecordedRequest) => r.method === method && r.path === path).length;
const orderOf = async (tableId: number) =>
	(await hospitality(backend.url)).orders.findLast((o: any) => o.table_id === tableId && o.status === 'open');
/** Every request of the presses answered, and no alert of the page shell stands: a second
 *  press that went through would have raised one. */
async function noAlert() {
	await settled(page);
	await poll(() => page.locator('#confirm-dialog-message').count()).toBe(0);
}

useRestaurant(FLOOR, 4);
beforeAll(() => openShift(page, 20000, 'Kiss Anna'));

describe('a double press makes one record', () => {
	it('opens a table once for a double click on "Asztal Megnyitása"', async () => {
		await tableOnPlan(page, 1).click();
		const d = dialog(page, 'Asztal Nyitása: 1');
		await fill(page, d.getByLabel('Vendégek Száma'), '2');
		await pressTwice(d.getByRole('button', { name: 'Asztal Megnyitása' }));
		await d.waitFor({ state: 'detached' });
		await noAlert();
		expect(await sent('POST', '/api/hospitality/tables/11/open')).toBe(1);
		expect((await hospitality(backend.url)).orders.filter((o: any) => o.table_id === 11)).toHaveLength(1);
	});

	it('adds one line for a double click on a dish, and one unit for one on "+"', async () => {
		const menu = await orderFromMenu(page, 1, []);
		await pressTwice(menu.getByRole('button', { name: /Gulyásleves/ }));
		await settled(page);
		await menu.getByRole('button', { name: 'Bezárás' }).last().click();
		const line = panel(page).locator('.line', { hasText: 'Gulyásleves' });
		await poll(() => line.count()).toBe(1);
		await pressTwice(line.getByTitle('Növelés'));
		await settled(page);
		await poll(() => line.innerText()).toContain('2 db');
		const order = await orderOf(11);
		expect(order.items.map((l: any) => [l.product_name, l.quantity])).toEqual([['Gulyásleves', 2]]);
		expect(await sent('PATCH', `/api/hospitality/order-items/${order.items[0].id}`)).toBe(1);
	});

	it('moves a table once for a double click on "Átültetés Végrehajtása"', async () => {
		await panel(page).getByRole('button', { name: 'Átültetés' }).click();
		const d = dialog(page, 'Átültetés másik asztalra (1 → ?)');
		await d.locator('select').selectOption({ label: '4 (6 férőhely)' });
		await pressTwice(d.getByRole('button', { name: 'Átültetés Végrehajtása' }));
		await d.waitFor({ state: 'detached' });
		await noAlert();
		expect(await sent('POST', '/api/hospitality/tables/11/transfer')).toBe(1);
		await poll(() => tableOnPlan(page, 4).innerText()).toMatch(/4\s?980\sFt/);
	});

	it('books a table once for a double press on "Foglalás Mentése"', async () => {
		await page.getByRole('button', { name: 'Foglalások (0)' }).click();
		await dialog(page, 'Asztalfoglalások Kezelése').getByRole('button', { name: '+ Új Foglalás' }).click();
		const d = dialog(page, 'Új Asztalfoglalás Rögzítése');
		await d.getByLabel('Asztal Kiválasztása *').selectOption({ label: '#3 - 2 fős' });
		await fill(page, d.getByLabel('Vendég Neve *'), 'Kovács Anna');
		await pressTwice(d.getByRole('button', { name: 'Foglalás Mentése' }));
		await d.waitFor({ state: 'detached' });
		await noAlert();
		expect(await sent('POST', '/api/hospitality/reservations')).toBe(1);
		expect((await hospitality(backend.url)).reservations).toHaveLength(1);
		await poll(() => page.getByRole('button', { name: /^Foglalások/ }).innerText()).toBe('Foglalások (1)');
	});
});

describe('an even split between three guests', () => {
	const pay = (d: ReturnType<typeof dialog>) => d.getByRole('button', { name: /^Fizetés Megerősítése/ }).click();

	it('shows the rest over the guests still to pay when the dialog is opened again', async () => {
		await openTable(page, 2, 3);
		const menu = await orderFromMenu(page, 2, ['Családi tál']);
		await menu.getByRole('button', { name: 'Bezárás' }).last().click();
		let d = await splitDialog(page, 2);
		expect(await splitShown(d)).toEqual(['3 fő', '2790']);
		await pay(d);
		await acknowledge(page, /^2790\sFt kifizetve\. Hátralévő összeg: 5580\sFt$/);
		// The next guest goes for a card: the waiter closes the dialog meanwhile.
		await d.getByRole('button', { name: 'Mégse' }).click();
		await d.waitFor({ state: 'detached' });
		// It opens on the split the table is in, not on the whole bill with a service charge.
		d = await paymentDialog(page, 2);
		await d.getByTestId('split').waitFor();
		expect(await splitShown(d)).toEqual(['2 fő', '2790']);
		expect(await d.getByRole('button', { name: /^Fizetés Megerősítése/ }).innerText()).toMatch(/\(2790\sFt\)/);
		await pay(d);
		await acknowledge(page, /^2790\sFt kifizetve\. Hátralévő összeg: 2790\sFt$/);
		await d.getByRole('button', { name: 'Mégse' }).click();
		await d.waitFor({ state: 'detached' });
	});

	it('keeps it across a reload, and the last guest settles the rest', async () => {
		await page.reload();
		await tableOnPlan(page, 2).click();
		await poll(() => panel(page).locator('h2').innerText()).toContain('Asztal 2');
		const d = await splitDialog(page, 2);
		expect(await splitShown(d)).toEqual(['1 fő', '2790']);
		await pay(d);
		await acknowledge(page, 'Asztal #2 teljes hátraléka kiegyenlítve! Az asztal lezárva.');
		await d.waitFor({ state: 'detached' });
		const [order] = (await hospitality(backend.url)).orders.filter((o: any) => o.table_id === 12);
		expect([order.status, order.total_amount, order.payments.map((p: any) => p.amount)]).toEqual(['closed', 0, [2790, 2790, 2790]]);
		expect(till.sql(`SELECT total FROM orders WHERE order_number LIKE 'ASZTAL-2-%' ORDER BY id`)).toEqual([
			'2790.0',
			'2790.0',
			'2790.0'
		]);
	});
});

describe('what a line may come to', () => {
	it('refuses "+" on a custom line of 10,000,000,000 Ft and sends nothing', async () => {
		await openTable(page, 1, 2);
		const menu = await orderFromMenu(page, 1, []);
		await fill(page, menu.getByLabel('Egyedi megnevezés'), 'Terembérlet');
		await fill(page, menu.getByLabel('Ár (Ft)'), '10000000000');
		await fill(page, menu.getByLabel('Db'), '1');
		await menu.getByRole('button', { name: 'Felvétel' }).click();
		await menu.waitFor({ state: 'detached' });
		const line = panel(page).locator('.line', { hasText: 'Terembérlet' });
		await line.getByTitle('Növelés').click();
		await acknowledge(page, /^A tétel sorösszege legfeljebb 10\s000\s000\s000\sFt lehet!$/);
		await settled(page);
		const order = await orderOf(11);
		expect(order.items.map((l: any) => [l.quantity, l.total_price])).toEqual([[1, 10_000_000_000]]);
		expect(order.subtotal).toBe(10_000_000_000);
		expect(await sent('PATCH', `/api/hospitality/order-items/${order.items[0].id}`)).toBe(0);
	});
});

describe('how many of a custom line', () => {
	it('refuses more than the 50 its field allows and sends nothing, and takes 50', async () => {
		await tableOnPlan(page, 4).click();
		await poll(() => panel(page).locator('h2').innerText()).toContain('Asztal 4');
		const order = await orderOf(14);
		const lines = `/api/hospitality/orders/${order.id}/items`;
		const before = await sent('POST', lines);
		const menu = await orderFromMenu(page, 4, []);
		await fill(page, menu.getByLabel('Egyedi megnevezés'), 'Tea');
		await fill(page, menu.getByLabel('Ár (Ft)'), '300');
		for (const units of ['51', '9999']) {
			await fill(page, menu.getByLabel('Db'), units);
			await menu.getByRole('button', { name: 'Felvétel' }).click();
			await acknowledge(page, 'Az egyedi tétel darabszáma legfeljebb 50 lehet!');
		}
		await settled(page);
		expect(await sent('POST', lines)).toBe(before);
		await fill(page, menu.getByLabel('Db'), '50');
		await menu.getByRole('button', { name: 'Felvétel' }).click();
		await menu.waitFor({ state: 'detached' });
		expect((await orderOf(14)).items.map((l: any) => [l.product_name, l.quantity, l.total_price])).toEqual([
			['Gulyásleves', 2, 4980],
			['Tea', 50, 15000]
		]);
	});
});

describe('the floor planner', () => {
	it('keeps a height typed past its field on the floor, and saves once for a double press', async () => {
		await page.getByRole('link', { name: 'Alaprajz Tervező' }).click();
		await page.waitForURL(`${till.origin}/restaurant/planner`);
		const table = page.locator('.board .table[data-table="2"]');
		await table.click();
		const inspector = page.getByLabel('Kijelölt Asztal Tulajdonságai');
		const height = inspector.getByLabel('Magasság (px)');
		await fill(page, height, '1000');
		await height.press('Tab');
		await poll(() => height.inputValue()).toBe('400');
		await pressTwice(page.getByRole('button', { name: 'Elrendezés Mentése' }));
		await page.getByText('Alaprajz sikeresen elmentve!').waitFor();
		await noAlert();
		expect(await sent('PUT', '/api/hospitality/tables/layout')).toBe(1);
		const { tables } = await hospitality(backend.url);
		expect(tables.find((t: any) => t.id === 12)).toMatchObject({ height: 400, pos_x: 260, pos_y: 60 });
	});
});
