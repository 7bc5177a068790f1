import { describe, expect, it } from 'vitest';
import { changeFor, payableFor, pressBanknote, pressKey, roundingFor, type KeypadKey } from './tender';

describe('amount to pay', () => {
	it.each([
		// total, method → payable, rounding difference
		[1002, 'cash', 1000, -2],
		[1003, 'cash', 1005, 2],
		[1002.5, 'cash', 1005, 2],
		[1002, 'card', 1002, -2],
		[1002.4, 'szep_card', 1002.4, -2],
		[0, 'cash', 0, 0],
		[-5, 'cash', 0, 0]
	] as const)('%s by %s', (total, method, payable, diff) => {
		expect(payableFor(total, method)).toBe(payable);
		expect(roundingFor(total)).toBe(diff);
	});

	it('gives no negative change', () => {
		expect([changeFor(2000, 1005), changeFor(500, 1005), changeFor(0, 0)]).toEqual([995, 0, 0]);
	});
});

describe('keypad', () => {
	const run = (start: string, keys: KeypadKey[]) => keys.reduce(pressKey, start);
	it.each([
		['0', ['1', '2', '3'], '123'],
		['0', ['00'], '0'],
		['', ['00', '5'], '5'],
		['5', ['00'], '500'],
		['123456789', ['1'], '123456789'],
		['12345678', ['00'], '12345678'],
		['1234567', ['00'], '123456700'],
		['45', ['back'], '4'],
		['4', ['back'], '0'],
		['987', ['clear'], '0']
	] as [string, KeypadKey[], string][])('%j then %j', (start, keys, end) => {
		expect(run(start, keys)).toBe(end);
	});
});

describe('banknotes', () => {
	it.each([
		['0', 'add', [5000, 5000], '10000'],
		['0', 'set', [5000, 5000], '5000'],
		['120', 'add', [500], '620'],
		['', 'add', [1000], '1000']
	] as const)('%j in %s mode', (start, mode, notes, end) => {
		expect(notes.reduce((text, n) => pressBanknote(text, n, mode), start as string)).toBe(end);
	});
});
