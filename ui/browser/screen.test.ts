// The till on the screens shops have: every header entry can be reached and nothing of it is
// cut, and with a loyalty customer and a long basket the total and the pay button stay in view,
// on the sale page and on the checkout with each payment method.
// Then: a printed report's style sheet, left in the page when no afterprint event comes, does
// not restyle the other pages.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { invoke, signIn, startFakeBackend, startTill, type FakeBackend, type Till } from './till';
import { watchCommands, type SeenCommand } from './commands';

const SCREENS = [
	{ width: 1280, height: 800 },
	{ width: 1024, height: 768 }
];
const MAIN = ['POS', '🎟️ Jegyek', '🍽️ Asztalok', 'Vevők', 'Javítások', 'Web rendelések', 'Készlet'];
const MAIN_PATHS = ['/', '/ticketing', '/restaurant', '/customers', '/repairs', '/web-orders', '/stock'];
// Long enough that the checkout's list is taller than its column at both sizes.
const LINES = 24;
// What the chosen method shows beside the amount due and the pay button.
const METHOD_PARTS: [string, string[]][] = [
	['Készpénz', ['#tender-input', '.change .ok', '.keypad .wide:last-child']],
	['Bankkártya', []],
	['Belső Számla', ['#account-input']],
	['SZÉP Kártya', ['.szep input']]
];

let till: Till;
let backend: FakeBackend;
let page: Page;
let seen: SeenCommand[];

beforeAll(async () => {
	backend = await startFakeBackend();
	till = await startTill();
	page = till.page;
	// Printing would start a program here: the page's side is what is checked.
	seen = await watchCommands(page, { print_window: () => null });
	await signIn(till);
	for (const key of ['api_url', 'pos_api_url']) {
		expect(await invoke(page, 'save_setting', { key, value: backend.url })).toEqual({ ok: null });
	}
	expect(await invoke(page, 'open_shift', { openingCash: 20000, cashierName: 'Teszt Elek' })).toHaveProperty('ok');
	const products = Array.from({ length: LINES }, (_, i) => i + 1);
	till.sql(
		`INSERT INTO categories (id, pid, name, slug, parent_id) VALUES (1, 'cat-1', 'Tokok', 'tokok', NULL);
		 INSERT INTO products (id, pid, name, slug, sku, price, category_id, image_url, is_active, barcode, updated_at) VALUES
		 ${products.map((n) => `(${n}, 'p-${n}', 'Szilikon tok Galaxy A${n}', 'tok-${n}', 'TOK-${n}', ${1990 + n * 100}, 1, '', 1, '59990000${String(n).padStart(5, '0')}', '')`).join(',\n')};
		 INSERT INTO product_variants (id, pid, product_id, sku, name, price, stock_quantity, is_active) VALUES
		 ${products.map((n) => `(${n}, 'v-${n}', ${n}, 'TOK-${n}', 'Fekete', 0, 9, 1)`).join(',\n')};
		 INSERT INTO stock_levels (variant_id, quantity, reserved) VALUES ${products.map((n) => `(${n}, 9, 0)`).join(', ')};
		 INSERT INTO customers (id, pid, name, email, phone, address, loyalty_number)
		   VALUES (7, 'cust-7', 'Kiss Anna', 'anna@example.hu', '+36301112222', '', '12345678');
		 INSERT INTO loyalty_accounts (pid, customer_id, points_balance, total_points_earned, total_points_redeemed, tier)
		   VALUES ('acct-7', 7, 2400, 2400, 0, 'silver');`
	);
});

afterAll(async () => {
	await till?.stop();
	await backend?.stop();
});

/** The header's entry: a button of the row when it fits, else an item of the "Több" menu. */
async function reach(label: string): Promise<'row' | 'menu'> {
	const nav = page.locator('.main-nav');
	// The pages still to be built load afresh (no route of their own); the fit follows the
	// header's right side, settled once the register badge has its answer.
	await nav.locator('.nav-row').waitFor();
	await expect.poll(() => page.locator('.shift-badge').innerText()).toContain('Kassza: Nyitva');
	const inRow = nav.locator('.nav-row').getByRole('button', { name: label, exact: true });
	if ((await inRow.count()) > 0) {
		await inRow.click();
		return 'row';
	}
	await nav.getByRole('button', { name: 'Több' }).click();
	await page.getByRole('menuitem', { name: label, exact: true }).click();
	return 'menu';
}

/** Whether the element lies wholly inside the window and every part that clips it (a list that
 *  scrolls), and is the one drawn at its centre. */
function inView(selector: string) {
	return page.evaluate((sel) => {
		const el = document.querySelector(sel) as HTMLElement | null;
		if (!el) return `${sel}: missing`;
		const r = el.getBoundingClientRect();
		if (r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth) return `${sel}: outside`;
		for (let up = el.parentElement; up; up = up.parentElement) {
			if (getComputedStyle(up).overflowY === 'visible') continue;
			const box = up.getBoundingClientRect();
			if (r.top < box.top - 1 || r.bottom > box.bottom + 1) return `${sel}: scrolled away`;
		}
		const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
		return hit && el.contains(hit) ? 'visible' : `${sel}: covered`;
	}, selector);
}

const line = (n: number) => `.basket .line:nth-child(${n})`;

/** A keyboard-wedge scanner: the code typed with nothing focused, then Enter. */
async function scan(code: string) {
	await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
	await page.keyboard.type(code);
	await page.keyboard.press('Enter');
}

async function attachAnna() {
	await page.getByRole('button', { name: 'Vevő / Hűségtag kiválasztása' }).click();
	const picker = page.getByRole('dialog', { name: 'Vevő & Hűségtag kiválasztása' });
	await picker.getByRole('button', { name: /Kiss Anna/ }).click();
	await page.locator('.loyalty-panel .fold').waitFor();
}

/** What the cashier must see at every moment of a sale: the newest lines, the total, the pay button. */
async function basketInView(newest: number) {
	const seen = [];
	for (const n of [newest - 2, newest - 1, newest]) seen.push(await inView(line(n)));
	seen.push(await inView('.basket .pos-totals .grand'), await inView('.basket button.pay'));
	return seen;
}
const ALL_VISIBLE = Array(5).fill('visible');

describe.each(SCREENS)('a $width×$height screen', (screen) => {
	beforeAll(async () => {
		await page.setViewportSize(screen);
		await page.goto(`${till.origin}/`);
		await page.locator('.main-nav').waitFor();
	});

	it('shows each main entry whole or in "Több", and reaches every page', async () => {
		const layout = await page.evaluate(() => {
			const box = (el: Element) => el.getBoundingClientRect();
			const more = box(document.querySelector('.main-nav .more')!);
			const right = box(document.querySelector('.header-right')!);
			return {
				row: [...document.querySelectorAll('.main-nav .nav-row .nav-entry')].map((el) => ({
					label: el.textContent!.trim(),
					// Cut text, or an entry running under the "Több" button.
					whole: el.scrollWidth <= (el as HTMLElement).clientWidth && box(el).right <= more.left + 0.5
				})),
				moreClear: more.right <= right.left + 0.5
			};
		});
		expect(layout.row.filter((e) => !e.whole)).toEqual([]);
		expect(layout.moreClear).toBe(true);
		const shown = layout.row.map((e) => e.label);
		// The row keeps the order; what does not fit is at the top of the menu.
		expect(shown).toEqual(MAIN.slice(0, shown.length));
		await page.locator('.main-nav').getByRole('button', { name: 'Több' }).click();
		const menu = (await page.getByRole('menuitem').allInnerTexts()).map((t) => t.trim());
		expect(menu.slice(0, MAIN.length - shown.length)).toEqual(MAIN.slice(shown.length));
		await page.locator('.main-nav').getByRole('button', { name: 'Több' }).click();

		for (const [i, label] of MAIN.entries()) {
			const where = await reach(label);
			await page.waitForURL(`${till.origin}${MAIN_PATHS[i]}`);
			expect(where).toBe(shown.includes(label) ? 'row' : 'menu');
		}
		await expect.poll(() => page.locator('.main-nav .more-btn.active').count()).toBe(shown.includes('Készlet') ? 0 : 1);
		for (const [label, path] of [
			['Kassza & Zárás', '/register'],
			['Jelentések', '/reports'],
			['Visszáru & Sztornó', '/refunds'],
			['Beállítások', '/settings']
		]) {
			expect(await reach(label)).toBe('menu');
			await page.waitForURL(`${till.origin}${path}`);
		}
		if (screen.width === 1024) {
			// The narrow till is the case that broke: not everything fits here.
			expect(shown.length).toBeLessThan(MAIN.length);
		}
	});

	it('keeps the newest lines, the total and "Fizetés" in view with a loyalty customer and a long basket', async () => {
		await reach('POS');
		await page.waitForURL(`${till.origin}/`);
		await page.locator('.search').waitFor();
		const lines = page.locator('.basket .line');
		// Each scan's line comes into view by itself.
		for (let n = 1; n <= LINES; n++) {
			await scan(`TOK-${n}`);
			await expect.poll(() => lines.count()).toBe(n);
			await expect.poll(() => inView(line(n))).toBe('visible');
		}
		await attachAnna();
		// Folded to one line: the name, the tier and the points.
		const fold = page.locator('.loyalty-panel .fold');
		expect((await fold.innerText()).replace(/\s+/g, ' ')).toMatch(/Kiss Anna Ezüst 2400 pont/);
		expect(await fold.getAttribute('aria-expanded')).toBe('false');
		expect(await page.locator('#loyalty-redeem').count()).toBe(0);
		await expect.poll(() => basketInView(LINES)).toEqual(ALL_VISIBLE);

		// A repeated scan raises a line scrolled away at the top: that line comes into view.
		expect(await inView(line(1))).not.toBe('visible');
		await scan('TOK-1');
		await expect.poll(() => lines.first().locator('.qty-n').innerText()).toBe('2');
		await expect.poll(() => inView(line(1))).toBe('visible');
		await scan(`TOK-${LINES}`);
		await expect.poll(() => lines.last().locator('.qty-n').innerText()).toBe('2');
		await expect.poll(() => basketInView(LINES)).toEqual(ALL_VISIBLE);

		// A tap opens the panel's details; the total, the pay button and the newest line stay.
		await fold.click();
		const details = page.locator('.loyalty-panel .details');
		await details.waitFor();
		const shown = (await details.innerText()).replace(/\s+/g, ' ');
		for (const part of ['Hűségszám: 12345678', 'Hűségpontok 2400 pont', 'Ezüst kedvezmény: 5%', 'Következő fokozat: Arany', 'Vevő leválasztása']) {
			expect(shown).toContain(part);
		}
		// The detach button is never cut at the panel's edge; the rows above it scroll to their end whole.
		expect(await inView('.loyalty-panel .detach')).toBe('visible');
		await page.locator('.loyalty-panel .details-scroll').evaluate((el) => (el.scrollTop = el.scrollHeight));
		await expect.poll(() => inView('.loyalty-panel .details-scroll > :last-child')).toBe('visible');
		// Every row of the totals shows: the points discount too.
		await page.locator('#loyalty-redeem').fill('300');
		await expect.poll(() => page.locator('.basket .pos-totals').innerText()).toContain('Pontkedvezmény (300 pont)');
		await expect.poll(async () => [await inView(line(LINES)), await inView('.basket .pos-totals .grand'), await inView('.basket button.pay')]).toEqual(ALL_VISIBLE.slice(2));
		expect(await page.getByRole('button', { name: 'Fizetés', exact: true }).isEnabled()).toBe(true);
		// Another tap folds it again, with the points chosen kept.
		await fold.click();
		await details.waitFor({ state: 'detached' });
		expect(await page.locator('.basket .pos-totals').innerText()).toContain('Pontkedvezmény (300 pont)');
		await expect.poll(() => basketInView(LINES)).toEqual(ALL_VISIBLE);
		// The window itself never scrolls.
		expect(await page.evaluate(() => [document.scrollingElement!.scrollTop, scrollY])).toEqual([0, 0]);
	});

	it('keeps them in view with the closed-register notice', async () => {
		till.sql("UPDATE cash_register_shifts SET status = 'closed' WHERE status = 'open'");
		try {
			// The basket outlives the reload; the loyalty account is asked for again.
			await page.reload();
			await page.getByRole('button', { name: 'Kasszanyitás szükséges' }).waitFor();
			await page.locator('.basket .closed-note').waitFor();
			await expect.poll(() => basketInView(LINES)).toEqual(ALL_VISIBLE);
			await page.getByRole('button', { name: 'Vevő leválasztása', exact: true }).click();
			await attachAnna();
			await expect.poll(() => basketInView(LINES)).toEqual(ALL_VISIBLE);
			expect(await inView('.basket .closed-note button')).toBe('visible');
		} finally {
			till.sql("UPDATE cash_register_shifts SET status = 'open' WHERE id = (SELECT MAX(id) FROM cash_register_shifts)");
		}
		await page.reload();
		await page.getByRole('button', { name: 'Fizetés', exact: true }).waitFor();
		await page.getByRole('button', { name: 'Kosár ürítése' }).click();
		await expect.poll(() => page.locator('.basket .line').count()).toBe(0);
	});

	it('keeps "Fizetendő" and "Fizetés" in view on the checkout for every method, with a loyalty customer and a long basket', async () => {
		await reach('POS');
		await page.waitForURL(`${till.origin}/`);
		await page.locator('.search').waitFor();
		for (let n = 1; n <= LINES; n++) {
			await scan(`TOK-${n}`);
			await expect.poll(() => page.locator('.basket .line').count()).toBe(n);
		}
		await attachAnna();
		await page.getByRole('button', { name: 'Fizetés', exact: true }).click();
		await page.waitForURL(`${till.origin}/checkout`);
		// The points discount, and in cash the rounding, make the totals their tallest.
		// Typed again until it holds: the checkout's own load of the account may land after it.
		await expect
			.poll(async () => {
				await page.locator('#checkout-redeem').fill('301');
				return page.locator('.checkout .pos-totals').innerText();
			})
			.toContain('Pontkedvezmény (301 pont)');
		for (const [method, parts] of METHOD_PARTS) {
			await page.getByRole('button', { name: method, exact: true }).click();
			if (method === 'Készpénz') {
				// Enough handed over that the change shows too.
				for (let i = 0; i < 4; i++) await page.locator('.banknote').filter({ hasText: /^\s*20 000 Ft\s*$/ }).click();
				await expect.poll(() => page.locator('.checkout .pos-totals').innerText()).toContain('5 Ft-os kerekítés');
			}
			const selectors = [...parts, '.checkout .pos-totals .grand', '.checkout button.pay'];
			await expect
				.poll(async () => {
					const seen = [];
					for (const sel of selectors) seen.push(await inView(sel));
					return seen;
				}, { message: method })
				.toEqual(selectors.map(() => 'visible'));
			expect(await page.locator('.checkout .pos-totals .grand dt').innerText()).toMatch(/^Fizetendő/);
			expect(await page.locator('.checkout button.pay').innerText()).toMatch(/^Fizetés /);
		}
		expect(await page.evaluate(() => [document.scrollingElement!.scrollTop, scrollY])).toEqual([0, 0]);

		await page.getByRole('button', { name: 'Bezárás' }).click();
		await page.waitForURL(`${till.origin}/`);
		await page.getByRole('button', { name: 'Kosár ürítése' }).click();
		await expect.poll(() => page.locator('.basket .line').count()).toBe(0);
	});
});

describe('after printing a report', () => {
	const look = (selector: string) =>
		page.evaluate((sel) => {
			const el = document.querySelector(sel);
			if (!el) return null;
			const css = getComputedStyle(el);
			return [css.fontSize, css.fontWeight, css.letterSpacing, css.margin, css.padding, css.textAlign, css.borderTopWidth];
		}, selector);

	it("leaves another page's heading and table at their size while the report waits in the container", async () => {
		await page.setViewportSize(SCREENS[0]);
		const targets = [
			// The invoice's ".head h1" and the reports' "h2" and "th, td" would reach these.
			['Visszáru & Sztornó', '/refunds', '.refunds h1'],
			['Kassza & Zárás', '/register', '.page-area h2'],
			['Készlet', '/stock', '.stock-table td']
		] as const;
		const before: (string[] | null)[] = [];
		for (const [label, path, selector] of targets) {
			await reach(label);
			await page.waitForURL(`${till.origin}${path}`);
			await page.locator(selector).first().waitFor();
			before.push(await look(selector));
		}

		await reach('Kassza & Zárás');
		await page.waitForURL(`${till.origin}/register`);
		await page.getByRole('button', { name: 'X-Jelentés' }).click();
		await page.getByRole('dialog', { name: 'X-Jelentés Köztes Bizonylat' }).waitFor();
		await page.getByRole('button', { name: 'Nyomtatás / Mentés PDF-ként' }).click();
		await expect.poll(() => seen.filter((c) => c.cmd === 'print_window').length).toBe(1);
		// No afterprint came: the report and its style sheet are still in the page.
		expect(await page.locator('#pos-print-root style').count()).toBeGreaterThan(0);

		const after: (string[] | null)[] = [];
		for (const [label, path, selector] of targets) {
			await reach(label);
			await page.waitForURL(`${till.origin}${path}`);
			await page.locator(selector).first().waitFor();
			after.push(await look(selector));
		}
		expect(await page.locator('#pos-print-root').count()).toBe(1);
		expect(after).toEqual(before);
	});
});
