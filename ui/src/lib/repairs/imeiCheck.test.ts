import { afterEach, describe, expect, it, vi } from 'vitest';
import {
	checkImei,
	IMEI_CHECK_DIGIT_REFUSED,
	IMEI_DIGITS_ONLY,
	IMEI_LENGTH_REFUSED,
	IMEISV_LENGTH_REFUSED,
	imeiDigits,
	imeiProblem,
	imeiTooShort
} from './imeiCheck';

const lookupImei = vi.hoisted(() => vi.fn());
vi.mock('$lib/posApi', () => ({ lookupImei }));

afterEach(() => lookupImei.mockReset());

describe('the IMEI rule', () => {
	it.each([
		// The check digit of 35894111029481 is 9; every other last digit is a typo.
		['358941110294819', false, null],
		['358941110294812', false, IMEI_CHECK_DIGIT_REFUSED],
		['358941110294812', true, IMEI_CHECK_DIGIT_REFUSED],
		// Two neighbours swapped change the sum too.
		['358941110294891', false, IMEI_CHECK_DIGIT_REFUSED],
		[' 490154203237518 ', false, null],
		['', false, null],
		['   ', true, null],
		['49015420323751', false, IMEI_LENGTH_REFUSED],
		['49015420323751', true, IMEISV_LENGTH_REFUSED],
		// An IMEISV has a software version where the check digit would be.
		['4901542032375186', true, null],
		['4901542032375186', false, IMEI_LENGTH_REFUSED],
		['49015420323751860', true, IMEISV_LENGTH_REFUSED],
		['4901542032375l8', false, IMEI_DIGITS_ONLY],
		['490154-203237518', true, IMEI_DIGITS_ONLY]
	])('%j (IMEISV taken: %s) is refused with %j', (imei, imeisv, problem) => {
		expect(imeiProblem(imei, { imeisv })).toBe(problem);
	});
});

describe('the IMEI field', () => {
	it.each([
		['358240051111110', '358240051111110', false],
		['35 824005 111111-0', '358240051111110', false],
		['abc', '', true],
		['3582400511111I0', '35824005111110', true],
		['+36 30', '3630', true],
		// A digit more than the longest number stays, for the rule to refuse.
		['35824005111111012345', '35824005111111012', false]
	])('keeps of %j the digits %j (told: %s)', (typed, digits, dropped) => {
		expect(imeiDigits(typed)).toEqual({ digits, dropped });
	});

	it.each([
		['', null],
		['   ', null],
		['1', 'Az IMEI szám legalább 15 számjegy, ez csak 1: rövidebbet nem keresünk.'],
		[' 35824005111111 ', 'Az IMEI szám legalább 15 számjegy, ez csak 14: rövidebbet nem keresünk.'],
		['358240051111110', null]
	])('says why %j is not looked up: %j', (imei, text) => {
		expect(imeiTooShort(imei)).toBe(text);
	});
});

describe('the lookup', () => {
	it('asks nothing about a number the rule refuses', async () => {
		expect(await checkImei(' 358941110294812 ')).toEqual({
			imei: '358941110294812',
			valid: false,
			answer: null,
			hint: '',
			error: IMEI_CHECK_DIGIT_REFUSED
		});
		expect(checkImei('35894111029')).toBeNull();
		expect(lookupImei).not.toHaveBeenCalled();
	});

	it('asks the backend about a number the rule takes, an IMEISV where the form takes one', async () => {
		lookupImei.mockResolvedValue({ is_valid: true, status: 'found', device_make: 'Apple' });
		expect(await checkImei('358941110294819')).toMatchObject({ valid: true, hint: 'Eszköz adatai kitöltve.', error: '' });
		expect(await checkImei('3589411102948101', { imeisv: true })).toMatchObject({ valid: true });
		expect(lookupImei.mock.calls).toEqual([['358941110294819'], ['3589411102948101']]);
	});
});
