// What the day left behind, checked against what the page saw: pos.db, the outbox and the
// backend's shop.
import { expect } from 'vitest';
import { invoke } from './till';
import { colourIntakeMovements } from './day-stock';
import { CURRENCY_PER_POINT, forints, sum, type Day, type SaleAttempt, type SaleStep } from './day';

const STEP_ORDER: readonly SaleStep[] = ['cash-sale', 'card-sale-points', 'redeem-sale', 'account-sale', 'scanned-sale'];

const pointsOf = (amount: number) => Math.floor(amount / CURRENCY_PER_POINT);

/**
 * What returning `units` of line `index` takes back of the `points` its sale earned: shared
 * over the lines by their totals (whole points, the ones left over to the largest fractions),
 * then the line's part by its units, those that bring it back whole taking what is left.
 */
function pointsTakenBack(points: number, lines: { quantity: number; total: number }[], index: number, units: number): number {
	const whole = sum(lines.map((l) => l.total));
	const raw = lines.map((l) => (points * l.total) / whole);
	const parts = raw.map(Math.floor);
	const byFraction = [...raw.keys()].sort((a, b) => raw[b] - parts[b] - (raw[a] - parts[a]));
	for (const i of byFraction.slice(0, points - sum(parts))) parts[i] += 1;
	const line = lines[index];
	return units >= line.quantity ? parts[index] : Math.round((parts[index] * units) / line.quantity);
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

export interface CheckOptions {
	/** How long the outbox may take to empty (the background push runs every 30 s). */
	outboxTimeoutMs?: number;
	/** Items accepted by an earlier backend process of the day (one stopped and started again). */
	earlierSynced?: SyncedItem[];
}

/** What the checks read again and again: the stored sales of the day and the keys they name. */
interface Stored {
	sql: (q: string) => string[];
	localProduct: Map<string, number>;
	localCustomer: Map<string, number>;
	shiftId: number;
	orders: StoredOrder[];
	byNumber: Map<string, StoredOrder>;
	acknowledged: SaleAttempt[];
	refunded: StoredOrder | undefined;
}

interface ShiftFigures {
	summary: Record<string, number>;
	/** What the shift's sales took, and the VAT in it. */
	gross: number;
	vat27: number;
}

/**
 * The end-of-day checks: every sale the page saw acknowledged is in pos.db once and whole, a
 * sale whose recording was cut off is absent or whole, the stock, points and return follow the
 * sales, the stored shift and the Z report agree with the core's summary and with the sales by
 * method and VAT class, and every outbox item reached the backend exactly once.
 */
export async function checkDay(day: Day, options: CheckOptions = {}): Promise<void> {
	const sql = (q: string) => day.till.sql(q);
	const pairs = (q: string) => new Map(sql(q).map((r) => r.split('|') as [string, string]).map(([pid, id]) => [pid, Number(id)]));
	const [shiftId] = sql(`SELECT id FROM cash_register_shifts WHERE pid = '${day.shiftPid}'`).map(Number);
	expect(shiftId, 'the day\'s shift is stored').toBeGreaterThan(0);
	const orders = storedOrders(day);
	const byNumber = new Map(orders.map((o) => [o.number, o]));
	const st: Stored = {
		sql,
		localProduct: pairs('SELECT pid, id FROM products'),
		localCustomer: pairs('SELECT pid, id FROM customers'),
		shiftId,
		orders,
		byNumber,
		acknowledged: day.sales.filter((s) => s.acknowledged),
		refunded: day.refund ? byNumber.get(day.refund.orderNumber) : undefined
	};
	checkCatalog(day, st);
	checkSales(day, st);
	checkStock(day, st);
	checkLoyalty(day, st);
	checkWholeForints(st);
	checkReturn(day, st);
	await checkInternalAccount(day);
	await checkInvoice(day, st);
	checkZReport(day, await checkShift(day, st));
	await checkOutbox(day, st, options);
}

/** The catalog the till pulled. */
function checkCatalog(day: Day, st: Stored): void {
	const { sql } = st;
	expect(sql('SELECT COUNT(*), SUM(is_active) FROM products'), 'products pulled').toEqual([`${day.shop.products.length}|${day.shop.products.length}`]);
	expect(sql('SELECT COUNT(*) FROM customers'), 'customers pulled').toEqual([String(day.shop.customers.length)]);
	const pulled = new Map(sql('SELECT p.pid, p.sku, p.price FROM products p').map((r) => [r.split('|')[0], r]));
	for (const p of day.shop.products.filter((_, i) => i % 97 === 0)) {
		expect(pulled.get(p.pid), `product ${p.sku}`).toBe(`${p.pid}|${p.sku}|${p.price.toFixed(1)}`);
	}
}

/** Sales: the acknowledged ones once and whole, cut-off ones absent or whole. */
function checkSales(day: Day, st: Stored): void {
	const { localProduct, localCustomer, shiftId, orders, byNumber, acknowledged, refunded } = st;
	expect(acknowledged.map((s) => s.step), 'each sale of the day was acknowledged once').toEqual(
		STEP_ORDER.filter((s) => day.done.includes(s))
	);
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
	for (const o of orders) {
		expect(o.status, `order ${o.number}: status`).toBe(o === refunded ? 'partially_refunded' : 'completed');
	}
}

/** Stock: one "sale" movement per stored line, one "return" for the refund. */
function checkStock(day: Day, st: Stored): void {
	const { sql, localProduct, orders } = st;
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
}

/** Loyalty: the points the finished screens showed, each once in the ledger. */
function checkLoyalty(day: Day, st: Stored): void {
	const { sql, localCustomer, byNumber, acknowledged, refunded } = st;
	const wantLedger: string[] = [];
	for (const s of acknowledged.filter((a) => a.customer)) {
		const earned = /\+(\d+) pont jóváírva/.exec(s.doneText ?? '');
		if (s.pointsToRedeem && /-\d+ pont beváltva/.test(s.doneText ?? '')) {
			wantLedger.push(`redeem|${-s.pointsToRedeem}|${byNumber.get(s.orderNumber!)!.id}`);
		}
		if (earned) {
			expect(Number(earned[1]), `${s.step}: points for the amount paid`).toBe(pointsOf(s.payable));
			wantLedger.push(`earn|${earned[1]}|${byNumber.get(s.orderNumber!)!.id}`);
		}
	}
	if (day.refund && refunded?.customerId) {
		// The refund takes back what the returned piece carries of the points its sale earned.
		const sale = acknowledged.find((a) => a.orderNumber === day.refund!.orderNumber)!;
		const earned = Number(/\+(\d+) pont jóváírva/.exec(sale.doneText ?? '')?.[1] ?? 0);
		const lines = sql(`SELECT id, quantity, total_price FROM order_items WHERE order_id = ${refunded.id} ORDER BY id`)
			.map((r) => r.split('|').map(Number))
			.map(([id, quantity, total]) => ({ id, quantity, total }));
		const [returned] = sql(`SELECT order_item_id FROM returns WHERE order_id = ${refunded.id}`).map(Number);
		const taken = pointsTakenBack(earned, lines, lines.findIndex((l) => l.id === returned), day.refund.quantity);
		if (taken > 0) wantLedger.push(`refund|${-taken}|${refunded.id}`);
	}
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
	// The loyalty panel promised what the till then applied and credited.
	for (const s of acknowledged.filter((a) => a.customer && a.panel && !a.interrupted)) {
		expect(s.panel!.percent, `${s.step}: the panel's tier percent`).toBe(s.tierPercent);
		const earned = /\+(\d+) pont jóváírva/.exec(s.doneText ?? '');
		expect(s.panel!.preview, `${s.step}: the panel's points`).toBe(earned ? Number(earned[1]) : 0);
	}
}

/** Whole forints: every amount charged, stored and paid back. */
function checkWholeForints({ sql }: Stored): void {
	const fractional = [
		...sql('SELECT order_number, subtotal, tax_amount, total FROM orders'),
		...sql('SELECT pid, refund_amount FROM returns')
	].filter((r) => r.split('|').slice(1).some((x) => !Number.isInteger(Number(x))));
	expect(fractional, 'amounts in whole forints').toEqual([]);
}

/** The return and the drawer movements. */
function checkReturn(day: Day, st: Stored): void {
	const { sql, shiftId, refunded } = st;
	if (day.refund) {
		expect(sql('SELECT order_id, quantity, status, refund_amount, refund_method, quote(shift_id) FROM returns'), 'returns').toEqual([
			`${refunded!.id}|${day.refund.quantity}|completed|${day.refund.amount.toFixed(1)}|${day.refund.method}|${shiftId}`
		]);
	} else {
		expect(sql('SELECT COUNT(*) FROM returns')).toEqual(['0']);
	}
	expect(sql(`SELECT movement_type, amount, reason, performed_by FROM cash_drawer_movements WHERE shift_id = ${shiftId} ORDER BY id`), 'drawer movements').toEqual(
		day.movements.map((m) => `${m.movementType}|${m.amount.toFixed(1)}|${m.reason}|${day.cashier.name}`)
	);
}

/** The internal account: charged once, with what the sale was paid. */
async function checkInternalAccount(day: Day): Promise<void> {
	const charges = (await day.backend.requests()).filter((r) => r.method === 'POST' && r.path === '/api/internal-accounts/charge');
	expect(charges.map((r) => JSON.parse(r.body).amount), 'internal-account charges').toEqual(
		day.sales.filter((s) => s.method === 'internal_account' && s.request).map((s) => s.payable)
	);
}

/** The invoice. */
async function checkInvoice(day: Day, st: Stored): Promise<void> {
	const { orders, byNumber, acknowledged } = st;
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
			const [tax] = st.sql(`SELECT tax_amount FROM orders WHERE id = ${o.id}`).map(Number);
			expect(day.invoice.vat, 'the invoice states the VAT stored with its sale').toBe(tax);
		}
	}
}

/** The shift, its summary and the figures the Z report must show. */
async function checkShift(day: Day, st: Stored): Promise<ShiftFigures> {
	const { sql, shiftId, orders, byNumber, acknowledged } = st;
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
	// By VAT class: every sale of the shop is in the 27 % class, with the VAT share of what
	// the customer paid after the tier discount and the points, before cash rounding.
	const taxes = sql(`SELECT tax_amount FROM orders WHERE shift_id = ${shiftId} ORDER BY id`).map(Number);
	const vat27 = sum(taxes);
	for (const s of acknowledged) {
		const o = byNumber.get(s.orderNumber!)!;
		const [tax] = sql(`SELECT tax_amount FROM orders WHERE id = ${o.id}`).map(Number);
		const charged = Math.max(0, s.subtotal - s.pointsToRedeem);
		expect(tax, `${s.step}: VAT share`).toBe(charged - Math.round(charged / 1.27));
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
	return { summary, gross: totals(inShift), vat27 };
}

/** The Z report as the register page showed it. */
function checkZReport(day: Day, { summary, gross, vat27 }: ShiftFigures): void {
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
	const vatRow = whole([gross - vat27, vat27, gross]);
	expect(figures('27% Normál ÁFA (Elvitel / Általános)'), 'Z: 27 % class').toEqual(vatRow);
	expect(z!.rows['0% Mentes (Alanyi adómentes / AAM)'], 'Z: no exempt class').toBeUndefined();
	// The refunds' row takes off what was paid back with the VAT it gave back; the total is the
	// day's sales after refunds: the net takings and the VAT of what stayed sold.
	const back = { gross: summary.total_refunds_sum, vat: summary.vat_refunds_tax };
	const taken = (xs: number[]) => xs.map((x) => Math.round(x) || 0);
	expect(figures('Visszáru'), 'Z: refunds\' VAT').toEqual(back.gross > 0 ? taken([back.vat - back.gross, -back.vat, -back.gross]) : []);
	expect(figures('ÖSSZESEN'), 'Z: VAT total').toEqual(taken([gross - vat27 - (back.gross - back.vat), vat27 - back.vat, gross - back.gross]));
	expect(figures('ÖSSZESEN')[2], 'Z: the VAT total is the net takings').toBe(summary.net_sales_sum);
	const box = (label: string) => forints(z!.boxes[label] ?? '');
	expect(box('Számított elvárt készpénz a fiókban:'), 'Z: expected cash').toBe(summary.expected_cash_in_drawer);
	expect(box('Megszámolt fizikai készpénz záráskor:'), 'Z: counted cash').toBe(day.closing!.counted);
	expect(box('Napközbeni kifizetések (-):'), 'Z: cash out').toBe(off(summary.cash_out_sum));
	expect(box('Napközbeni befizetések (+):'), 'Z: cash in').toBe(summary.cash_in_sum);
}

/** The outbox: empty, and every item that was ever queued reached the backend once. */
async function checkOutbox(day: Day, st: Stored, options: CheckOptions): Promise<void> {
	const { sql, orders } = st;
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
	expect(kinds('customer')).toHaveLength(Number(sql("SELECT COUNT(*) FROM loyalty_transactions WHERE type <> 'refund'")[0]));
	const returnIds = sql('SELECT id FROM returns');
	expect(kinds('return')).toEqual(returnIds.flatMap((id) => [`return/create/${id}`, `return/create/${id}`]));
	expect(orders.filter((o) => !o.synced).map((o) => o.number), 'every order marked synced').toEqual([]);
}
