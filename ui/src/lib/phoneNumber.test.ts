import { describe, expect, it } from 'vitest';
import { PHONE_INVALID, PHONE_MAX_LENGTH, PHONE_MISSING, isPhoneNumber, phoneProblem } from './phoneNumber';

describe('a phone number the cashier types', () => {
	it.each([
		['+36 30 123 4567', 'Hungarian mobile with the country code'],
		['+36301234567', 'the same without blanks'],
		['06 30 123 4567', 'with the trunk prefix'],
		['06-70/123-4567', 'written with dashes and a slash'],
		['30 123 4567', 'the national number alone'],
		['+36 1 555 0100', 'Budapest landline'],
		['(06 1) 555 0100', 'landline with the area in brackets'],
		['0036 30 123 4567', 'international prefix 00'],
		['  +36 20 999 8877  ', 'blanks around it'],
		['+44 20 7946 0958', 'British'],
		['+49 30 123456', 'German'],
		['+1 212 555 0123', 'American']
	])('takes %j (%s)', (text) => {
		expect(isPhoneNumber(text)).toBe(true);
		expect(phoneProblem(text)).toBeNull();
	});

	it.each([
		['abc', 'letters'],
		['+36 30 123 4567 abc', 'a number with letters after it'],
		['hívjon: 06 30 123 4567', 'a number inside a text'],
		['+3630', 'too short'],
		['123', 'three digits'],
		['06 30 123 456', 'a Hungarian mobile one digit short'],
		['+36 30 123 45678', 'a Hungarian mobile one digit long'],
		['+999 123 456 789', 'no such country code'],
		['++36 30 123 4567', 'two plus signs'],
		['-36 30 123 4567', 'a leading dash'],
		[`+36 30 123 4567${' '.repeat(PHONE_MAX_LENGTH)}1`, 'longer than a phone field holds']
	])('refuses %j (%s)', (text) => {
		expect(isPhoneNumber(text)).toBe(false);
		expect(phoneProblem(text)).toBe(PHONE_INVALID);
	});

	it('refuses an empty number only where one is required', () => {
		for (const empty of ['', '   ', null, undefined]) {
			expect(phoneProblem(empty)).toBe(PHONE_MISSING);
			expect(phoneProblem(empty, false)).toBeNull();
		}
		expect(phoneProblem('abc', false)).toBe(PHONE_INVALID);
	});
});
