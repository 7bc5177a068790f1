import { describe, expect, it } from 'vitest';
import { formatMoney } from '$lib/moneyFormat';
import {
	BLUE,
	GREEN,
	RED,
	countedCash,
	denominationLabel,
	differenceShown,
	historyDifferenceShown,
	reportNumber,
	terminalDifferenceShown
} from './registerMath';

describe('counting the drawer', () => {
	const counts = { 20000: 2, 1000: 3, 5: 4 };
	it.each([
		{ mode: 'denominations', direct: null, want: 43020 },
		{ mode: 'denominations', direct: 145000, want: 43020 },
		{ mode: 'direct', direct: 145000, want: 145000 },
		{ mode: 'direct', direct: 0, want: 0 },
		// Switching to direct mode without typing keeps the table's total.
		{ mode: 'direct', direct: null, want: 43020 }
	] as const)('$mode with direct $direct counts $want', ({ mode, direct, want }) => {
		expect(countedCash(mode, direct, counts)).toBe(want);
	});

	it('treats a missing or emptied count as 0', () => {
		expect(countedCash('denominations', null, { 500: null, 200: undefined, 100: 1 })).toBe(100);
	});

	it.each([
		[20000, '20 000 Ft'],
		[1000, '1 000 Ft'],
		[500, '500 Ft'],
		[5, '5 Ft']
	])('labels %d as %s', (value, label) => {
		expect(denominationLabel(value)).toBe(label);
	});
});

describe('difference rules', () => {
	it.each([
		{ d: 20, text: `+${formatMoney(20)} (Többlet)`, color: BLUE },
		{ d: -10, text: `${formatMoney(-10)} (Hiány)`, color: RED },
		{ d: 0.004, text: 'Egyezik (0 Ft)', color: GREEN },
		{ d: -0.009, text: 'Egyezik (0 Ft)', color: GREEN },
		// Told in whole forints: what shows as 0 Ft matches, never a red or blue "0 Ft".
		{ d: 0.01, text: 'Egyezik (0 Ft)', color: GREEN },
		{ d: -0.36, text: 'Egyezik (0 Ft)', color: GREEN },
		{ d: 0.5, text: `+${formatMoney(1)} (Többlet)`, color: BLUE },
		{ d: -0.6, text: `${formatMoney(-1)} (Hiány)`, color: RED }
	])('counted difference $d', ({ d, text, color }) => {
		expect(differenceShown(d)).toEqual({ text, color });
	});

	it.each([
		{ d: null, text: '-' },
		{ d: 0, text: '0 Ft' },
		{ d: 500, text: `+${formatMoney(500)}` },
		{ d: -500, text: formatMoney(-500) }
	])('history difference $d shows $text', ({ d, text }) => {
		expect(historyDifferenceShown(d).text).toBe(text);
	});

	it('compares the terminal with the till', () => {
		expect(terminalDifferenceShown(8000.005, 8000)).toEqual({ text: 'Egyezik (0 Ft)', color: GREEN });
		// The terminal's whole figure against a card total stored with a fraction.
		expect(terminalDifferenceShown(155014, 155014.36)).toEqual({ text: 'Egyezik (0 Ft)', color: GREEN });
		expect(terminalDifferenceShown(7500, 8000)).toEqual({ text: formatMoney(-500), color: RED });
	});
});

it.each([
	['Z', 7, 'Z-000007'],
	['X', 7, 'X-000007'],
	['Z', 1234567, 'Z-1234567']
] as const)('numbers a %s report of shift %d as %s', (kind, id, want) => {
	expect(reportNumber(kind, id)).toBe(want);
});
