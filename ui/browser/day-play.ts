// The day played through the pages as a cashier would: each step a visit to its page, each
// sale recorded as the page saw it.
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { hookCommands, type CommandTurn, type SentCommand } from './commands';
import { invoke } from './till';
import { closeKeyboard } from './presses';
import { keepPrintedInvoice, printedInvoice } from './printedInvoice';
import type { ShopCustomer } from './shop';
import { colourIntake } from './day-stock';
import { payTableInCash, seatTable } from './day-restaurant';
import {
	ACCOUNT,
	DAY_STEPS,
	INVOICE_NUMBER,
	dayPlan,
	forints,
	poll,
	sum,
	text,
	type Day,
	type DayHooks,
	type DrawerMovement,
	type RefundRecord,
	type SaleAttempt,
	type SaleLine,
	type SaleStep,
	type Step,
	type ZReport
} from './day';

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
	await keepPrintedInvoice(page);
	await page.getByRole('button', { name: 'Kiállítás & Nyomtatás' }).click();
	await poll(() => page.locator('[data-invoice-number]').textContent(), { timeout: 15_000 }).toBe(INVOICE_NUMBER);
	const printed = await printedInvoice(page);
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

