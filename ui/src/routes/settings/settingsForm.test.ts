import { describe, expect, it } from 'vitest';
import { intervalText, loyaltyEnabled, pinProblem, syncInterval } from './settingsForm';

describe('PIN change', () => {
	it.each([
		{ pin: '1234', confirm: '1234', problem: null },
		{ pin: '12345678', confirm: '12345678', problem: null },
		{ pin: '0007', confirm: '0007', problem: null },
		{ pin: '12a4', confirm: '12a4', problem: 'A PIN 4-8 számjegyű legyen.' },
		{ pin: '123', confirm: '123', problem: 'A PIN 4-8 számjegyű legyen.' },
		{ pin: '123456789', confirm: '123456789', problem: 'A PIN 4-8 számjegyű legyen.' },
		{ pin: '١٢٣٤', confirm: '١٢٣٤', problem: 'A PIN 4-8 számjegyű legyen.' },
		{ pin: '1234', confirm: '1243', problem: 'A két PIN nem egyezik.' }
	])('$pin / $confirm: $problem', ({ pin, confirm, problem }) => {
		expect(pinProblem(pin, confirm)).toBe(problem);
	});
});

describe('stored values', () => {
	it.each([
		[null, true],
		['true', true],
		['', true],
		['FALSE', true],
		['false', false]
	])('loyalty_enabled %j shows the switch on: %s', (stored, on) => {
		expect(loyaltyEnabled(stored)).toBe(on);
	});

	it.each([
		[null, '30'],
		['', '30'],
		['45', '45']
	])('sync_interval %j shows %s', (stored, shown) => {
		expect(syncInterval(stored)).toBe(shown);
	});

	it.each([
		[45, '45'],
		[null, ''],
		['', ''],
		[5000, '5000']
	])('stores the interval field %j as "%s"', (value, text) => {
		expect(intervalText(value)).toBe(text);
	});
});
