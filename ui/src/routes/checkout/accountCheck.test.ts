import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { InternalAccountVerification } from '$lib/internalAccountService';
import { AccountCheck, PIN_CLOSE_MS } from './accountCheck.svelte';
import { accountCanPay, accountRefusal } from './accountRules';

const { verify } = vi.hoisted(() => ({ verify: vi.fn() }));
vi.mock('$lib/internalAccountService', () => ({ verifyInternalAccount: verify }));

const ACCOUNT = { valid: true, requires_pin: true, account_name: 'Büfé Kft.', account_number: 'HA-0042', available_credit: 5000 };

let check: AccountCheck;

beforeEach(() => {
	vi.useFakeTimers();
	check = new AccountCheck();
	check.accountId = ' HA-0042 ';
});

afterEach(() => {
	vi.useRealTimers();
	verify.mockReset();
});

describe('verifying the identifier', () => {
	it('asks for one before calling the backend', async () => {
		check.accountId = '   ';
		await check.verify();
		expect(check.accountError).toBe('Kérjük, olvassa be a QR kódot vagy adja meg a számlaszámot!');
		check.pinPadButton();
		expect(check.accountError).toBe('Kérjük, előbb olvassa be a vendég QR kódját vagy adja meg a számlaszámot!');
		expect(check.pinOpen).toBe(false);
		expect(verify).not.toHaveBeenCalled();
	});

	it('opens the PIN pad, emptied, for a valid account', async () => {
		verify.mockResolvedValue(ACCOUNT);
		check.pinDigits = '12';
		check.pinError = 'régi';
		await check.verify();
		expect(verify).toHaveBeenCalledWith(' HA-0042 ');
		expect([check.pinOpen, check.pinDigits, check.pinError, check.verifying]).toEqual([true, '', '', false]);
		expect(check.verified).toEqual(ACCOUNT);
	});

	it.each([
		['an invalid account with its reason', async () => ({ valid: false, message: 'Zárolt számla' }), 'Zárolt számla'],
		['an invalid account without one', async () => ({ valid: false }), 'A folyószámla nem érvényes vagy zárolva van!'],
		['a failed request', async () => Promise.reject(new Error('HTTP hiba 502')), 'HTTP hiba 502'],
		['a failure without a text', async () => Promise.reject({ code: 5 }), 'Hiba a számla beolvasásakor']
	])('says why with %s', async (_l, answer, error) => {
		verify.mockImplementation(answer);
		await check.verify();
		expect([check.accountError, check.pinOpen, check.verifying]).toEqual([error, false, false]);
	});
});

describe('the PIN pad', () => {
	beforeEach(() => {
		check.verified = ACCOUNT;
		check.openPinPad();
	});

	it('checks the PIN at its fourth digit and closes a moment after it passed', async () => {
		verify.mockResolvedValue({ ...ACCOUNT, pin_valid: true });
		for (const d of '432') check.pinKey(d);
		expect(verify).not.toHaveBeenCalled();
		check.pinKey('1');
		expect(verify).toHaveBeenCalledWith(' HA-0042 ', '4321');
		await vi.advanceTimersByTimeAsync(0);
		expect([check.accountPin, check.verified?.pin_valid, check.pinOpen]).toEqual(['4321', true, true]);
		await vi.advanceTimersByTimeAsync(PIN_CLOSE_MS);
		expect(check.pinOpen).toBe(false);
	});

	it('takes no key while a check runs', async () => {
		let answer!: (v: InternalAccountVerification) => void;
		verify.mockReturnValue(new Promise((r) => (answer = r)));
		for (const d of '1234') check.pinKey(d);
		check.pinKey('5');
		await check.verifyPin();
		expect([check.pinDigits, verify.mock.calls.length]).toEqual(['1234', 1]);
		answer({ ...ACCOUNT, pin_valid: true });
		await vi.advanceTimersByTimeAsync(0);
		expect(check.verifying).toBe(false);
	});

	it.each([
		['a wrong PIN', async () => ({ ...ACCOUNT, pin_valid: false }), 'Hibás PIN kód! Kérjük próbálja újra.'],
		['a refusal with its reason', async () => ({ valid: false, message: 'Lejárt számla' }), 'Lejárt számla'],
		['a refusal without one', async () => ({ valid: false }), 'Érvénytelen számla vagy PIN!'],
		['a failed request', async () => Promise.reject(new Error('Failed to fetch')), 'Failed to fetch'],
		['a failure without a text', async () => Promise.reject(null), 'Hiba a hitelesítés során']
	])('clears the digits and keeps the account unpaid after %s', async (_l, answer, error) => {
		verify.mockImplementation(answer);
		for (const d of '1111') check.pinKey(d);
		await vi.advanceTimersByTimeAsync(PIN_CLOSE_MS);
		expect([check.pinError, check.pinDigits, check.accountPin, check.pinOpen]).toEqual([error, '', '', true]);
		expect(accountCanPay(check.verified, 1000)).toBe(false);
		// The next digit starts a new PIN and takes the error away.
		check.pinKey('2');
		expect([check.pinError, check.pinDigits]).toEqual(['', '2']);
	});
});

describe('when the account may be charged', () => {
	const cases: [string, InternalAccountVerification | null, number, string | null][] = [
		['nothing verified', null, 1000, 'érvényesíteni'],
		['an invalid account', { valid: false, available_credit: 9000 }, 1000, 'érvényesíteni'],
		['a PIN still wanted', { valid: true, requires_pin: true, available_credit: 9000 }, 1000, 'PIN kód'],
		['a PIN refused', { valid: true, requires_pin: true, pin_valid: false, available_credit: 9000 }, 1000, 'PIN kód'],
		['credit 1 Ft short', { valid: true, available_credit: 999 }, 1000, 'fedezet'],
		['no credit given', { valid: true }, 1000, 'fedezet'],
		['credit just enough', { valid: true, available_credit: 1000 }, 1000, null],
		['a PIN that passed', { valid: true, requires_pin: true, pin_valid: true, available_credit: 1000 }, 1000, null],
		['no PIN asked', { valid: true, requires_pin: false, available_credit: 5000 }, 1000, null],
		['a basket of 0 Ft on no credit', { valid: true }, 0, null]
	];

	it.each(cases)('with %s the button and the refusal agree', (_l, verified, payable, refusal) => {
		expect(accountCanPay(verified, payable)).toBe(refusal === null);
		const said = accountRefusal(verified, payable);
		if (refusal === null) expect(said).toBeNull();
		else expect(said).toContain(refusal);
	});
});
