// The register page against the real core: open a shift, move cash, sell, close it with a
// cash count, and check what was stored and printed against the core's own summary.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { invoke, settled, startTill, stopAll, type Till } from './till';
import { money, watchCommands, type SeenCommand } from './commands';
import { SCHEDULES, stampedKeys } from './scanner';

let till: Till;
let page: Page;
let seen: SeenCommand[];
let shiftPid = '';

const ok = async (cmd: string, args: object = {}) => {
	const r = await invoke(page, cmd, args);
	if (!('ok' in r)) throw new Error(`${cmd}: ${String(r.err)}`);
	return r.ok as any;
};
const calls = (cmd: string) => seen.filter((c) => c.cmd === cmd);
const badge = () => page.locator('.shift-badge').innerText();
const message = () => page.locator('.message').first().innerText();
/** Whether the page has a document up for printing (the root layout's print container). */
const printing = () => page.locator('#pos-print-root').count();

/**
 * To be called before a report preview opens: answers a wait for that preview's frame to have
 * loaded and the page to have handled its load. A print asked for with the preview starts right
 * there, by putting the report into the print container.
 */
async function previewLoad(): Promise<() => Promise<void>> {
	await page.evaluate(() => {
		(window as unknown as { previewLoaded: Promise<void> }).previewLoaded = new Promise<void>((done) => {
			const watch = new MutationObserver(() => {
				const frame = document.querySelector('iframe[title="Z-Report Preview"]');
				if (!frame) return;
				watch.disconnect();
				// Added after the page's own load handler, so it runs after it.
				frame.addEventListener('load', () => done(), { once: true });
			});
			watch.observe(document.body, { childList: true, subtree: true });
		});
	});
	return () => page.evaluate(() => (window as unknown as { previewLoaded: Promise<void> }).previewLoaded);
}

beforeAll(async () => {
	till = await startTill();
	page = till.page;
	// Printing and opening would start programs on this machine: the page's side is checked.
	seen = await watchCommands(page, {
		print_window: () => null,
		open_html_document: () => '/tmp/Kasszazaras-test.html'
	});
	await page.goto(till.address);
	await page.waitForURL(`${till.origin}/login`);
	await ok('save_setting', { key: 'backend_token', value: 'browser-test' });
	await ok('save_setting', { key: 'cashier_name', value: 'Teszt Elek' });
	// The background push finds no backend rather than the shop's real one.
	await ok('save_setting', { key: 'pos_api_url', value: 'http://127.0.0.1:9' });
});

afterAll(() => stopAll(till));

describe('closed register', () => {
	it('offers the opening form with 20000 and the quick amounts', async () => {
		await page.goto(`${till.origin}/register`);
		await page.getByText('A Kassza Jelenleg Zárva Van').waitFor();
		await expect.poll(badge).toContain('Kassza: Zárva');
		const field = page.getByLabel('Kezdő Készpénz (Váltópénz)');
		expect(await field.inputValue()).toBe('20000');
		const quick = page.getByRole('button', { name: await money(page, 50000), exact: true });
		await quick.click();
		expect(await field.inputValue()).toBe('50000');
		expect(await page.locator('.quick-amount.active').allInnerTexts()).toEqual([await money(page, 50000)]);
		expect(await page.getByLabel('Pénztáros / Kezelő').inputValue()).toBe('Teszt Elek');
		await page.getByText('Még nincs rögzített korábbi kasszaműszak az adatbázisban.').waitFor();
	});

	it('refuses a negative opening amount on the page', async () => {
		await page.getByLabel('Kezdő Készpénz (Váltópénz)').fill('-5');
		await page.getByRole('button', { name: 'Kassza Megnyitása & Műszak Indítása' }).click();
		await expect.poll(message).toBe('A nyitó készpénz nem lehet negatív!');
		expect(calls('open_shift')).toHaveLength(0);
	});

	it('refuses an emptied opening amount on the page in Hungarian', async () => {
		await page.getByLabel('Kezdő Készpénz (Váltópénz)').fill('');
		await page.getByRole('button', { name: 'Kassza Megnyitása & Műszak Indítása' }).click();
		await expect.poll(message).toBe('Kérjük, adja meg a nyitó készpénz összegét (0 vagy több forint)!');
		// The message stands at the page's top, above the form the cashier scrolled down to.
		const shown = await page.locator('.message').first().evaluate((el) => {
			const box = el.getBoundingClientRect();
			return box.top >= 0 && box.bottom <= window.innerHeight;
		});
		expect(shown).toBe(true);
		expect(calls('open_shift')).toHaveLength(0);
		expect(await ok('get_active_shift')).toBeNull();
	});

	it('opens the shift and the header follows', async () => {
		await page.getByLabel('Kezdő Készpénz (Váltópénz)').fill('20000');
		await page.getByLabel('Nyitási Megjegyzés (Opcionális)').fill('  Reggeli nyitás ');
		await page.getByRole('button', { name: 'Kassza Megnyitása & Műszak Indítása' }).click();
		await page.getByText('Aktív Műszak Folyamatban').waitFor();
		await expect.poll(badge).toContain('Kassza: Nyitva');
		expect(calls('open_shift').map((c) => c.args)).toEqual([
			{ openingCash: 20000, cashierName: 'Teszt Elek', notes: 'Reggeli nyitás' }
		]);
		const active = await ok('get_active_shift');
		expect(active).toMatchObject({ status: 'open', opening_cash: 20000, cashier_name: 'Teszt Elek', notes: 'Reggeli nyitás' });
		shiftPid = active.pid;
		expect(await page.locator('.banner.open').innerText()).toContain('Kezelő: Teszt Elek');
	});
});

describe('open shift', () => {
	const dialog = () => page.getByRole('dialog', { name: 'Napközbeni Készpénzmozgás' });

	it('checks a drawer movement before sending it', async () => {
		await page.getByRole('button', { name: 'Készpénzmozgás (Ki/Be)' }).click();
		await dialog().getByLabel('Összeg (Ft) *').fill('0');
		await dialog().getByLabel('Indoklás / Cél *').fill('Váltópénz pótlás');
		await dialog().getByRole('button', { name: 'Készpénzmozgás Rögzítése' }).click();
		await expect.poll(() => dialog().locator('.message').innerText()).toBe('Kérjük, adjon meg érvényes összeget!');
		await dialog().getByLabel('Összeg (Ft) *').fill('5000');
		await dialog().getByLabel('Indoklás / Cél *').fill('   ');
		await dialog().getByRole('button', { name: 'Készpénzmozgás Rögzítése' }).click();
		await expect.poll(() => dialog().locator('.message').innerText()).toBe('Kérjük, adja meg a készpénzmozgás indoklását!');
		expect(calls('record_drawer_movement')).toHaveLength(0);
	});

	it('records cash in and cash out', async () => {
		await dialog().getByLabel('Indoklás / Cél *').fill(' Váltópénz pótlás ');
		await dialog().getByRole('button', { name: 'Készpénzmozgás Rögzítése' }).click();
		await dialog().waitFor({ state: 'detached' });
		await expect.poll(message).toBe('Készpénz befizetés sikeresen rögzítve!');

		await page.getByRole('button', { name: 'Készpénzmozgás (Ki/Be)' }).click();
		await dialog().getByRole('button', { name: 'Készpénz Kifizetés (Kivét)' }).click();
		expect(await dialog().getByLabel('Indoklás / Cél *').getAttribute('placeholder')).toBe('pl. Futárkifizetés, tisztítószer vásárlás');
		await dialog().getByLabel('Összeg (Ft) *').fill('1500');
		await dialog().getByLabel('Indoklás / Cél *').fill('Futár <Kft> & társa');
		await dialog().getByRole('button', { name: 'Készpénzmozgás Rögzítése' }).click();
		await dialog().waitFor({ state: 'detached' });

		expect(calls('record_drawer_movement').map((c) => c.args)).toEqual([
			{ movementType: 'cash_in', amount: 5000, reason: 'Váltópénz pótlás', performedBy: 'Teszt Elek' },
			{ movementType: 'cash_out', amount: 1500, reason: 'Futár <Kft> & társa', performedBy: 'Teszt Elek' }
		]);
		const rows = page.locator('table.movements tbody tr');
		await expect.poll(() => rows.count()).toBe(2);
		expect((await rows.nth(1).innerText()).split('\t').slice(1)).toEqual([
			'Kassza Kifizetés',
			'Futár <Kft> & társa',
			'Teszt Elek',
			`-${await money(page, 1500)}`
		]);
	});

	it('keeps the dialog open with the core\'s refusal after a double click', async () => {
		const before = calls('record_drawer_movement').length;
		await page.getByRole('button', { name: 'Készpénzmozgás (Ki/Be)' }).click();
		await dialog().getByRole('button', { name: 'Készpénz Kifizetés (Kivét)' }).click();
		// More than the drawer holds: the core refuses it.
		await dialog().getByLabel('Összeg (Ft) *').fill('900000');
		await dialog().getByLabel('Indoklás / Cél *').fill('Széfbe');
		await dialog().getByRole('button', { name: 'Készpénzmozgás Rögzítése' }).dblclick();
		await expect.poll(() => calls('record_drawer_movement').length).toBeGreaterThan(before);
		// What the second click set off has been answered and shown.
		await settled(page);
		expect(await dialog().count()).toBe(1);
		expect(await dialog().locator('.message.error').innerText()).toContain('A kivét nem lehet több a kasszában várható készpénznél');
		expect(await dialog().getByLabel('Összeg (Ft) *').inputValue()).toBe('900000');
		await dialog().getByRole('button', { name: 'Mégse' }).click();
		await dialog().waitFor({ state: 'detached' });
	});

	it('shows the sales after a refresh', async () => {
		// A sale takes only what the till holds.
		till.sql("INSERT OR IGNORE INTO products (id, pid, name, price) VALUES (1, 'p1', 'Tok', 3000);");
		for (const [total, method] of [[3000, 'cash'], [2500, 'cash'], [8000, 'card']] as const) {
			const items = [{ product_id: 1, product_name: 'Tok', quantity: 1, unit_price: total, total_price: total }];
			await ok('create_order', { order: { subtotal: total, tax_amount: 0, total, payment_method: method, items } });
		}
		await page.getByRole('button', { name: 'Frissítés' }).click();
		const cash = page.locator('[data-figure="cash"]');
		await expect.poll(() => cash.innerText()).toContain(await money(page, 5500));
		expect(await cash.innerText()).toContain('2 db tranzakció');
		expect(await page.locator('[data-figure="card"]').innerText()).toContain('1 db terminál fizetés');
		// 20000 + 5500 + 5000 - 1500
		expect(await page.locator('[data-figure="expected"]').innerText()).toContain(await money(page, 29000));
	});

	it('previews the X report without printing it', async () => {
		const loaded = await previewLoad();
		await page.getByRole('button', { name: 'X-Jelentés' }).click();
		const preview = page.getByRole('dialog', { name: 'X-Jelentés Köztes Bizonylat' });
		await preview.waitFor();
		const doc = page.frameLocator('iframe[title="Z-Report Preview"]');
		await expect.poll(() => doc.locator('body').innerText()).toContain('X-000001');
		expect(await doc.locator('body').innerText()).toContain('🟢 NYITVA');
		await loaded();
		expect(await printing()).toBe(0);
		expect(calls('print_window')).toHaveLength(0);
		await preview.getByRole('button', { name: 'Bezárás' }).click();
	});
});

describe('closing', () => {
	const wizard = () => page.getByRole('dialog', { name: 'Napi Kasszazárás (Z-Zárás)' });

	it("keeps scans whose keys come unevenly out of the counted cash, refusing them with a word; a person's amount is typed", async () => {
		await page.getByRole('button', { name: 'Napi Zárás (Z-Zárás)' }).click();
		await wizard().getByRole('button', { name: 'Közvetlen összeg' }).click();
		const amount = wizard().getByPlaceholder('pl. 145000');
		await amount.focus();
		const notice = page.locator('.scan-notice');
		const runs = [SCHEDULES.even(13), SCHEDULES.pauseMidCode(13), ...Array.from({ length: 50 }, (_, run) => SCHEDULES.uneven(13, run))];
		for (const [i, gaps] of runs.entries()) {
			const code = `5991${String(i).padStart(9, '0')}`;
			await stampedKeys(page, code, gaps);
			await expect.poll(() => notice.innerText()).toBe(`Beolvasás elutasítva (${code}): ezen az oldalon nincs hová beolvasni.`);
			expect(await amount.inputValue()).toBe('');
		}
		expect(await wizard().getByRole('button', { name: 'Következő: Bankkártya →' }).isVisible()).toBe(true);

		await stampedKeys(page, '25000', SCHEDULES.person(5), false);
		await expect.poll(() => wizard().locator('[data-counted]').innerText()).toBe(await money(page, 25000));
		await amount.fill('');
		await wizard().getByRole('button', { name: 'Címletező tábla' }).click();
		await wizard().getByRole('button', { name: 'Bezárás' }).click();
		await wizard().waitFor({ state: 'detached' });
	});

	it('counts the drawer, reconciles the card terminal and closes', async () => {
		await page.getByRole('button', { name: 'Napi Zárás (Z-Zárás)' }).click();
		for (const [label, n] of [['20 000 Ft', '1'], ['5 000 Ft', '1'], ['2 000 Ft', '2']]) {
			await wizard().getByLabel(`${label} darab`).fill(n);
		}
		await wizard().getByRole('button', { name: '20 Ft +', exact: true }).click();
		await expect.poll(() => wizard().locator('[data-counted]').innerText()).toBe(await money(page, 29020));
		await wizard().getByRole('button', { name: 'Következő: Bankkártya →' }).click();
		expect(await wizard().getByLabel('Bankkártya terminál napi záróösszege (Ft) *').inputValue()).toBe('8000');
		expect(await wizard().innerText()).toContain('Terminál eltérés: Egyezik (0 Ft)');
		await wizard().getByRole('button', { name: 'Következő: Összegzés →' }).click();
		const diff = wizard().locator('[data-difference]');
		expect(await diff.innerText()).toBe(`+${await money(page, 20)} (Többlet)`);
		expect(await diff.evaluate((e) => getComputedStyle(e).color)).toBe('rgb(37, 99, 235)');
		await wizard().getByRole('button', { name: 'Kassza Végleges Lezárása (Z-Zárás)' }).click();
		await page.getByText('Műszak sikeresen lezárva!').waitFor();
		await expect.poll(badge).toContain('Kassza: Zárva');
		expect(calls('close_shift').map((c) => c.args)).toEqual([
			{ shiftPid, closingCashCounted: 29020, cardTerminalTotal: 8000, notes: null }
		]);
		expect(await page.locator('.result').innerText()).toContain('Z-Bizonylatszám: Z-000001');
	});

	it('stores the totals of the shift summary', async () => {
		const stored = await ok('get_shift_by_pid', { shiftPid });
		const s = await ok('get_shift_summary', { shiftPid });
		expect(s).toMatchObject({ cash_sales_sum: 5500, card_sales_sum: 8000, cash_in_sum: 5000, cash_out_sum: 1500, expected_cash_in_drawer: 29000 });
		expect(stored).toMatchObject({
			status: 'closed',
			closing_cash_counted: 29020,
			closing_cash_expected: s.expected_cash_in_drawer,
			difference: 29020 - s.expected_cash_in_drawer,
			cash_sales_total: s.cash_sales_sum,
			card_sales_total: s.card_sales_sum,
			other_sales_total: s.other_sales_sum + s.szep_sales_sum + s.internal_account_sales_sum,
			total_sales: s.total_sales_sum,
			cash_in_total: s.cash_in_sum,
			cash_out_total: s.cash_out_sum,
			card_terminal_total: 8000,
			transaction_count: s.total_sales_count,
			notes: null
		});
	});

	it('prints the Z report once its preview has loaded, with the summary\'s figures', async () => {
		await page.getByRole('button', { name: 'Z-Jelentés Nyomtatása / PDF Megnyitása' }).click();
		const preview = page.getByRole('dialog', { name: `Z-Jelentés Zárási Bizonylat (${shiftPid.slice(0, 8)})` });
		await preview.waitFor();
		await expect.poll(() => calls('print_window').length).toBe(1);
		expect(await page.locator('#pos-print-root').innerText()).toContain('Z-000001');

		const s = await ok('get_shift_summary', { shiftPid });
		const doc = page.frameLocator('iframe[title="Z-Report Preview"]');
		const cells = (label: string) =>
			doc.locator('tr', { has: page.locator(`td:text-is("${label}")`) }).locator('td').allInnerTexts();
		const m = (n: number) => money(page, n);
		// Taken off: nothing taken off is "0 Ft", never "-0 Ft".
		const off = async (n: number) => (n === 0 ? await m(0) : `-${await m(n)}`);
		expect(await cells('Készpénz (HUF)')).toEqual(['Készpénz (HUF)', `${s.cash_sales_count} db`, await m(s.cash_sales_sum), await off(s.cash_refunds_sum), await m(s.cash_sales_sum - s.cash_refunds_sum)]);
		expect(await cells('ÖSSZESÍTVE')).toEqual(['ÖSSZESÍTVE', `${s.total_sales_count} db`, await m(s.total_sales_sum), await off(s.total_refunds_sum), await m(s.net_sales_sum)]);
		const boxValue = (label: string) =>
			doc.locator('.row', { has: page.locator(`span:text-is("${label}")`) }).locator('> span').last().innerText();
		for (const [label, value] of [
			['Számított elvárt készpénz a fiókban:', await m(s.expected_cash_in_drawer)],
			['Megszámolt fizikai készpénz záráskor:', await m(29020)],
			['Kasszaeltérés (Többlet / Hiány):', `+${await m(20)} (TÖBBLET)`],
			['Napközbeni befizetések (+):', `+${await m(s.cash_in_sum)}`],
			['Napközbeni kifizetések (-):', await off(s.cash_out_sum)],
			['Terminál differencia:', 'Egyezik (0 Ft)']
		]) {
			expect(await boxValue(label)).toBe(value);
		}
		const body = await doc.locator('body').innerText();
		expect(body).toContain('Futár <Kft> & társa (Teszt Elek)');
		expect(body).toContain('🔴 LEZÁRVA');

		await preview.getByRole('button', { name: 'Megnyitás böngészőben' }).click();
		await expect.poll(() => calls('open_html_document').length).toBe(1);
		const opened = calls('open_html_document')[0].args;
		expect(opened.filenamePrefix).toBe('Kasszazaras');
		expect(opened.html).toContain('Z-000001');
		expect(calls('print_window')).toHaveLength(1);
		await preview.getByRole('button', { name: 'Bezárás' }).click();
	});

	it('lists the closed shift and shows its Z report again from the history', async () => {
		const row = page.locator('.history tbody tr').first();
		const cells = (await row.innerText()).split('\t');
		expect(cells[0]).toBe('Z-000001');
		expect(cells[1]).toBe('Lezárva');
		expect(cells).toContain(`+${await money(page, 20)}`);
		// The close's print has ended, as the desktop tells the page: its report is taken down.
		await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
		await expect.poll(printing).toBe(0);
		const loaded = await previewLoad();
		await row.getByRole('button', { name: 'Z-Jelentés' }).click();
		const preview = page.getByRole('dialog', { name: /^Z-Jelentés Zárási Bizonylat/ });
		await preview.waitFor();
		await loaded();
		expect(await printing()).toBe(0);
		expect(calls('print_window')).toHaveLength(1);
		await preview.getByRole('button', { name: 'Bezárás' }).click();
	});

	it('keeps the result card over the opening form until a new shift is asked for', async () => {
		await page.getByText('A Kassza Jelenleg Zárva Van').waitFor();
		expect(await page.locator('.result').count()).toBe(1);
		await page.getByRole('button', { name: 'Új műszak nyitása' }).click();
		expect(await page.locator('.result').count()).toBe(0);
		await page.getByRole('button', { name: 'Kassza Megnyitása & Műszak Indítása' }).waitFor();
	});
});
