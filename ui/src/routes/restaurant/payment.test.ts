import { describe, expect, it } from 'vitest';
import type { HospitalityOrderLine } from '$lib/hospitalityService';
import { wholeForints } from '$lib/moneyFormat';
import {
	billBase,
	figures,
	initialPersons,
	paymentNotes,
	perPerson,
	recordedLines,
	vatLabel,
	type PaymentInputs
} from './payment';

const line = (id: number, total: number, status = 'ordered', quantity = 1): HospitalityOrderLine => ({
	id,
	product_id: id,
	product_name: `Étel ${id}`,
	quantity,
	unit_price: total / quantity,
	total_price: total,
	status,
	course: 'main'
});

const inputs = (p: Partial<PaymentInputs> = {}): PaymentInputs => ({
	mode: 'full',
	servicePct: 10,
	tipPct: 0,
	splitAmount: 0,
	chosen: [],
	consumption: 'dine_in',
	aam: false,
	...p
});

describe('whole bill', () => {
	it.each([
		// S, service %, tip %, service, tip, due
		[10_000, 10, 5, 1000, 500, 11_500],
		[10_000, 0, 0, 0, 0, 10_000],
		[12_345, 15, 10, 1852, 1235, 15_432],
		[1_005, 10, 5, 101, 50, 1_156], // 100.5 and 50.25: halves go up
		[0, 10, 10, 0, 0, 0]
	])('S %i with %i%% service and %i%% tip', (s, servicePct, tipPct, service, tip, due) => {
		const f = figures({ id: 1, subtotal: s, total_amount: s }, [], inputs({ servicePct, tipPct }));
		expect([f.service, f.tip, f.fullTotal, f.due]).toEqual([service, tip, due, due]);
	});

	it('settles only what is still open after earlier payments', () => {
		expect(billBase({ id: 1, subtotal: 10_000, total_amount: 6_000 })).toBe(6000);
		// A backend whose total carries more than the lines keeps the subtotal as the bill.
		expect(billBase({ id: 1, subtotal: 10_000, total_amount: 10_500 })).toBe(10_000);
		expect(billBase({ id: 1, subtotal: 10_000 })).toBe(10_000);
		const f = figures({ id: 1, subtotal: 10_000, total_amount: 6_000 }, [], inputs({ servicePct: 10, tipPct: 5 }));
		expect([f.service, f.tip, f.due]).toEqual([600, 300, 6900]);
	});

	it('charges service and tip in full mode only', () => {
		const order = { id: 1, subtotal: 10_000, total_amount: 10_000 };
		const lines = [line(1, 4000), line(2, 6000)];
		const items = figures(order, lines, inputs({ mode: 'items', servicePct: 15, tipPct: 10, chosen: [2] }));
		expect([items.service, items.tip, items.due]).toEqual([0, 0, 6000]);
		const split = figures(order, lines, inputs({ mode: 'split', servicePct: 15, splitAmount: 2500 }));
		expect([split.service, split.due]).toEqual([0, 2500]);
	});
});

describe('VAT by consumption and mode', () => {
	it.each([
		[false, 'dine_in', 11_500, 0.05, 548, 10_952, 'ÁFA (5% Helyben fogyasztás)'],
		[false, 'takeaway', 11_500, 0.27, 2445, 9055, 'ÁFA (27% Elvitel)'],
		[true, 'dine_in', 11_500, 0, 0, 11_500, 'ÁFA (AAM 0%)'],
		[true, 'takeaway', 11_500, 0, 0, 11_500, 'ÁFA (AAM 0%)'],
		[false, 'dine_in', 21, 0.05, 1, 20, 'ÁFA (5% Helyben fogyasztás)']
	] as const)('aam %s, %s: %i gives VAT at %f', (aam, consumption, due, rate, vat, net, label) => {
		const f = figures({ id: 1, subtotal: 0 }, [], inputs({ mode: 'split', splitAmount: due, aam, consumption }));
		expect([f.rate, f.vat, f.net]).toEqual([rate, vat, net]);
		expect(vatLabel(aam, consumption)).toBe(label);
	});
});

describe('cash', () => {
	it.each([
		// method, due, taken, rounding
		['cash', 6074, 6075, 1],
		['cash', 6072, 6070, -2],
		['cash', 6075, 6075, 0],
		['card', 6074, 6074, 0],
		['szep', 6072, 6072, 0],
		['internal_account', 6074, 6074, 0]
	] as const)('%s of %i takes %i', (method, due, taken, rounding) => {
		const f = figures({ id: 1, subtotal: 0 }, [], inputs({ mode: 'split', splitAmount: due, method }));
		// VAT and net stay those of the amount due; only what changes hands is rounded.
		expect([f.due, f.taken, f.rounding, f.vat + f.net]).toEqual([due, taken, rounding, due]);
	});
});

describe('the even split', () => {
	it.each([
		[12_345, 4, 3087],
		[9_258, 4, 2315],
		[10_000, 4, 2500],
		[10_001, 3, 3334],
		[100, 0, 0]
	])('T %i between %i gives %i each', (total, persons, share) => {
		expect(perPerson(total, persons)).toBe(share);
	});

	it('opens with the guests, at least two', () => {
		expect(initialPersons({ id: 1, guest_count: 4 })).toBe(4);
		expect(initialPersons({ id: 1, guest_count: 1 })).toBe(2);
		expect(initialPersons({ id: 1 })).toBe(2);
	});

	it('leaves a remainder that the shares, rounded up, never exceed', () => {
		const total = 13_171;
		const share = perPerson(total, 4);
		expect(share).toBe(3293);
		const remainder = total - 3 * share;
		expect(remainder).toBe(3292);
		expect(remainder).toBeLessThanOrEqual(share);
	});

	it('charges whole forints', () => {
		const f = figures({ id: 1, subtotal: 0 }, [], inputs({ mode: 'split', splitAmount: 2500.4 }));
		expect(f.due).toBe(2500);
		expect(wholeForints(2.5)).toBe(3);
	});
});

describe('local record', () => {
	const lines = [line(1, 4000), line(2, 3000, 'paid'), line(3, 2000, 'cancelled'), line(4, 1500)];

	it('records the chosen open lines of an item payment, naming no product of the till', () => {
		const recorded = recordedLines('items', lines, [1, 4], 0, 5500, 3);
		expect(recorded.map((l) => [l.product_id, l.product_name])).toEqual([
			[null, 'Étel 1'],
			[null, 'Étel 4']
		]);
	});

	it('records a whole bill without the lines already paid', () => {
		const recorded = recordedLines('full', lines, [], 5500, 6050, 3);
		expect(recorded.map((l) => l.product_name)).toEqual(['Étel 1', 'Étel 4']);
		expect(recorded.reduce((s, l) => s + l.total_price, 0)).toBe(5500);
	});

	it('records one summary line where earlier amounts paid into the lines', () => {
		// 5500 open in lines, of which 2000 was paid as a partial amount.
		expect(recordedLines('full', lines, [], 3500, 3850, 'T-3')).toEqual([
			{ product_id: null, product_name: 'Éttermi fogyasztás (Asztal #T-3)', quantity: 1, unit_price: 3850, total_price: 3850 }
		]);
		expect(recordedLines('split', lines, [], 0, 2500, 3)).toHaveLength(1);
	});

	it.each([
		['card', 0, 0, ''],
		['cash', 10, 5, 'Borravaló: 500 Ft | Szervizdíj: 1000 Ft'],
		['szep', 0, 0, 'SZÉP Kártya (KH, Eng: 748192)'],
		['szep', 10, 0, 'SZÉP Kártya (KH, Eng: 748192) | Szervizdíj: 1000 Ft']
	] as const)('notes of %s with %i%% service and %i%% tip', (method, servicePct, tipPct, notes) => {
		const szep = { issuer: 'KH' as const, authorization: ' 748192 ', lastDigits: '' };
		expect(paymentNotes(method, szep, servicePct, tipPct, { service: 1000, tip: 500 })).toBe(notes);
		expect(paymentNotes('szep', { issuer: 'OTP', authorization: '', lastDigits: '1234' }, 0, 0, { service: 0, tip: 0 })).toBe(
			'SZÉP Kártya (OTP, ****1234)'
		);
	});
});
