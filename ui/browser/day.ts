// A shop's day at the till: what it is made of, the shop and till it is played on, and the
// helpers its play (day-play.ts) and its checks (day-checks.ts) share. The day is a function so
// that other tests can play it with the backend failing or the till killed between (or inside)
// its steps.
import type { Page } from 'playwright-core';
import { afterEach, expect, it } from 'vitest';
import { startFakeBackend, startTill, type FakeBackend, type Till } from './till';
import { makeShop, setShop, type Shop, type ShopCustomer, type ShopProduct, type StaffMember } from './shop';
import { addColourCase } from './day-stock';
import type { RestaurantPayment } from './day-restaurant';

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
	await setShop(backend, shop);
	await scriptDayRoutes(backend);
}

/** A till whose background push runs every 3 s instead of 30: what it delivers, it delivers soon. */
export const quickPushTill = () => startTill({ env: { DORVO_TEST_SYNC_PERIOD_MS: '3000' } });

/** A test that plays a day of its own at a till whose background push runs soon (quickPushTill);
 *  the day is ended after it, however the test ended. */
export function itPlaysItsOwnDay(name: string, test: (day: Day) => Promise<void>): void {
	let day: Day | undefined;
	afterEach(async () => {
		if (day) await endDay(day);
		day = undefined;
	});
	it(name, { timeout: 180_000 }, async () => {
		day = await setUpDay({ startTill: quickPushTill });
		await test(day);
	});
}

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

// ------------------------------------------------------------------ shared by the play and the checks

export const text = (s: string) => s.replace(/\s+/g, ' ').trim();
/** Waits as long as a busy machine may need (the default second is short under CI's load). */
export const poll = <T>(fn: () => T | Promise<T>, options: { timeout?: number; interval?: number } = {}) =>
	expect.poll(fn, { timeout: 10_000, ...options });
export const sum = (xs: number[]) => xs.reduce((a, b) => a + b, 0);
/** The first amount in a text: "Fizetés 12 345 Ft" → 12345, "-1 500 Ft" → -1500, "-" → NaN. */
export function forints(s: string): number {
	const m = /([+-])?\s*(\d(?:[\d\s]*\d)?)/.exec(s);
	return m ? Number(`${m[1] ?? ''}${m[2].replace(/\s/g, '')}`) : NaN;
}

export async function endDay(day: Day): Promise<void> {
	await day.till.stop().catch(() => {});
	await day.backend.stop().catch(() => {});
}
