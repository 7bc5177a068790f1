// A shop's day at the till, played through the pages as a cashier would, and the checks of
// what it left behind in pos.db and at the backend. The day is a function so that other tests
// can play it with the backend failing or the till killed between (or inside) its steps.
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { hookCommands, type CommandTurn, type SentCommand } from './commands';
import { invoke, startFakeBackend, startTill, type FakeBackend, type Till } from './till';
import { makeShop, type Shop, type ShopCustomer, type ShopProduct, type StaffMember } from './shop';
import { addColourCase, colourIntake, colourIntakeMovements } from './day-stock';
import { payTableInCash, seatTable, type RestaurantPayment } from './day-restaurant';

export type { FakeBackend } from './till';

/** The till the day is played on; a restarted till replaces it (new address, page, memory). */
export interface DayTill {
	address: string;
	origin: string;
	dataDir: string;
	page: Page;
	sql(statements: string): string[];
	stop(): Promise<void>;
}

export type Step =
	| 'pull'
	| 'colour-intake'
	| 'sign-in'
	| 'open-register'
	| 'cash-sale'
	| 'card-sale-points'
	| 'redeem-sale'
	| 'account-sale'
	| 'scanned-sale'
	| 'invoice'
	| 'drawer-movement'
	| 'cash-in'
	| 'refund'
	| 'restaurant-cash'
	| 'cash-refund'
	| 'x-report'
	| 'count-drawer'
	| 'close-register'
	| 'z-report'
	| 'sign-out';

export type SaleStep = 'cash-sale' | 'card-sale-points' | 'redeem-sale' | 'account-sale' | 'scanned-sale';

/**
 * The order of the day. The pages show nothing but the login until a cashier is signed in,
 * so the sale page's first catalog pull comes right after the sign-in.
 */
export const DAY_STEPS: readonly Step[] = [
	'sign-in',
	'pull',
	'colour-intake',
	'open-register',
	'cash-sale',
	'card-sale-points',
	'redeem-sale',
	'account-sale',
	'scanned-sale',
	'invoice',
	'drawer-movement',
	'refund',
	'count-drawer',
	'close-register',
	'z-report',
	'sign-out'
];

export interface SaleLine {
	product: ShopProduct;
	quantity: number;
	/** How the cashier put it into the basket. */
	by: 'search' | 'scan';
}

/** One press of the pay button, and what the page saw of it. */
export interface SaleAttempt {
	step: SaleStep;
	lines: SaleLine[];
	method: 'cash' | 'card' | 'internal_account';
	customer?: ShopCustomer;
	pointsToRedeem: number;
	/** The customer's tier discount shown at the checkout, in percent. */
	tierPercent: number;
	/** The basket after the tier discount, before points. */
	subtotal: number;
	/** What the sale is paid with (cash: to the nearest 5 Ft). */
	payable: number;
	/** The order the page sent to `create_order` (as the page built it). */
	request?: Record<string, unknown>;
	/** When the core's answer to it came, on its way to the page (`Date.now()`). */
	answeredAt?: number;
	/** The page showed the finished sale: the core's answer reached it. */
	acknowledged: boolean;
	/** The till was killed (or replaced) while the sale was being recorded. */
	interrupted: boolean;
	orderNumber?: string;
	orderId?: number;
	/** The finished screen's text, for the points lines and the problems it reports. */
	doneText?: string;
	change?: number;
	/** What the sale page's loyalty panel showed: the tier's percent and the points it promised. */
	panel?: { percent: number; preview: number };
}

export interface DrawerMovement {
	movementType: 'cash_in' | 'cash_out';
	amount: number;
	reason: string;
}

export interface RefundRecord {
	orderNumber: string;
	product: ShopProduct;
	quantity: number;
	amount: number;
	method: 'cash' | 'card';
}

/** A printed shift report (X or Z) as the register page built it. */
export interface ZReport {
	/** The Z report's number (empty for an X report). */
	number: string;
	/** Each row of the report's tables, by its first cell: the cells as shown. */
	rows: Record<string, string[]>;
	/** The summary box lines of the drawer: label → value as shown. */
	boxes: Record<string, string>;
}

export interface Day {
	till: DayTill;
	backend: FakeBackend;
	shop: Shop;
	cashier: StaffMember;
	openingCash: number;
	shiftPid?: string;
	/** Every press of a pay button, in order (an interrupted one and its retry are two). */
	sales: SaleAttempt[];
	movements: DrawerMovement[];
	/** The card refund ('refund'). */
	refund?: RefundRecord;
	/** The cash refund ('cash-refund'), of the cash sale. */
	cashRefund?: RefundRecord;
	/** The table paid in cash at the restaurant page ('restaurant-cash'). */
	restaurant?: RestaurantPayment;
	/**
	 * `rows`: the printed invoice's gross column; `net`, `vat`, `rounding` and `total` its
	 * totals box.
	 */
	invoice?: { orderNumber: string; number: string; rows?: number[]; net?: number; vat?: number; rounding?: number; total?: number };
	/** What the cashier counted and the card terminal reported at closing. */
	closing?: { counted: number; cardTerminal: number; expected: number };
	zNumber?: string;
	zReport?: ZReport;
	/** The X report printed while the shift was open ('x-report'). */
	xReport?: ZReport;
	/** Commands the pages sent that were answered in place of the core (printing, opening). */
	stubbed: { cmd: string; args: Record<string, unknown> }[];
	/** Steps played to their end. */
	done: Step[];
	/** Steps left out of this day (they need what it lacks, such as a reachable backend). */
	skip?: Step[];
	/** The steps this day plays, in order (DAY_STEPS when not given). */
	steps?: readonly Step[];
}

export interface DayHooks {
	/**
	 * May kill and restart the till (day.till replaced). Not before 'invoice': the invoice is
	 * issued from the finished screen of the sale before it, which a new page no longer has.
	 */
	before?(step: Step, day: Day): Promise<void>;
	/** May switch the backend's failure mode. */
	after?(step: Step, day: Day): Promise<void>;
	/**
	 * Called right after the page asks the core to record a sale (the pay click), before the
	 * page shows the result: the core has the request; its answer waits for this hook.
	 */
	whileRecording?(step: Step, day: Day): Promise<void>;
}

export const INVOICE_NUMBER = 'DS-2026/0001';
export const CURRENCY_PER_POINT = 20;
export const LOYALTY_TIERS = [
	{ name: 'bronze', display_name: 'Bronz', min_points: 0, discount_percent: 3 },
	{ name: 'silver', display_name: 'Ezüst', min_points: 2000, discount_percent: 5 }
];
const INVOICE_PDF = '%PDF-1.4 day invoice';
export const ACCOUNT = {
	identifier: 'HA-0042',
	pin: '4321',
	verified: {
		valid: true,
		requires_pin: true,
		account_name: 'Büfé Kft.',
		account_number: 'HA-0042',
		customer_name: 'Nagy Béla',
		available_credit: 500000
	}
};

/** What the day sells, by step: the goods are fixed so the checks can add them up. */
export function dayPlan(shop: Shop) {
	const p = (n: number) => shop.products[n - 1];
	const customer = shop.customers[6];
	return {
		'cash-sale': { lines: [{ product: p(12), quantity: 2, by: 'search' }, { product: p(3), quantity: 1, by: 'search' }], method: 'cash' },
		'card-sale-points': {
			lines: [{ product: p(25), quantity: 1, by: 'search' }, { product: p(5), quantity: 2, by: 'search' }],
			method: 'card',
			customer
		},
		'redeem-sale': { lines: [{ product: p(41), quantity: 1, by: 'search' }], method: 'cash', customer, pointsToRedeem: 800 },
		'account-sale': { lines: [{ product: p(77), quantity: 3, by: 'search' }], method: 'internal_account' },
		'scanned-sale': { lines: [{ product: p(999), quantity: 1, by: 'scan' }, { product: p(504), quantity: 1, by: 'scan' }], method: 'card', customer }
	} satisfies Record<SaleStep, Omit<SaleAttempt, 'step' | 'lines' | 'payable' | 'subtotal' | 'tierPercent' | 'acknowledged' | 'interrupted' | 'pointsToRedeem'> & { lines: SaleLine[]; pointsToRedeem?: number }>;
}

// ------------------------------------------------------------------ setting up

async function post(url: string, body: unknown): Promise<void> {
	const res = await fetch(url, { method: 'POST', body: JSON.stringify(body) });
	if (!res.ok) throw new Error(`${url}: ${res.status} ${await res.text()}`);
}

/** The routes the day needs beyond the fake backend's shop. */
export async function scriptDayRoutes(backend: FakeBackend): Promise<void> {
	await backend.script({
		routes: [
			{
				method: 'POST',
				prefix: '/api/orders/',
				answer: {
					status: 201,
					json: {
						id: 'inv-day-1',
						number: INVOICE_NUMBER,
						url: `${backend.url}/invoices/1`,
						pdf_url: `${backend.url}/files/invoice.pdf`,
						status: 'issued'
					}
				}
			},
			{ method: 'GET', path: '/files/invoice.pdf', answer: { status: 200, body: INVOICE_PDF, content_type: 'application/pdf' } },
			{
				method: 'POST',
				path: '/api/internal-accounts/verify',
				answers: [{ json: ACCOUNT.verified }, { json: { ...ACCOUNT.verified, pin_valid: true } }]
			},
			{ method: 'POST', path: '/api/internal-accounts/charge', answer: { json: { ok: true } } },
			// The refunds page also lists the web shop's returns: none today.
			{ method: 'GET', path: '/api/returns', answer: { json: [] } },
			// The shop's loyalty rules: every member has a tier discount, and points have their own rate.
			{ method: 'GET', path: '/api/loyalty/settings', answer: { json: { currency_per_point: CURRENCY_PER_POINT } } },
			{ method: 'GET', path: '/api/loyalty/tiers', answer: { json: LOYALTY_TIERS } }
		]
	});
}

/** A command sent to the till's loopback host without a page, as the installer does. */
async function command(till: DayTill, cmd: string, args: object): Promise<unknown> {
	const token = new URL(till.address).searchParams.get('token') ?? '';
	const res = await fetch(`${till.origin}/__dorvo__/invoke`, {
		method: 'POST',
		headers: { 'Content-Type': 'application/json', 'X-Dorvo-Token': token },
		body: JSON.stringify({ cmd, args })
	});
	const answer = (await res.json()) as { ok?: unknown; err?: unknown };
	if (!res.ok || !('ok' in answer)) throw new Error(`${cmd}: ${res.status} ${JSON.stringify(answer)}`);
	return answer.ok;
}

/**
 * The device's credentials and the shop's VAT mode, put into a new till from outside before
 * any page opens (a page opened first would settle the VAT mode on its own meanwhile).
 */
export async function provisionTill(till: DayTill, backend: FakeBackend, shop: Shop): Promise<void> {
	const farFuture = String(Math.floor(Date.now() / 1000) + 10 * 365 * 86400);
	for (const [key, value] of [
		['api_url', backend.url],
		['pos_api_url', backend.url],
		['pos_token', shop.device_token],
		['pos_token_expires', farFuture],
		// The shop charges the general 27 % VAT.
		['vat_mode', 'standard'],
		['tax_rate', '27']
	]) {
		await command(till, 'save_setting', { key, value });
	}
	// Every outbox item ever queued, kept beside the outbox: the push deletes what it sent.
	till.sql(
		`CREATE TABLE IF NOT EXISTS day_outbox_log (queue_id INTEGER, action TEXT, entity_type TEXT, entity_id INTEGER, data TEXT);
		 CREATE TRIGGER IF NOT EXISTS day_outbox_logged AFTER INSERT ON sync_queue BEGIN
		   INSERT INTO day_outbox_log VALUES (NEW.id, NEW.action, NEW.entity_type, NEW.entity_id, NEW.data);
		 END;`
	);
}

/** A fresh fake backend made the shop's: its catalog, customers and staff, and the day's routes. */
export async function prepareBackend(backend: FakeBackend, shop: Shop): Promise<void> {
	await post(`${backend.url}/__fake/shop`, shop);
	await scriptDayRoutes(backend);
}

/** A till whose background push runs every 3 s instead of 30: what it delivers, it delivers soon. */
export const quickPushTill = () => startTill({ env: { DORVO_TEST_SYNC_PERIOD_MS: '3000' } });

/** A query's one figure (a COUNT, a sum) on the day's till. */
export const count = (till: DayTill, query: string) => Number(till.sql(query)[0]);

export async function setUpDay(
	options: { products?: number; customers?: number; startTill?: () => Promise<DayTill> } = {}
): Promise<Day> {
	const shop = makeShop(options.products ?? 1000, options.customers ?? 50);
	addColourCase(shop);
	const backend = await startFakeBackend();
	await prepareBackend(backend, shop);
	const till = await (options.startTill ?? (() => startTill() as Promise<Till>))();
	const day: Day = {
		till,
		backend,
		shop,
		cashier: shop.staff[0],
		openingCash: 20000,
		sales: [],
		movements: [],
		stubbed: [],
		done: []
	};
	await provisionTill(till, backend, shop);
	return day;
}

// ------------------------------------------------------------------ the page side

const text = (s: string) => s.replace(/\s+/g, ' ').trim();
/** Waits as long as a busy machine may need (the default second is short under CI's load). */
const poll = <T>(fn: () => T | Promise<T>, options: { timeout?: number; interval?: number } = {}) =>
	expect.poll(fn, { timeout: 10_000, ...options });
const sum = (xs: number[]) => xs.reduce((a, b) => a + b, 0);
/** The first amount in a text: "Fizetés 12 345 Ft" → 12345, "-1 500 Ft" → -1500, "-" → NaN. */
export function forints(s: string): number {
	const m = /([+-])?\s*(\d(?:[\d\s]*\d)?)/.exec(s);
	return m ? Number(`${m[1] ?? ''}${m[2].replace(/\s/g, '')}`) : NaN;
}

interface Recording {
	step: SaleStep;
	hooks: DayHooks;
	request?: Record<string, unknown>;
	answered?: boolean;
	answeredAt?: number;
	hookError?: unknown;
	finished?: Promise<void>;
}

const recordingOf = new WeakMap<Day, Recording>();
/** The day each page was last brought into: its route handler serves that one. */
const dayOf = new WeakMap<Page, Day>();

/** Printing and opening documents would start programs here: answered in place of the core. */
const STUBS: Record<string, () => unknown> = {
	print_window: () => null,
	open_html_document: () => '/tmp/day-document.html'
};

async function onCommand(day: Day, sent: SentCommand): Promise<CommandTurn> {
	const { cmd, args } = sent;
	if (cmd in STUBS) {
		day.stubbed.push({ cmd, args });
		return { answer: STUBS[cmd]() };
	}
	const rec = recordingOf.get(day);
	if (cmd !== 'create_order' || !rec || rec.request) return undefined;
	rec.request = args.order as Record<string, unknown>;
	let release!: () => void;
	rec.finished = new Promise((r) => (release = r));
	try {
		// The sale goes to the core from here, as the page sent it, so that the hook runs while
		// the core records it and the page has the answer only after both.
		const answer = fetch(sent.url, { method: 'POST', headers: sent.headers, body: sent.body }).then(async (res) => ({
			status: res.status,
			body: await res.text()
		}));
		// A till killed by the hook breaks this off before it is awaited below.
		answer.catch(() => {});
		try {
			await rec.hooks.whileRecording?.(rec.step, day);
		} catch (e) {
			rec.hookError = e;
		}
		try {
			const reply = await answer;
			rec.answeredAt = Date.now();
			rec.answered = 'ok' in JSON.parse(reply.body);
			return { reply };
		} catch {
			rec.answered = false;
			return { fail: true };
		}
	} finally {
		release();
	}
}

/** Brings the page to the till's pages: a new till is first opened at its own address. */
async function arrive(day: Day): Promise<Page> {
	const { page } = day.till;
	const known = dayOf.has(page);
	dayOf.set(page, day);
	if (!known) {
		await hookCommands(page, (sent) => onCommand(dayOf.get(page)!, sent));
		page.on('console', (m) => {
			// The report preview's frame runs no scripts by design: its print script is refused.
			if (m.type() === 'error' && !/fonts\.googleapis|about:srcdoc/.test(m.text())) console.log(`[page] ${m.text()}`);
		});
		page.on('dialog', (d) => void d.dismiss().catch(() => {}));
		await page.goto(day.till.address);
		await page.waitForURL(/\/(login)?$/);
	}
	return page;
}

const MAIN = new Map([
	['/', 'POS'],
	['/customers', 'Vevők'],
	['/stock', 'Készlet'],
	['/restaurant', '🍽️ Asztalok']
]);
const MORE = new Map([
	['/register', 'Kassza & Zárás'],
	['/reports', 'Jelentések'],
	['/refunds', 'Visszáru & Sztornó']
]);

/** Goes to a page by the navigation, as a cashier does (the pages keep their memory). */
async function open(day: Day, path: string): Promise<Page> {
	const page = await arrive(day);
	const here = new URL(page.url()).pathname;
	if (here === path) return page;
	if (here === '/checkout' && (await page.locator('.done-card').count()) > 0) {
		await page.getByRole('button', { name: 'Kész / Új eladás' }).click();
		await page.waitForURL(`${day.till.origin}/`);
		if (path === '/') return page;
	}
	const nav = page.locator('.main-nav');
	await nav.waitFor();
	// A narrow window moves the main entries that do not fit into "Több".
	const inRow = MAIN.has(path) ? nav.locator('.nav-row').getByRole('button', { name: MAIN.get(path)!, exact: true }) : null;
	if (inRow && (await inRow.count()) > 0) {
		await inRow.click();
	} else {
		await nav.getByRole('button', { name: 'Több' }).click();
		await page.getByRole('menuitem', { name: MAIN.get(path) ?? MORE.get(path)!, exact: true }).click();
	}
	await page.waitForURL(`${day.till.origin}${path}`);
	return page;
}

async function closeKeyboard(page: Page) {
	const keyboard = page.getByRole('region', { name: 'Képernyő billentyűzet' });
	if ((await keyboard.count()) > 0) {
		await keyboard.getByRole('button', { name: '✓ Kész' }).click();
		await keyboard.waitFor({ state: 'detached' });
	}
}

async function signIn(day: Day) {
	const page = await arrive(day);
	await page.goto(`${day.till.origin}/login`);
	await page.getByText('Válassza ki a dolgozót').waitFor();
	await page.getByRole('button', { name: new RegExp(day.cashier.name) }).click();
	for (const d of day.cashier.pin) await page.locator('.pad').getByRole('button', { name: d, exact: true }).click();
	await page.getByRole('button', { name: 'Belépés', exact: true }).click();
	await page.waitForURL(`${day.till.origin}/`);
	await poll(() => page.locator('header .cashier-name').innerText()).toBe(day.cashier.name);
}

async function pull(day: Day) {
	const page = await open(day, '/');
	// The sale page pulls the catalog by itself when the till has none.
	await page.locator('.search').waitFor();
	const count = day.shop.products.length;
	await expect
		.poll(() => page.locator('.view-head .pos-badge').innerText(), { timeout: 30_000 })
		.toBe(`${day.shop.categories.length} főkategória • ${count} termék`);
}

async function openRegister(day: Day) {
	const page = await open(day, '/register');
	await page.getByText('A Kassza Jelenleg Zárva Van').waitFor();
	await page.getByLabel('Kezdő Készpénz (Váltópénz)').fill(String(day.openingCash));
	await closeKeyboard(page);
	await page.getByRole('button', { name: 'Kassza Megnyitása & Műszak Indítása' }).click();
	await page.getByText('Aktív Műszak Folyamatban').waitFor();
	day.shiftPid = day.till.sql("SELECT pid FROM cash_register_shifts WHERE status = 'open' ORDER BY id DESC LIMIT 1")[0];
}

async function addLine(page: Page, line: SaleLine) {
	const basket = page.locator('.basket .line');
	const before = await basket.count();
	if (line.by === 'scan') {
		for (let i = 0; i < line.quantity; i++) {
			await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
			await page.keyboard.type(line.product.sku);
			await page.keyboard.press('Enter');
			await poll(() => basket.filter({ hasText: line.product.name }).count()).toBe(1);
		}
	} else {
		await page.locator('.search').fill(line.product.name);
		const card = page.locator('.product-card', { hasText: line.product.name });
		for (let i = 0; i < line.quantity; i++) await card.click();
	}
	await poll(() => basket.count()).toBe(before + 1);
	const qty = basket.filter({ hasText: line.product.name }).locator('.qty-n');
	await poll(() => qty.innerText()).toBe(String(line.quantity));
	await page.locator('.search').fill('');
}

async function attachCustomer(page: Page, customer: ShopCustomer) {
	await page.getByRole('button', { name: 'Vevő / Hűségtag kiválasztása' }).click();
	const picker = page.getByRole('dialog', { name: 'Vevő & Hűségtag kiválasztása' });
	await picker.locator('.picker-search').fill(customer.phone);
	await picker.getByRole('button', { name: new RegExp(customer.name) }).click();
	// The panel comes folded; its details open on a tap.
	await page.locator('.loyalty-panel .fold').click();
	await page.locator('.loyalty-panel .details').waitFor();
}

/** The notes a cashier takes: the smallest single note that covers the amount. */
function noteFor(amount: number): number {
	const note = [1000, 2000, 5000, 10000, 20000].find((n) => n >= amount);
	if (!note) throw new Error(`no single note covers ${amount}`);
	return note;
}

async function pay(day: Day, step: SaleStep, hooks: DayHooks): Promise<void> {
	const plan = dayPlan(day.shop)[step] as { lines: SaleLine[]; method: SaleAttempt['method']; customer?: ShopCustomer; pointsToRedeem?: number };
	const till = day.till;
	const page = await open(day, '/');
	await page.getByRole('button', { name: 'Fizetés', exact: true }).waitFor();
	expect(await page.locator('.basket .line').count(), 'the basket is empty at a new sale').toBe(0);
	for (const line of plan.lines) await addLine(page, line);
	if (plan.customer) await attachCustomer(page, plan.customer);
	if (plan.pointsToRedeem) {
		await page.locator('#loyalty-redeem').fill(String(plan.pointsToRedeem));
		await poll(async () => text(await page.locator('.basket .pos-totals').innerText())).toContain(`Pontkedvezmény (${plan.pointsToRedeem} pont)`);
	}
	let panel: SaleAttempt['panel'];
	if (plan.customer) {
		const shown = text(await page.locator('.loyalty-panel').innerText());
		panel = {
			percent: Number(/kedvezmény: (\d+(?:\.\d+)?)%/.exec(shown)?.[1] ?? 0),
			preview: Number(/\+(\d+) pont jóváírásra kerül/.exec(shown)?.[1] ?? 0)
		};
	}
	await page.getByRole('button', { name: 'Fizetés', exact: true }).click();
	await page.waitForURL(`${till.origin}/checkout`);
	const payButton = page.locator('button.pay');
	await payButton.waitFor();
	let change: number | undefined;
	if (plan.method === 'card') {
		await page.getByRole('button', { name: 'Bankkártya' }).click();
	} else if (plan.method === 'internal_account') {
		await page.getByRole('button', { name: 'Belső Számla' }).click();
		await page.locator('#account-input').fill(ACCOUNT.identifier);
		await page.locator('#account-input').press('Enter');
		const pad = page.getByRole('dialog', { name: 'Vendég PIN Hitelesítés' });
		await pad.waitFor();
		for (const d of ACCOUNT.pin) await pad.getByRole('button', { name: d, exact: true }).click();
		await pad.waitFor({ state: 'detached' });
		await page.locator('.account-card', { hasText: 'Fedezet rendben' }).waitFor();
	}
	// The page's totals, worked out again: the tier's discount, then the points, then (for
	// cash) the nearest 5 Ft, halves upward.
	const totalsText = text(await page.locator('.pos-totals').first().innerText());
	const tierPercent = Number(/kedvezmény \((\d+(?:\.\d+)?)%\)/.exec(totalsText)?.[1] ?? 0);
	const gross = sum(plan.lines.map((l) => l.product.price * l.quantity));
	// Whole forints, halves up, whatever the method.
	const subtotal = Math.round(gross - (gross * tierPercent) / 100);
	const total = Math.max(0, subtotal - (plan.pointsToRedeem ?? 0));
	const payable = plan.method === 'cash' ? Math.floor(total / 5 + 0.5) * 5 : total;
	expect(forints(await payButton.innerText()), `${step}: the pay button`).toBe(Math.round(payable));
	if (plan.method === 'cash') {
		const note = noteFor(payable);
		const label = (await page.locator('.banknote').allInnerTexts()).find((t) => forints(t) === note);
		await page.locator('.banknote').filter({ hasText: new RegExp(`^\\s*${label!.trim()}\\s*$`) }).click();
		change = note - payable;
		await poll(async () => text(await page.locator('.change').innerText())).toContain('Visszajáró:');
		expect(forints(await page.locator('.change').innerText()), 'change').toBe(change);
	}
	await poll(() => payButton.isDisabled()).toBe(false);

	const attempt: SaleAttempt = {
		step,
		lines: plan.lines,
		method: plan.method,
		customer: plan.customer,
		pointsToRedeem: plan.pointsToRedeem ?? 0,
		tierPercent,
		subtotal,
		payable,
		acknowledged: false,
		interrupted: false,
		change,
		panel
	};
	day.sales.push(attempt);
	const rec: Recording = { step, hooks };
	recordingOf.set(day, rec);
	try {
		await payButton.click();
		// The pay click reaches the core, which answers once the hook lets it.
		await poll(() => rec.finished !== undefined, { timeout: 10_000 }).toBe(true);
		await rec.finished;
	} finally {
		recordingOf.delete(day);
	}
	attempt.request = rec.request;
	attempt.answeredAt = rec.answeredAt;
	if (rec.hookError) throw rec.hookError;
	attempt.interrupted = day.till !== till;
	if (rec.answered) {
		try {
			const done = page.locator('.done-card');
			await done.waitFor({ timeout: attempt.interrupted ? 3000 : 15_000 });
			attempt.doneText = text(await done.innerText());
			attempt.orderNumber = (await page.locator('.order-no').innerText()).replace('Rendelés #', '').trim();
			attempt.acknowledged = true;
		} catch (e) {
			if (!attempt.interrupted) throw e;
		}
	}
	if (attempt.acknowledged) {
		const [id] = day.till.sql(`SELECT id FROM orders WHERE order_number = '${attempt.orderNumber}'`);
		attempt.orderId = Number(id);
		// The points are credited and redeemed after the sale is recorded, on the same screen.
		if (plan.customer && !attempt.interrupted) {
			await poll(() => page.locator('.done-card').innerText()).toMatch(/pont jóváírva|sikertelen/);
			attempt.doneText = text(await page.locator('.done-card').innerText());
		}
	} else if (!attempt.interrupted) {
		throw new Error(`${step}: the sale was not recorded`);
	} else {
		// The customer is still at the till: the cashier rings the sale up again.
		await pay(day, step, { ...hooks, whileRecording: undefined });
	}
}

async function issueInvoice(day: Day) {
	const page = day.till.page;
	const last = day.sales.at(-1);
	const done = page.locator('.done-card');
	if (!last?.acknowledged || new URL(page.url()).pathname !== '/checkout' || (await done.count()) === 0) {
		throw new Error("invoice: the finished sale must still be on the screen (no restart between 'scanned-sale' and 'invoice')");
	}
	await page.getByRole('button', { name: 'Számla kiállítása a vásárlásról' }).click();
	await page.getByLabel('Vevő teljes neve *').fill('Minta Vevő Kft.');
	await closeKeyboard(page);
	// The printed document, kept as it was put into the print container (it is taken out after).
	await page.evaluate(() => {
		const w = window as unknown as { __dayInvoice?: string };
		new MutationObserver(() => {
			const doc = document.querySelector('#pos-print-root');
			if (doc?.querySelector('.totals .grand')) w.__dayInvoice ??= doc.innerHTML;
		}).observe(document.body, { childList: true, subtree: true });
	});
	await page.getByRole('button', { name: 'Kiállítás & Nyomtatás' }).click();
	await poll(() => page.locator('[data-invoice-number]').textContent(), { timeout: 15_000 }).toBe(INVOICE_NUMBER);
	await poll(() => page.evaluate(() => (window as unknown as { __dayInvoice?: string }).__dayInvoice != null)).toBe(true);
	const printed = await page.evaluate(() => {
		const root = document.createElement('div');
		root.innerHTML = (window as unknown as { __dayInvoice: string }).__dayInvoice;
		const last = (el: Element | null | undefined) => el?.lastElementChild?.textContent ?? '';
		const totalsRow = (label: string) => last([...root.querySelectorAll('.totals .row')].find((r) => r.textContent!.startsWith(label)));
		return {
			rows: [...root.querySelectorAll('tbody tr')].map((tr) => last(tr)),
			net: totalsRow('Nettó összeg'),
			vat: totalsRow('ÁFA összeg'),
			rounding: totalsRow('Kerekítés'),
			total: last(root.querySelector('.totals .grand'))
		};
	});
	day.invoice = {
		orderNumber: last.orderNumber!,
		number: INVOICE_NUMBER,
		rows: printed.rows.map(forints),
		net: forints(printed.net),
		vat: forints(printed.vat),
		rounding: printed.rounding ? forints(printed.rounding) : 0,
		total: forints(printed.total)
	};
}

async function drawerMovement(day: Day, movement: DrawerMovement) {
	const page = await open(day, '/register');
	await page.getByText('Aktív Műszak Folyamatban').waitFor();
	await page.getByRole('button', { name: 'Készpénzmozgás (Ki/Be)' }).click();
	const dialog = page.getByRole('dialog', { name: 'Napközbeni Készpénzmozgás' });
	await dialog
		.getByRole('button', { name: movement.movementType === 'cash_out' ? 'Készpénz Kifizetés (Kivét)' : 'Készpénz Befizetés (Kasszafeltöltés)' })
		.click();
	await dialog.getByLabel('Összeg (Ft) *').fill(String(movement.amount));
	await dialog.getByLabel('Indoklás / Cél *').fill(movement.reason);
	await closeKeyboard(page);
	await dialog.getByRole('button', { name: 'Készpénzmozgás Rögzítése' }).click();
	await dialog.waitFor({ state: 'detached' });
	await page.locator('table.movements tbody tr', { hasText: movement.reason }).waitFor();
	day.movements.push(movement);
}

/** One of the two pieces of a sale's two-piece line comes back, paid back the sale's way. */
async function refund(day: Day, from: SaleStep, method: RefundRecord['method']): Promise<RefundRecord> {
	const sale = day.sales.find((s) => s.step === from && s.acknowledged);
	if (!sale) throw new Error(`refund: the ${from} was not recorded`);
	const line = sale.lines.find((l) => l.quantity === 2)!;
	const page = await open(day, '/refunds');
	await page.getByRole('button', { name: 'Új bolti visszáru / Sztornó' }).click();
	await page.locator('.order-card', { hasText: sale.orderNumber! }).getByRole('button', { name: 'Kiválasztás visszavételhez →' }).click();
	await page.getByRole('checkbox', { name: `${line.product.name} kiválasztása` }).waitFor();
	for (const other of sale.lines) {
		if (other !== line) await page.getByRole('checkbox', { name: `${other.product.name} kiválasztása` }).uncheck();
	}
	// One of the two pieces comes back.
	await page.locator('.line', { hasText: line.product.name }).getByRole('button', { name: '−' }).click();
	await page.locator('.quick').getByRole('button', { name: 'Méretcsere' }).click();
	// It goes back the way it was paid: what the piece paid of the sale's total.
	await page
		.getByRole('radio', { name: method === 'card' ? 'Bankkártya (visszautalás / POS storno)' : 'Készpénz (kasszából visszaadva)' })
		.check();
	// In cash the sale's first refund goes to the nearest 5 Ft, as its payment did.
	const exact = paidFor(day, sale.orderNumber!, line, 1);
	const amount = method === 'cash' ? Math.floor(exact / 5 + 0.5) * 5 : exact;
	await poll(async () => forints(await page.locator('strong.sum').innerText()), { timeout: 5000 }).toBe(amount);
	await page.getByRole('button', { name: /^Visszáru jóváhagyása/ }).click();
	await page.getByText('1 visszavételi tétel sikeresen lekönyvelve és visszatérítve!').waitFor();
	await page.locator('.return-card', { hasText: sale.orderNumber! }).filter({ hasText: 'Befejezve' }).first().waitFor();
	return { orderNumber: sale.orderNumber!, product: line.product, quantity: 1, amount, method };
}

async function restaurantCash(day: Day) {
	await seatTable(day.backend.url);
	const page = await open(day, '/restaurant');
	day.restaurant = await payTableInCash(page, forints);
}

const wizardOf = (page: Page) => page.getByRole('dialog', { name: 'Napi Kasszazárás (Z-Zárás)' });

async function countDrawer(day: Day) {
	const page = await open(day, '/register');
	await page.getByText('Aktív Műszak Folyamatban').waitFor();
	await page.getByRole('button', { name: 'Frissítés' }).click();
	const figure = page.locator('[data-figure="expected"] strong');
	await figure.waitFor();
	const expected = forints(await figure.innerText());
	await page.getByRole('button', { name: 'Napi Zárás (Z-Zárás)' }).click();
	const wizard = wizardOf(page);
	// The drawer holds what it should: counted note by note and coin by coin.
	const fields = wizard.locator('.denomination');
	await fields.first().waitFor();
	let rest = expected;
	for (const row of await fields.all()) {
		const value = Number(await row.getAttribute('data-denomination'));
		const n = Math.floor(rest / value);
		if (n === 0) continue;
		rest -= n * value;
		await row.locator('input').fill(String(n));
	}
	expect(rest, 'the expected cash is whole fives').toBe(0);
	await closeKeyboard(page);
	await poll(async () => forints(await wizard.locator('[data-counted]').innerText())).toBe(expected);
	await wizard.getByRole('button', { name: 'Következő: Bankkártya →' }).click();
	const terminal = wizard.getByLabel('Bankkártya terminál napi záróösszege (Ft) *');
	const cardTerminal = Number(await terminal.inputValue());
	await wizard.getByRole('button', { name: 'Következő: Összegzés →' }).click();
	await wizard.locator('[data-difference]').waitFor();
	day.closing = { counted: expected, cardTerminal, expected };
}

async function closeRegister(day: Day) {
	let page = day.till.page;
	if ((await wizardOf(page).count()) === 0) {
		// A restarted till forgot the open wizard: count again.
		await countDrawer(day);
		page = day.till.page;
	}
	await wizardOf(page).getByRole('button', { name: 'Kassza Végleges Lezárása (Z-Zárás)' }).click();
	await page.getByText('Műszak sikeresen lezárva!').waitFor();
	const result = await page.locator('.result').innerText();
	day.zNumber = /Z-Bizonylatszám: (Z-\d+)/.exec(result)?.[1];
	expect(day.zNumber).toBeTruthy();
}

async function zReport(day: Day) {
	const page = await open(day, '/register');
	const printedBefore = day.stubbed.filter((c) => c.cmd === 'print_window').length;
	const fromResult = page.getByRole('button', { name: 'Z-Jelentés Nyomtatása / PDF Megnyitása' });
	if ((await fromResult.count()) > 0) {
		await fromResult.click();
	} else {
		await page.locator('.history tbody tr', { hasText: day.zNumber! }).getByRole('button', { name: 'Z-Jelentés' }).click();
	}
	const preview = page.getByRole('dialog', { name: /^Z-Jelentés Zárási Bizonylat/ });
	await preview.waitFor();
	const doc = page.frameLocator('iframe[title="Z-Report Preview"]');
	await poll(() => doc.locator('body').innerText()).toContain(day.zNumber!);
	if ((await fromResult.count()) > 0) {
		await poll(() => day.stubbed.filter((c) => c.cmd === 'print_window').length).toBe(printedBefore + 1);
	}
	day.zReport = { ...(await readReport(page)), number: day.zNumber! };
	await preview.getByRole('button', { name: 'Bezárás' }).click();
}

async function xReport(day: Day) {
	const page = await open(day, '/register');
	await page.getByText('Aktív Műszak Folyamatban').waitFor();
	await page.getByRole('button', { name: 'X-Jelentés', exact: true }).click();
	const preview = page.getByRole('dialog', { name: 'X-Jelentés Köztes Bizonylat' });
	await preview.waitFor();
	await poll(() => page.frameLocator('iframe[title="Z-Report Preview"]').locator('body').innerText()).toContain('X-JELENTÉS');
	day.xReport = await readReport(page);
	await preview.getByRole('button', { name: 'Bezárás' }).click();
}

/** The shift report in the register page's preview frame: its table rows and summary boxes. */
async function readReport(page: Page): Promise<ZReport> {
	const doc = page.frameLocator('iframe[title="Z-Report Preview"]');
	const rows: Record<string, string[]> = {};
	for (const tr of await doc.locator('tr').all()) {
		const cells = (await tr.locator('td').allInnerTexts()).map(text);
		if (cells.length > 1) rows[cells[0]] = cells.slice(1);
	}
	const boxes: Record<string, string> = {};
	for (const row of await doc.locator('.row').all()) {
		const spans = (await row.locator('> span').allInnerTexts()).map(text);
		if (spans.length >= 2) boxes[spans[0]] = spans[spans.length - 1];
	}
	return { number: '', rows, boxes };
}

async function signOut(day: Day) {
	const page = await open(day, '/');
	await page.getByRole('button', { name: 'Kilépés' }).click();
	await page.waitForURL(`${day.till.origin}/login`);
	expect((await invoke(page, 'get_setting', { key: 'backend_token' })).ok).toBeNull();
}

async function play(day: Day, step: Step, hooks: DayHooks) {
	switch (step) {
		case 'sign-in':
			return signIn(day);
		case 'pull':
			return pull(day);
		case 'colour-intake':
			return colourIntake(day, await open(day, '/stock'));
		case 'open-register':
			return openRegister(day);
		case 'cash-sale':
		case 'card-sale-points':
		case 'redeem-sale':
		case 'account-sale':
		case 'scanned-sale':
			return pay(day, step, hooks);
		case 'invoice':
			return issueInvoice(day);
		case 'drawer-movement':
			return drawerMovement(day, { movementType: 'cash_out', amount: 3500, reason: 'Futárszolgálat díja' });
		case 'cash-in':
			return drawerMovement(day, { movementType: 'cash_in', amount: 5000, reason: 'Váltópénz pótlása' });
		case 'refund':
			day.refund = await refund(day, 'card-sale-points', 'card');
			return;
		case 'cash-refund':
			day.cashRefund = await refund(day, 'cash-sale', 'cash');
			return;
		case 'restaurant-cash':
			return restaurantCash(day);
		case 'x-report':
			return xReport(day);
		case 'count-drawer':
			return countDrawer(day);
		case 'close-register':
			return closeRegister(day);
		case 'z-report':
			return zReport(day);
		case 'sign-out':
			return signOut(day);
	}
}

export async function playDay(day: Day, hooks: DayHooks = {}): Promise<void> {
	for (const step of day.steps ?? DAY_STEPS) {
		if (day.done.includes(step) || day.skip?.includes(step)) continue;
		await hooks.before?.(step, day);
		try {
			await play(day, step, hooks);
		} catch (e) {
			(e as Error).message = `day step '${step}': ${(e as Error).message}`;
			throw e;
		}
		day.done.push(step);
		await hooks.after?.(step, day);
	}
}

// ------------------------------------------------------------------ the checks

const STEP_ORDER: readonly SaleStep[] = ['cash-sale', 'card-sale-points', 'redeem-sale', 'account-sale', 'scanned-sale'];

const pointsOf = (amount: number) => Math.floor(amount / CURRENCY_PER_POINT);

/**
 * What `units` pieces of a sold line paid, worked out from the stored sale: its total shared
 * over the lines by their prices in whole forints (the largest remainders take the spare
 * forints), then the pieces' part of the line's share.
 */
function paidFor(day: Day, orderNumber: string, line: SaleLine, units: number): number {
	const [total] = day.till.sql(`SELECT total FROM orders WHERE order_number = '${orderNumber}'`).map(Number);
	const lines = day.till
		.sql(`SELECT oi.total_price, p.pid FROM order_items oi JOIN orders o ON o.id = oi.order_id JOIN products p ON p.id = oi.product_id WHERE o.order_number = '${orderNumber}' ORDER BY oi.id`)
		.map((r) => r.split('|'))
		.map(([price, pid]) => ({ price: Number(price), pid }));
	const gross = sum(lines.map((l) => l.price));
	const raw = lines.map((l) => (Math.min(total, gross) * l.price) / gross);
	const shares = raw.map(Math.floor);
	const spare = Math.round(Math.min(total, gross)) - sum(shares);
	[...raw.keys()].sort((a, b) => raw[b] - shares[b] - (raw[a] - shares[a]) || a - b).slice(0, spare).forEach((i) => (shares[i] += 1));
	const share = shares[lines.findIndex((l) => l.pid === line.product.pid)];
	expect(share, 'the line paid no more than its price').toBeLessThanOrEqual(line.product.price * line.quantity);
	return units >= line.quantity ? share : Math.round((share * units) / line.quantity);
}

interface StoredOrder {
	id: number;
	pid: string;
	number: string;
	total: number;
	subtotal: number;
	method: string;
	status: string;
	customerId: number | null;
	shiftId: number | null;
	invoiceNumber: string;
	synced: number;
	lines: { productId: number; variantId: number; quantity: number; unitPrice: number; totalPrice: number }[];
}

function storedOrders(day: Day): StoredOrder[] {
	const lines = new Map<number, StoredOrder['lines']>();
	for (const r of day.till.sql('SELECT order_id, product_id, variant_id, quantity, unit_price, total_price FROM order_items ORDER BY id')) {
		const [orderId, productId, variantId, quantity, unitPrice, totalPrice] = r.split('|').map(Number);
		lines.set(orderId, [...(lines.get(orderId) ?? []), { productId, variantId, quantity, unitPrice, totalPrice }]);
	}
	return day.till
		.sql(
			"SELECT id, pid, order_number, total, subtotal, payment_method, status, quote(customer_id), quote(shift_id), invoice_number, synced FROM orders ORDER BY id"
		)
		.map((r) => {
			const [id, pid, number, total, subtotal, method, status, customer, shift, invoiceNumber, synced] = r.split('|');
			return {
				id: Number(id),
				pid,
				number,
				total: Number(total),
				subtotal: Number(subtotal),
				method,
				status,
				customerId: customer === 'NULL' ? null : Number(customer),
				shiftId: shift === 'NULL' ? null : Number(shift),
				invoiceNumber,
				synced: Number(synced),
				lines: lines.get(Number(id)) ?? []
			};
		});
}

/** Every item the till ever put into its outbox, in order, with its `sync_queue` id. */
export function outboxLog(day: Day): { queueId: number; key: string; data: Record<string, unknown> }[] {
	return day.till.sql('SELECT queue_id, entity_type, action, entity_id, data FROM day_outbox_log ORDER BY rowid').map((r) => {
		const [queueId, type, action, id, ...data] = r.split('|');
		return { queueId: Number(queueId), key: `${type}/${action}/${id}`, data: JSON.parse(data.join('|')) };
	});
}

export interface SyncedItem {
	entity_type: string;
	action: string;
	entity_id: string;
	authorization: string;
	body: Record<string, unknown>;
}

/** What the backend's shop accepted from the outbox push (answered 2xx), in arrival order. */
export async function syncedItems(day: Day): Promise<SyncedItem[]> {
	return (await fetch(`${day.backend.url}/__fake/synced`)).json();
}

/**
 * The end-of-day checks: every sale the page saw acknowledged is in pos.db once and whole, a
 * sale whose recording was cut off is absent or whole, the stock, points and return follow the
 * sales, the stored shift and the Z report agree with the core's summary and with the sales by
 * method and VAT class, and every outbox item reached the backend exactly once.
 */
export interface CheckOptions {
	/** How long the outbox may take to empty (the background push runs every 30 s). */
	outboxTimeoutMs?: number;
	/** Items accepted by an earlier backend process of the day (one stopped and started again). */
	earlierSynced?: SyncedItem[];
}

export async function checkDay(day: Day, options: CheckOptions = {}): Promise<void> {
	const sql = (q: string) => day.till.sql(q);
	const localProduct = new Map(sql('SELECT pid, id FROM products').map((r) => r.split('|') as [string, string]).map(([pid, id]) => [pid, Number(id)]));
	const localCustomer = new Map(sql('SELECT pid, id FROM customers').map((r) => r.split('|') as [string, string]).map(([pid, id]) => [pid, Number(id)]));
	const [shiftId] = sql(`SELECT id FROM cash_register_shifts WHERE pid = '${day.shiftPid}'`).map(Number);
	expect(shiftId, 'the day\'s shift is stored').toBeGreaterThan(0);

	// ---- the catalog the till pulled
	expect(sql('SELECT COUNT(*), SUM(is_active) FROM products'), 'products pulled').toEqual([`${day.shop.products.length}|${day.shop.products.length}`]);
	expect(sql('SELECT COUNT(*) FROM customers'), 'customers pulled').toEqual([String(day.shop.customers.length)]);
	const pulled = new Map(sql('SELECT p.pid, p.sku, p.price FROM products p').map((r) => [r.split('|')[0], r]));
	for (const p of day.shop.products.filter((_, i) => i % 97 === 0)) {
		expect(pulled.get(p.pid), `product ${p.sku}`).toBe(`${p.pid}|${p.sku}|${p.price.toFixed(1)}`);
	}

	// ---- sales: the acknowledged ones once and whole, cut-off ones absent or whole
	const acknowledged = day.sales.filter((s) => s.acknowledged);
	expect(acknowledged.map((s) => s.step), 'each sale of the day was acknowledged once').toEqual(
		STEP_ORDER.filter((s) => day.done.includes(s))
	);
	const orders = storedOrders(day);
	const byNumber = new Map(orders.map((o) => [o.number, o]));
	const matched = new Set<number>();
	const expectWhole = (o: StoredOrder, s: SaleAttempt) => {
		expect(o.subtotal, `${s.step}: subtotal`).toBeCloseTo(s.subtotal, 6);
		expect(o.total, `${s.step}: total`).toBeCloseTo(s.payable, 6);
		expect(o.method, `${s.step}: payment method`).toBe(s.method);
		expect(o.shiftId, `${s.step}: the open shift`).toBe(shiftId);
		expect(o.customerId, `${s.step}: customer`).toBe(s.customer ? localCustomer.get(s.customer.pid) : null);
		expect(
			o.lines.map((l) => [l.productId, l.quantity, l.unitPrice, l.totalPrice]),
			`${s.step}: lines`
		).toEqual(s.lines.map((l) => [localProduct.get(l.product.pid), l.quantity, l.product.price, l.product.price * l.quantity]));
	};
	for (const s of acknowledged) {
		const o = byNumber.get(s.orderNumber!);
		expect(o, `${s.step}: order ${s.orderNumber} is stored`).toBeDefined();
		expectWhole(o!, s);
		matched.add(o!.id);
	}
	const cutOff = day.sales.filter((s) => !s.acknowledged);
	const extras = orders.filter((o) => !matched.has(o.id));
	// Cut-off sales already found stored: each can be there once at most.
	const placed = new Set<SaleAttempt>();
	for (const o of extras) {
		// Stored although the page never saw it: it must be a cut-off sale, whole.
		const s = cutOff.find((c) => c.method === o.method && Math.abs(c.payable - o.total) < 1e-6 && !placed.has(c));
		expect(s, `order ${o.number} belongs to no sale of the day`).toBeDefined();
		expectWhole(o, s!);
		placed.add(s!);
	}
	const refunded = day.refund ? byNumber.get(day.refund.orderNumber) : undefined;
	for (const o of orders) {
		expect(o.status, `order ${o.number}: status`).toBe(o === refunded ? 'partially_refunded' : 'completed');
	}

	// ---- stock: one "sale" movement per stored line, one "return" for the refund
	const movements = sql("SELECT product_id, movement_type, quantity_change FROM stock_movements ORDER BY id");
	const wantMovements = orders.flatMap((o) => o.lines.map((l) => `${l.productId}|sale|${-l.quantity}`));
	if (day.refund) wantMovements.push(`${localProduct.get(day.refund.product.pid)}|return|${day.refund.quantity}`);
	wantMovements.push(...colourIntakeMovements(day));
	expect([...movements].sort(), 'stock movements').toEqual([...wantMovements].sort());
	for (const p of new Set(orders.flatMap((o) => o.lines.map((l) => l.productId)))) {
		const product = day.shop.products.find((x) => localProduct.get(x.pid) === p)!;
		const sold = sum(orders.flatMap((o) => o.lines.filter((l) => l.productId === p).map((l) => l.quantity)));
		const back = day.refund && localProduct.get(day.refund.product.pid) === p ? day.refund.quantity : 0;
		expect(sql(`SELECT sl.quantity FROM stock_levels sl JOIN product_variants v ON v.id = sl.variant_id WHERE v.product_id = ${p}`), `stock of ${product.sku}`).toEqual([
			String(product.total_stock - sold + back)
		]);
	}

	// ---- loyalty: the points the finished screens showed, each once in the ledger
	const wantLedger: string[] = [];
	for (const s of acknowledged.filter((a) => a.customer)) {
		const earned = /\+(\d+) pont jóváírva/.exec(s.doneText ?? '');
		if (s.pointsToRedeem && /-\d+ pont beváltva/.test(s.doneText ?? '')) wantLedger.push(`redeem|${-s.pointsToRedeem}|NULL`);
		if (earned) {
			expect(Number(earned[1]), `${s.step}: points for the amount paid`).toBe(pointsOf(s.payable));
			wantLedger.push(`earn|${earned[1]}|${byNumber.get(s.orderNumber!)!.id}`);
		}
	}
	if (day.refund && refunded?.customerId) wantLedger.push(`refund|${-pointsOf(day.refund.amount)}|${refunded.id}`);
	const ledger = sql('SELECT type, points, quote(order_id) FROM loyalty_transactions ORDER BY id');
	expect([...ledger].sort(), 'loyalty transactions').toEqual([...wantLedger].sort());
	const customers = [...new Set(acknowledged.filter((a) => a.customer).map((a) => a.customer!.pid))];
	for (const pid of customers) {
		const rows = sql(
			`SELECT lt.type, lt.points FROM loyalty_transactions lt JOIN loyalty_accounts la ON la.id = lt.loyalty_account_id WHERE la.customer_id = ${localCustomer.get(pid)}`
		).map((r) => r.split('|'));
		const points = (type: string) => sum(rows.filter(([t]) => t === type).map(([, n]) => Number(n)));
		expect(sql(`SELECT points_balance, total_points_earned, total_points_redeemed FROM loyalty_accounts WHERE customer_id = ${localCustomer.get(pid)}`), `loyalty account of ${pid}`).toEqual([
			`${sum(rows.map(([, n]) => Number(n)))}|${points('earn')}|${-points('redeem')}`
		]);
	}

	// ---- whole forints: every amount charged, stored and paid back
	const fractional = [
		...sql('SELECT order_number, subtotal, tax_amount, total FROM orders'),
		...sql('SELECT pid, refund_amount FROM returns')
	].filter((r) => r.split('|').slice(1).some((x) => !Number.isInteger(Number(x))));
	expect(fractional, 'amounts in whole forints').toEqual([]);

	// ---- the loyalty panel promised what the till then applied and credited
	for (const s of acknowledged.filter((a) => a.customer && a.panel && !a.interrupted)) {
		expect(s.panel!.percent, `${s.step}: the panel's tier percent`).toBe(s.tierPercent);
		const earned = /\+(\d+) pont jóváírva/.exec(s.doneText ?? '');
		expect(s.panel!.preview, `${s.step}: the panel's points`).toBe(earned ? Number(earned[1]) : 0);
	}

	// ---- the return
	if (day.refund) {
		expect(sql('SELECT order_id, quantity, status, refund_amount, refund_method, quote(shift_id) FROM returns'), 'returns').toEqual([
			`${refunded!.id}|${day.refund.quantity}|completed|${day.refund.amount.toFixed(1)}|${day.refund.method}|${shiftId}`
		]);
	} else {
		expect(sql('SELECT COUNT(*) FROM returns')).toEqual(['0']);
	}

	// ---- drawer movements
	expect(sql(`SELECT movement_type, amount, reason, performed_by FROM cash_drawer_movements WHERE shift_id = ${shiftId} ORDER BY id`), 'drawer movements').toEqual(
		day.movements.map((m) => `${m.movementType}|${m.amount.toFixed(1)}|${m.reason}|${day.cashier.name}`)
	);

	// ---- the internal account: charged once, with what the sale was paid
	const charges = (await day.backend.requests()).filter((r) => r.method === 'POST' && r.path === '/api/internal-accounts/charge');
	expect(charges.map((r) => JSON.parse(r.body).amount), 'internal-account charges').toEqual(
		day.sales.filter((s) => s.method === 'internal_account' && s.request).map((s) => s.payable)
	);

	// ---- the invoice
	if (day.invoice) {
		const o = byNumber.get(day.invoice.orderNumber)!;
		expect(o.invoiceNumber, 'invoice number stored with its sale').toBe(day.invoice.number);
		const asked = (await day.backend.requests()).filter((r) => r.method === 'POST' && r.path === `/api/orders/${o.pid}/invoice`);
		expect(asked, 'one invoice request').toHaveLength(1);
		expect(orders.filter((x) => x.invoiceNumber !== '').map((x) => x.number)).toEqual([o.number]);
		// The printed lines (the discounts among them) and the rounding add up to what was paid.
		const printed = day.invoice.rows;
		if (printed) {
			expect(day.invoice.total, 'the invoice total is what was paid').toBe(o.total);
			expect(sum(printed) + (day.invoice.rounding ?? 0), 'the invoice lines add up to its total').toBe(o.total);
			const discounted = acknowledged.find((s) => s.orderNumber === o.number)!.tierPercent > 0;
			expect(printed.some((x) => x < 0), 'the tier discount is a line of the invoice').toBe(discounted);
		}
	}

	// ---- the shift, its summary and the Z report
	const summary = (await invoke(day.till.page, 'get_shift_summary', { shiftPid: day.shiftPid })).ok as Record<string, number>;
	expect(summary, 'get_shift_summary answers').toBeTruthy();
	const inShift = orders.filter((o) => o.shiftId === shiftId);
	const byMethod = (m: string) => inShift.filter((o) => o.method === m);
	const refunds = sql(`SELECT refund_method, refund_amount FROM returns WHERE status = 'completed'`).map((r) => r.split('|'));
	const refundSum = (m?: string) => sum(refunds.filter(([x]) => !m || x === m).map(([, a]) => Number(a)));
	const cashOut = sum(day.movements.filter((m) => m.movementType === 'cash_out').map((m) => m.amount));
	const cashIn = sum(day.movements.filter((m) => m.movementType === 'cash_in').map((m) => m.amount));
	const totals = (os: StoredOrder[]) => sum(os.map((o) => o.total));
	expect(summary).toMatchObject({
		opening_cash: day.openingCash,
		cash_sales_sum: totals(byMethod('cash')),
		cash_sales_count: byMethod('cash').length,
		card_sales_sum: totals(byMethod('card')),
		card_sales_count: byMethod('card').length,
		internal_account_sales_sum: totals(byMethod('internal_account')),
		internal_account_sales_count: byMethod('internal_account').length,
		szep_sales_sum: 0,
		other_sales_sum: 0,
		total_sales_sum: totals(inShift),
		total_sales_count: inShift.length,
		cash_refunds_sum: refundSum('cash'),
		card_refunds_sum: refundSum('card'),
		total_refunds_sum: refundSum(),
		net_sales_sum: totals(inShift) - refundSum(),
		cash_in_sum: cashIn,
		cash_out_sum: cashOut,
		expected_cash_in_drawer: day.openingCash + totals(byMethod('cash')) - refundSum('cash') + cashIn - cashOut
	});
	// By VAT class: every sale of the shop is in the 27 % class, with the VAT share the
	// checkout worked out on the basket after the tier discount.
	const taxes = sql(`SELECT tax_amount FROM orders WHERE shift_id = ${shiftId} ORDER BY id`).map(Number);
	const vat27 = sum(taxes);
	for (const s of acknowledged) {
		const o = byNumber.get(s.orderNumber!)!;
		const [tax] = sql(`SELECT tax_amount FROM orders WHERE id = ${o.id}`).map(Number);
		expect(tax, `${s.step}: VAT share`).toBe(Math.round((s.subtotal * 0.27) / 1.27));
	}
	expect(summary.vat_27_gross).toBeCloseTo(totals(inShift), 6);
	expect(summary.vat_27_tax).toBeCloseTo(vat27, 6);
	expect(summary.vat_27_net).toBeCloseTo(totals(inShift) - vat27, 6);
	expect(summary).toMatchObject({ vat_aam_gross: 0, vat_5_gross: 0 });

	expect(day.closing, 'the drawer was counted').toBeDefined();
	expect(day.closing!.expected).toBe(summary.expected_cash_in_drawer);
	expect(sql(`SELECT cashier_name, opening_cash FROM cash_register_shifts WHERE id = ${shiftId}`)).toEqual([`${day.cashier.name}|${day.openingCash.toFixed(1)}`]);
	const [stored] = sql(
		`SELECT status, closing_cash_counted, closing_cash_expected, difference, cash_sales_total, card_sales_total, other_sales_total, total_sales, cash_refunds_total, card_refunds_total, total_refunds, cash_in_total, cash_out_total, card_terminal_total, transaction_count FROM cash_register_shifts WHERE id = ${shiftId}`
	);
	const n = (x: number) => x.toFixed(1);
	expect(stored.split('|'), 'the closed shift\'s stored totals').toEqual([
		'closed',
		n(day.closing!.counted),
		n(summary.expected_cash_in_drawer),
		n(day.closing!.counted - summary.expected_cash_in_drawer),
		n(summary.cash_sales_sum),
		n(summary.card_sales_sum),
		n(summary.other_sales_sum + summary.szep_sales_sum + summary.internal_account_sales_sum),
		n(summary.total_sales_sum),
		n(summary.cash_refunds_sum),
		n(summary.card_refunds_sum),
		n(summary.total_refunds_sum),
		n(summary.cash_in_sum),
		n(summary.cash_out_sum),
		n(day.closing!.cardTerminal),
		String(summary.total_sales_count)
	]);
	expect(day.closing!.cardTerminal, 'the terminal agrees with the card sales').toBe(summary.card_sales_sum - summary.card_refunds_sum);

	const z = day.zReport;
	expect(z, 'the Z report was shown').toBeDefined();
	const figures = (label: string) => (z!.rows[label] ?? []).map(forints);
	// Taken off: nothing taken off shows "0 Ft", never "-0 Ft".
	const off = (x: number) => (x === 0 ? 0 : -x);
	expect([...Object.values(z!.rows).flat(), ...Object.values(z!.boxes)].filter((c) => /-\s*0\s*Ft/.test(c)), 'Z: no "-0 Ft"').toEqual([]);
	expect(figures('Készpénz (HUF)'), 'Z: cash').toEqual([summary.cash_sales_count, summary.cash_sales_sum, off(summary.cash_refunds_sum), summary.cash_sales_sum - summary.cash_refunds_sum]);
	expect(figures('Bankkártya (POS Terminál)'), 'Z: card').toEqual([summary.card_sales_count, summary.card_sales_sum, off(summary.card_refunds_sum), summary.card_sales_sum - summary.card_refunds_sum]);
	// A method's row without refunds shows "-" in the refunds column; the row is there only
	// when the method took money.
	expect(figures('Belső Folyószámla (Hitelkeret)'), 'Z: internal account').toEqual(
		summary.internal_account_sales_sum > 0
			? [summary.internal_account_sales_count, summary.internal_account_sales_sum, NaN, summary.internal_account_sales_sum]
			: []
	);
	expect(figures('ÖSSZESÍTVE'), 'Z: all').toEqual([summary.total_sales_count, summary.total_sales_sum, off(summary.total_refunds_sum), summary.net_sales_sum]);
	const whole = (xs: number[]) => xs.map((x) => Math.round(x));
	const vatRow = whole([totals(inShift) - vat27, vat27, totals(inShift)]);
	expect(figures('27% Normál ÁFA (Elvitel / Általános)'), 'Z: 27 % class').toEqual(vatRow);
	expect(z!.rows['0% Mentes (Alanyi adómentes / AAM)'], 'Z: no exempt class').toBeUndefined();
	// The VAT table's total is the sum of its classes.
	expect(figures('ÖSSZESEN'), 'Z: VAT total').toEqual(vatRow);
	const box = (label: string) => forints(z!.boxes[label] ?? '');
	expect(box('Számított elvárt készpénz a fiókban:'), 'Z: expected cash').toBe(summary.expected_cash_in_drawer);
	expect(box('Megszámolt fizikai készpénz záráskor:'), 'Z: counted cash').toBe(day.closing!.counted);
	expect(box('Napközbeni kifizetések (-):'), 'Z: cash out').toBe(off(summary.cash_out_sum));
	expect(box('Napközbeni befizetések (+):'), 'Z: cash in').toBe(summary.cash_in_sum);

	// ---- the outbox: empty, and every item that was ever queued reached the backend once
	await expect
		.poll(() => sql('SELECT COUNT(*) FROM sync_queue')[0], { timeout: options.outboxTimeoutMs ?? 45_000, interval: 500 })
		.toBe('0');
	const queued = outboxLog(day);
	const synced = [...(options.earlierSynced ?? []), ...(await syncedItems(day))];
	const canonical = (body: unknown) => JSON.stringify(body, Object.keys(body as object).sort());
	const arrived = synced.map((s) => ({ key: `${s.entity_type}/${s.action}/${s.entity_id}`, body: s.body }));
	for (const q of queued) {
		const i = arrived.findIndex((a) => a.key === q.key && canonical({ ...a.body, pid: q.data.pid ?? a.body.pid }) === canonical({ ...q.data, pid: q.data.pid ?? a.body.pid }));
		expect(i, `outbox item ${q.key} reached the backend`).toBeGreaterThanOrEqual(0);
		arrived.splice(i, 1);
	}
	expect(arrived.map((a) => a.key), 'nothing reached the backend twice or unasked').toEqual([]);
	// What the day should have queued: each order, each credit and redemption, the return twice.
	const kinds = (type: string) => queued.filter((q) => q.key.startsWith(`${type}/`)).map((q) => q.key).sort();
	expect(kinds('order')).toEqual(orders.map((o) => `order/create/${o.id}`).sort());
	expect(kinds('customer')).toHaveLength(ledger.filter((l) => !l.startsWith('refund|')).length);
	const returnIds = sql('SELECT id FROM returns');
	expect(kinds('return')).toEqual(returnIds.flatMap((id) => [`return/create/${id}`, `return/create/${id}`]));
	expect(orders.filter((o) => !o.synced).map((o) => o.number), 'every order marked synced').toEqual([]);
}

export async function endDay(day: Day): Promise<void> {
	await day.till.stop().catch(() => {});
	await day.backend.stop().catch(() => {});
}
