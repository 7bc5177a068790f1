import { describe, expect, it } from 'vitest';
import {
	MAIN_NAV,
	createShiftCheckGate,
	fittingEntries,
	isMoreActive,
	isNavActive,
	mustGoToLogin,
	showsRoutedPage
} from './navigation';

const activeMain = (path: string) =>
	MAIN_NAV.filter((e) => isNavActive(e.path, path)).map((e) => e.label);

describe('active navigation entries', () => {
	it.each([
		['/', ['POS'], false],
		['/checkout', [], false],
		['/restaurant', ['🍽️ Asztalok'], false],
		['/restaurant/planner', ['🍽️ Asztalok'], true],
		['/stock', ['Készlet'], false],
		['/register', [], true],
		['/settings', [], true],
		['/web-orders', ['Web rendelések'], false]
	])('on %s: %j, "Több" %s', (path, main, more) => {
		expect(activeMain(path)).toEqual(main);
		expect(isMoreActive(path)).toBe(more);
	});
});

describe('entries that fit the header', () => {
	it.each([
		{ widths: [40, 60, 80], available: 500, gap: 2, fit: 3 },
		{ widths: [40, 60, 80], available: 184, gap: 2, fit: 3 },
		{ widths: [40, 60, 80], available: 183, gap: 2, fit: 2 },
		{ widths: [40.4, 60.3], available: 102.2, gap: 2, fit: 2 },
		{ widths: [40, 60, 80], available: 30, gap: 2, fit: 0 },
		{ widths: [40, 300, 20], available: 100, gap: 0, fit: 1 }
	])('$widths in $available px with gap $gap: $fit', ({ widths, available, gap, fit }) => {
		expect(fittingEntries(widths, available, gap)).toBe(fit);
	});

	it('lights "Több" for a main entry moved into it', () => {
		const stock = MAIN_NAV.filter((e) => e.path === '/stock');
		expect(isMoreActive('/stock')).toBe(false);
		expect(isMoreActive('/stock', stock)).toBe(true);
		expect(isMoreActive('/customers', stock)).toBe(false);
	});
});

describe('sign-in gate', () => {
	it.each([
		// ready, signed in, path, shows page, goes to /login
		[false, false, '/login', false, false],
		[false, true, '/', false, false],
		[true, false, '/stock', false, true],
		[true, false, '/', false, true],
		[true, false, '/login', true, false],
		[true, false, '/web-orders', true, false],
		[true, true, '/stock', true, false],
		[true, true, '/login', true, false]
	])('ready %s, signed in %s, %s: page %s, redirect %s', (ready, signedIn, path, page, redirect) => {
		expect(showsRoutedPage(ready, signedIn, path)).toBe(page);
		expect(mustGoToLogin(ready, signedIn, path)).toBe(redirect);
	});
});

describe('register checks on navigation', () => {
	it('runs at most one unforced check within 30 seconds', () => {
		let now = 1_000_000;
		const gate = createShiftCheckGate(() => now);
		const runs = [0, 5_000, 12_000, 29_999].map((t) => {
			now = 1_000_000 + t;
			return gate.shouldCheck(false);
		});
		expect(runs).toEqual([true, false, false, false]);
		now = 1_000_000 + 30_000;
		expect(gate.shouldCheck(false)).toBe(true);
	});

	it('always runs forced checks, and they count as the last check', () => {
		let now = 1_000_000;
		const gate = createShiftCheckGate(() => now);
		expect(gate.shouldCheck(true)).toBe(true);
		now += 1_000;
		expect(gate.shouldCheck(true)).toBe(true);
		now += 1_000;
		expect(gate.shouldCheck(false)).toBe(false);
	});
});
