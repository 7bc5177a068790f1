import { describe, expect, it } from 'vitest';
import {
	MAIN_NAV,
	createShiftCheckGate,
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
