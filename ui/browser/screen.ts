// The till on the screens shops have, for the screen-* tests: a signed-in till with an open
// shift, a catalog long enough for a basket taller than its column and a loyalty customer, and
// the ways to reach a page and to tell whether a part of it is in view.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { pointAtBackend, signIn, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';
import { watchCommands, type SeenCommand } from './commands';
import { openForSale, scan } from './salePage';

export const SCREENS = [
	{ width: 1280, height: 800 },
	{ width: 1024, height: 768 }
];
export const MAIN = ['POS', '🎟️ Jegyek', '🍽️ Asztalok', 'Vevők', 'Javítások', 'Web rendelések', 'Készlet'];
export const MAIN_PATHS = ['/', '/ticketing', '/restaurant', '/customers', '/repairs', '/web-orders', '/stock'];
// Long enough that the checkout's list is taller than its column at both sizes.
export const LINES = 24;
// What the chosen method shows beside the amount due and the pay button.
export const METHOD_PARTS: [string, string[]][] = [
	['Készpénz', ['#tender-input', '.change .ok', '.keypad .wide:last-child']],
	['Bankkártya', []],
	['Belső Számla', ['#account-input']],
	['SZÉP Kártya', ['.szep input']]
];

// The file's till, there once useScreenTill's hook has started it: each screen-* file starts its own.
export let till: Till;
export let backend: FakeBackend;
export let page: Page;
/** The page's commands; print_window is answered here. */
export let seen: SeenCommand[];

/** Starts the file's till before its tests and stops it after them. */
export function useScreenTill() {
	beforeAll(startScreenTill);
	afterAll(() => stopAll(till, backend));
}

async function startScreenTill() {
	backend = await startFakeBackend();
	till = await startTill();
	page = till.page;
	// Printing would start a program here: the page's side is what is checked.
	seen = await watchCommands(page, { print_window: () => null });
	await signIn(till);
	await pointAtBackend(page, backend.url);
	const products = Array.from({ length: LINES }, (_, i) => i + 1);
	await openForSale(
		till,
		20000,
		products.map((n) => ({
			id: n,
			pid: `p-${n}`,
			name: `Szilikon tok Galaxy A${n}`,
			slug: `tok-${n}`,
			sku: `TOK-${n}`,
			price: 1990 + n * 100,
			barcode: `59990000${String(n).padStart(5, '0')}`,
			variants: [{ id: n, pid: `v-${n}`, sku: `TOK-${n}`, name: 'Fekete', price: 0, stock: 9 }]
		}))
	);
	till.sql(
		`INSERT INTO customers (id, pid, name, email, phone, address, loyalty_number)
		   VALUES (7, 'cust-7', 'Kiss Anna', 'anna@example.hu', '+36301112222', '', '12345678');
		 INSERT INTO loyalty_accounts (pid, customer_id, points_balance, total_points_earned, total_points_redeemed, tier)
		   VALUES ('acct-7', 7, 2400, 2400, 0, 'silver');`
	);
}

/** The header's entry: a button of the row when it fits, else an item of the "Több" menu. */
export async function reach(label: string): Promise<'row' | 'menu'> {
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

/** The sale page through the header, ready for a scan. */
export async function reachSale() {
	await reach('POS');
	await page.waitForURL(`${till.origin}/`);
	await page.locator('.search').waitFor();
}

/** Whether the element lies wholly inside the window and every part that clips it (a list that
 *  scrolls), and is the one drawn at its centre. */
export function inView(selector: string) {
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

export const line = (n: number) => `.basket .line:nth-child(${n})`;

/** The long basket: the LINES products scanned in turn, each line there before the next scan
 *  and `eachLine` checked on it. */
export async function fillBasket(eachLine: (n: number) => Promise<unknown> = async () => {}) {
	const lines = page.locator('.basket .line');
	for (let n = 1; n <= LINES; n++) {
		await scan(page, `TOK-${n}`);
		await expect.poll(() => lines.count()).toBe(n);
		await eachLine(n);
	}
}

export async function attachAnna() {
	await page.getByRole('button', { name: 'Vevő / Hűségtag kiválasztása' }).click();
	const picker = page.getByRole('dialog', { name: 'Vevő & Hűségtag kiválasztása' });
	await picker.getByRole('button', { name: /Kiss Anna/ }).click();
	await page.locator('.loyalty-panel .fold').waitFor();
}

/** What the cashier must see at every moment of a sale: the newest lines, the total, the pay button. */
export async function basketInView(newest: number) {
	const seen = [];
	for (const n of [newest - 2, newest - 1, newest]) seen.push(await inView(line(n)));
	seen.push(await inView('.basket .pos-totals .grand'), await inView('.basket button.pay'));
	return seen;
}
export const ALL_VISIBLE = Array(5).fill('visible');

/** The file's tests once on each screen, each round from the sale page. */
export const onEachScreen = (tests: (screen: { width: number; height: number }) => void) =>
	describe.each(SCREENS)('a $width×$height screen', (screen) => {
		beforeAll(() => openOn(screen));
		tests(screen);
	});

/** A test once on each of the screens (`$width×$height` in its name) with the page `pageOf`
 *  answers, which is put back on the larger one after each. */
export const itOnEachScreen = (name: string, pageOf: () => Page, test: (screen: { width: number; height: number }) => Promise<void>) =>
	it.each(SCREENS)(name, async (screen) => {
		await pageOf().setViewportSize(screen);
		try {
			await test(screen);
		} finally {
			await pageOf().setViewportSize(SCREENS[0]);
		}
	});

/** The page on one of the screens, at the sale page. */
export async function openOn(screen: { width: number; height: number }) {
	await page.setViewportSize(screen);
	await page.goto(`${till.origin}/`);
	await page.locator('.main-nav').waitFor();
	// Until the register answers, the badge says "Kassza: Zárva" and is wider: at 1024 px the
	// row then holds one entry fewer than once it says the register is open.
	await page.locator('.shift-badge', { hasText: 'Kassza: Nyitva' }).waitFor();
}
