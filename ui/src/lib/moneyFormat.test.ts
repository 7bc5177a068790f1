import { describe, expect, it } from 'vitest';
import {
	cashRoundingDifference,
	formatRounding,
	formatMoney,
	formatNumber,
	formatPercent,
	minusMoney,
	roundToFive,
	signedMoney,
	wholeForints
} from './moneyFormat';

// ICU groups with a no-break space; compare the visible text.
const plain = (s: string) => s.replace(/\s/g, ' ');

describe('formatMoney', () => {
	it.each([
		[0, '0 Ft'],
		[990, '990 Ft'],
		[12345, '12 345 Ft'],
		// hu-HU leaves four-digit amounts ungrouped
		[1234.4, '1234 Ft'],
		[1234.6, '1235 Ft'],
		[99999.5, '100 000 Ft'],
		[1250000, '1 250 000 Ft'],
		// a few fillér below zero round to nothing, not to a minus zero
		[-0.4, '0 Ft'],
		[-0, '0 Ft'],
		[-1250, '-1250 Ft']
	])('%s → %s', (amount, text) => {
		expect(plain(formatMoney(amount))).toBe(text);
	});
});

describe('formatNumber and formatPercent', () => {
	it.each([
		// value, decimals, number, percent
		[0, 1, '0,0', '0,0%'],
		[60, 1, '60,0', '60,0%'],
		[66.666, 1, '66,7', '66,7%'],
		[2.5, undefined, '2,5', '2,5%'],
		[5, undefined, '5', '5%'],
		[0.125, undefined, '0,13', '0,13%'],
		// grouped from five digits, as money is
		[1234.5, undefined, '1234,5', '1234,5%'],
		[12345, undefined, '12 345', '12 345%'],
		[1250000.75, 0, '1 250 001', '1 250 001%'],
		[-1234.56, 2, '-1234,56', '-1234,56%'],
		// a value that rounds away carries no sign
		[-0.001, 1, '0,0', '0,0%'],
		[-0, undefined, '0', '0%'],
		// nothing to show
		[Number.NaN, 1, '–', '–'],
		[Number.POSITIVE_INFINITY, undefined, '–', '–'],
		[null, undefined, '–', '–'],
		[undefined, 1, '–', '–']
	])('%s with %s decimals → %s, %s', (value, decimals, number, percent) => {
		expect(plain(formatNumber(value, decimals))).toBe(number);
		expect(plain(formatPercent(value, decimals))).toBe(percent);
	});
});

describe('cash rounding to 5 Ft', () => {
	it.each([
		[1230, 1230, 0],
		[1231, 1230, -1],
		[1232, 1230, -2],
		[1233, 1235, 2],
		[1234, 1235, 1],
		[1236, 1235, -1],
		[1237, 1235, -2],
		[1238, 1240, 2],
		[1239, 1240, 1],
		// halves go up, both to 5 Ft and to whole forints
		[1232.5, 1235, 2],
		[1237.5, 1240, 2],
		[2, 0, -2],
		[3, 5, 2]
	])('%s pays %s (difference %s)', (amount, rounded, difference) => {
		expect(roundToFive(amount)).toBe(rounded);
		expect(cashRoundingDifference(amount)).toBe(difference);
	});

	it.each([0, -1232, null, undefined, NaN])('%s rounds to nothing', (amount) => {
		expect(roundToFive(amount as number)).toBe(0);
		expect(cashRoundingDifference(amount as number)).toBe(0);
	});

	it('never moves a payment by more than 2 Ft', () => {
		for (let cents = 1; cents <= 100000; cents += 7) {
			const diff = cashRoundingDifference(cents / 100);
			expect(Math.abs(diff)).toBeLessThanOrEqual(2);
		}
	});
});

describe('whole forints', () => {
	it.each([
		[161008.36, 161008, '161 008 Ft', '-161 008 Ft'],
		[1018.5, 1019, '1019 Ft', '-1019 Ft'],
		[-0.36, 0, '0 Ft', '0 Ft'],
		[0.36, 0, '0 Ft', '0 Ft'],
		[0, 0, '0 Ft', '0 Ft'],
		[-2.5, -2, '-2 Ft', '+2 Ft']
	])('%d is %d, shown %s and taken off as %s', (amount, whole, shown, off) => {
		const plain = (s: string) => s.replace(/\s/g, ' ');
		expect(wholeForints(amount)).toBe(whole);
		expect(Object.is(wholeForints(amount), -0)).toBe(false);
		expect(plain(formatMoney(amount))).toBe(shown);
		// "-0 Ft" nowhere: nothing taken off shows as 0 Ft.
		expect(plain(minusMoney(amount))).toBe(off);
	});
});

describe('signed amounts', () => {
	it.each([
		[2, '+2 Ft'],
		[-2, '-2 Ft'],
		[0, '0 Ft'],
		// halves up before the sign is chosen: -0.5 is no amount at all
		[-0.5, '0 Ft'],
		[0.5, '+1 Ft'],
		[12345, '+12 345 Ft'],
		[null, '0 Ft']
	])('%j is shown signed as %s', (amount, shown) => {
		expect(plain(signedMoney(amount))).toBe(shown);
	});

	// The rounding badge keeps plain spaces: the pages are matched by this very text.
	it.each([
		[2, '+2 Ft'],
		[-1, '-1 Ft'],
		[0, '0 Ft']
	])('a rounding of %d reads %s', (diff, badge) => {
		expect(formatRounding(diff)).toBe(badge);
	});
});
