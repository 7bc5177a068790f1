// A day of cash at the till through the pages: a cash sale and a restaurant table paid in cash,
// both taken to 5 Ft, the cash sale invoiced, a cash and a card refund, a cash-out and a
// cash-in, the X report, the count and the Z report. The drawer, both reports and the invoice
// must agree with what pos.db holds.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { endDay, forints, setUpDay, type Day, type Step, type ZReport } from './day';
import { playDay } from './day-play';
import { TABLE_DUE } from './day-restaurant';
import { invoke } from './till';

const STEPS: readonly Step[] = [
	'sign-in',
	'pull',
	'open-register',
	'cash-sale',
	// From the cash sale's finished screen.
	'invoice',
	'card-sale-points',
	'restaurant-cash',
	'cash-refund',
	'refund',
	'drawer-movement',
	'cash-in',
	'x-report',
	'count-drawer',
	'close-register',
	'z-report'
];

let day: Day;

beforeAll(async () => {
	day = await setUpDay({ products: 100, customers: 10 });
	day.steps = STEPS;
});

afterAll(async () => {
	if (day) await endDay(day);
});

const sum = (xs: number[]) => xs.reduce((a, b) => a + b, 0);
const fives = (x: number) => x % 5 === 0;

describe('a day of cash', () => {
	it('rounds cash to 5 Ft, and the drawer, the X and Z reports and the invoice agree with pos.db', { timeout: 150_000 }, async () => {
		await playDay(day);
		const sql = (q: string) => day.till.sql(q);
		const [shiftId] = sql(`SELECT id FROM cash_register_shifts WHERE pid = '${day.shiftPid}'`).map(Number);
		const orders = sql(`SELECT order_number, payment_method, total, tax_rate, tax_amount FROM orders WHERE shift_id = ${shiftId} ORDER BY id`).map((r) => {
			const [number, method, total, rate, tax] = r.split('|');
			return { number, method, total: Number(total), rate: Number(rate), tax: Number(tax) };
		});
		expect(sql('SELECT COUNT(*) FROM orders WHERE shift_id IS NULL'), 'every sale in the shift').toEqual(['0']);

		// ---- the cash taken, as recorded: both rounded, neither what the goods came to
		const cashSale = day.sales.find((s) => s.step === 'cash-sale')!;
		const gross = sum(cashSale.lines.map((l) => l.product.price * l.quantity));
		const shopCash = orders.find((o) => o.number === cashSale.orderNumber)!;
		expect(fives(gross), 'the cash sale needs rounding').toBe(false);
		expect([shopCash.method, shopCash.total]).toEqual(['cash', Math.round(gross / 5) * 5]);
		const table = orders.filter((o) => o.number.startsWith('ASZTAL-1-'));
		expect(fives(TABLE_DUE), 'the table needs rounding').toBe(false);
		expect(table.map((o) => [o.method, o.total]), 'the table paid in cash').toEqual([['cash', Math.round(TABLE_DUE / 5) * 5]]);
		expect(day.restaurant, 'the payment dialog').toEqual({ taken: table[0].total, rounding: table[0].total - TABLE_DUE });

		// ---- the drawer: opening + cash sales − cash refunds + cash-in − cash-out, from pos.db
		const one = (q: string) => Number(sql(q)[0] || 0);
		const opening = one(`SELECT opening_cash FROM cash_register_shifts WHERE id = ${shiftId}`);
		const sales = (m: string) => one(`SELECT COALESCE(SUM(total), 0) FROM orders WHERE shift_id = ${shiftId} AND payment_method = '${m}'`);
		const salesCount = (m: string) => one(`SELECT COUNT(*) FROM orders WHERE shift_id = ${shiftId} AND payment_method = '${m}'`);
		const refunds = (m: string) =>
			one(`SELECT COALESCE(SUM(refund_amount), 0) FROM returns WHERE shift_id = ${shiftId} AND status = 'completed' AND refund_method = '${m}'`);
		const moved = (t: string) => one(`SELECT COALESCE(SUM(amount), 0) FROM cash_drawer_movements WHERE shift_id = ${shiftId} AND movement_type = '${t}'`);
		expect(sql('SELECT refund_method, refund_amount, quote(shift_id) FROM returns ORDER BY id'), 'the refunds, in the shift').toEqual([
			`cash|${day.cashRefund!.amount.toFixed(1)}|${shiftId}`,
			`card|${day.refund!.amount.toFixed(1)}|${shiftId}`
		]);
		expect(fives(day.cashRefund!.amount), 'the cash refund in whole fives').toBe(true);
		expect([moved('cash_in'), moved('cash_out')], 'the cash-in and the cash-out').toEqual([5000, 3500]);
		const expected = opening + sales('cash') - refunds('cash') + moved('cash_in') - moved('cash_out');
		expect(opening).toBe(day.openingCash);
		expect(day.closing!.expected, 'the register page\'s expected cash').toBe(expected);
		const summary = (await invoke(day.till.page, 'get_shift_summary', { shiftPid: day.shiftPid })).ok as Record<string, number>;
		expect(summary.expected_cash_in_drawer, 'the shift summary\'s expected cash').toBe(expected);
		expect(one(`SELECT closing_cash_expected FROM cash_register_shifts WHERE id = ${shiftId}`), 'the closed shift\'s expected cash').toBe(expected);

		// ---- the X report (printed with the shift open) and the Z report: the figures of pos.db
		const methods = [...new Set(orders.map((o) => o.method))].sort();
		expect(methods).toEqual(['card', 'cash']);
		const total = sum(orders.map((o) => o.total));
		const allRefunds = refunds('cash') + refunds('card');
		const off = (x: number) => (x === 0 ? 0 : -x);
		// The table's sale carries the 5 % of food eaten in; the shop's the general 27 %.
		expect(orders.filter((o) => o.rate === 0.05).map((o) => o.number), 'the 5 % sales').toEqual(table.map((o) => o.number));
		const vatRow = (eatenIn: boolean) => {
			const os = orders.filter((o) => (o.rate === 0.05) === eatenIn);
			const g = sum(os.map((o) => o.total));
			const t = sum(os.map((o) => o.tax));
			return [g - t, t, g].map(Math.round);
		};
		const reports: [string, ZReport | undefined][] = [
			['X', day.xReport],
			['Z', day.zReport]
		];
		for (const [name, report] of reports) {
			expect(report, `the ${name} report was shown`).toBeDefined();
			const figures = (label: string) => (report!.rows[label] ?? []).map(forints);
			const box = (label: string) => forints(report!.boxes[label] ?? '');
			expect(figures('Készpénz (HUF)'), `${name}: cash`).toEqual([salesCount('cash'), sales('cash'), off(refunds('cash')), sales('cash') - refunds('cash')]);
			expect(figures('Bankkártya (POS Terminál)'), `${name}: card`).toEqual([salesCount('card'), sales('card'), off(refunds('card')), sales('card') - refunds('card')]);
			expect(figures('ÖSSZESÍTVE'), `${name}: all`).toEqual([orders.length, total, off(allRefunds), total - allRefunds]);
			expect(figures('5% Kedvezményes ÁFA (Helyben fogyasztás)'), `${name}: 5 % class`).toEqual(vatRow(true));
			expect(figures('27% Normál ÁFA (Elvitel / Általános)'), `${name}: 27 % class`).toEqual(vatRow(false));
			expect(box('Kezdő készpénz (Nyitó váltópénz):'), `${name}: opening`).toBe(opening);
			expect(box('Készpénzes eladások (+):'), `${name}: cash sales`).toBe(sales('cash'));
			expect(box('Készpénzes visszatérítések / Sztornó (-):'), `${name}: cash refunds`).toBe(off(refunds('cash')));
			expect(box('Napközbeni befizetések (+):'), `${name}: cash in`).toBe(moved('cash_in'));
			expect(box('Napközbeni kifizetések (-):'), `${name}: cash out`).toBe(off(moved('cash_out')));
			expect(box('Számított elvárt készpénz a fiókban:'), `${name}: expected cash`).toBe(expected);
		}
		expect(forints(day.zReport!.boxes['Megszámolt fizikai készpénz záráskor:'] ?? ''), 'Z: counted').toBe(expected);

		// ---- the invoice of the rounded cash sale: net + VAT + rounding = total, as stored
		const invoice = day.invoice!;
		expect(invoice.orderNumber, 'the cash sale was invoiced').toBe(cashSale.orderNumber);
		const before = sum(invoice.rows!);
		expect(before, 'the invoice lines, before rounding').toBe(gross);
		expect(invoice.total, 'the invoice total').toBe(shopCash.total);
		expect(invoice.rounding, 'the invoice rounding').toBe(shopCash.total - gross);
		expect(invoice.net! + invoice.vat!, 'net + VAT: the lines before rounding').toBe(before);
		expect(invoice.net! + invoice.vat! + invoice.rounding!, 'net + VAT + rounding').toBe(invoice.total);
	});
});
