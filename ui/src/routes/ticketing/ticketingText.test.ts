import { describe, expect, it } from 'vitest';
import {
	fixEmail,
	looksLikeEmail,
	occupancyLevel,
	barWidth,
	pairingErrorText,
	isWristbandError,
	scannedValue
} from './ticketingText';
import { refusalText } from './ticketingService';

describe('e-mail fix', () => {
	it.each([
		['anna&example.hu', 'anna@example.hu', true],
		['a&b&c.hu', 'a@b&c.hu', true],
		['anna@example.hu', 'anna@example.hu', true],
		['anna@ex&ample.hu', 'anna@ex&ample.hu', true],
		['anna&example', 'anna@example', false],
		['anna.example.hu', 'anna.example.hu', false],
		['', '', false]
	])('%s', (typed, fixed, valid) => {
		expect(fixEmail(typed)).toBe(fixed);
		expect(looksLikeEmail(fixEmail(typed))).toBe(valid);
	});
});

describe('not-found rewrites', () => {
	const F = 'Statisztika betöltése sikertelen';
	it.each([
		['the message of a 404', '{"message":"Resource was not found"}', F],
		['wrapped in other words', '{"description":"Error: resource WAS NOT FOUND here"}', F],
		['the code alone', '{"error":"not_found"}', F],
		['an empty text', '{"message":""}', F],
		['a body that is not JSON', '<html>404</html>', F],
		['description before message', '{"description":"Lejárt jegy","message":"x"}', 'Lejárt jegy'],
		['message before error', '{"message":"Megtelt","error":"full"}', 'Megtelt'],
		['the error field last', '{"error":"Nincs jogosultság"}', 'Nincs jogosultság']
	])('%s', (_label, body, text) => {
		expect(refusalText(body, F)).toBe(text);
	});

	it('falls back to the general text when the operation has none', () => {
		expect(refusalText('{"message":"not_found"}', '')).toBe(
			'A keresett tétel vagy jegy nem található a rendszerben.'
		);
	});

	it('keeps the PDF refusal as the backend words it', () => {
		expect(refusalText('{"message":"Resource was not found"}', 'PDF jegy letöltése sikertelen', false)).toBe(
			'Resource was not found'
		);
	});

	const own = "Nem található érvényes jegy ezzel a vonalkóddal: 'TK9'. Ellenőrizze a kódot vagy adja el a jegyet az Eladás fülön!";
	it.each([
		['Resource was not found', own, false],
		['not_found', own, false],
		['', own, false],
		['Ticket NOT FOUND', own, false],
		["Nem található érvényes jegy ezzel a vonalkóddal: 'TK9'. Kérjük ellenőrizze a kódot, vagy adja el a jegyet az Eladás fülön!", own, false],
		['Ez a karszalag UID már egy másik jegyhez tartozik', 'Ez a karszalag UID már egy másik jegyhez tartozik', true],
		['A jegy lejárt', 'A jegy lejárt', false]
	])('pairing refused with %j', (error, shown, wristbandField) => {
		expect(pairingErrorText(error, 'TK9')).toBe(shown);
		expect(isWristbandError(pairingErrorText(error, 'TK9'))).toBe(wristbandField);
	});
});

describe("wristband input's line ends", () => {
	it.each([
		['TK000001', 'TK000001', false],
		['TK000001\n', 'TK000001', true],
		['TK000001\r\n', 'TK000001', true],
		[' 04A1B2\r', '04A1B2', true],
		['04\nA1', '04A1', true],
		['\n', '', true],
		['  TK1  ', '  TK1  ', false]
	])('%j', (value, text, ended) => {
		expect(scannedValue(value)).toEqual({ text, ended });
	});
});

describe('occupancy marks', () => {
	it.each([
		[79.96, 'normal', 79.96],
		[80, 'warning', 80],
		[94.99, 'warning', 94.99],
		[95, 'danger', 95],
		[130, 'danger', 100],
		[-5, 'normal', 0],
		[undefined, 'normal', 0]
	])('%s %%', (percent, level, width) => {
		expect(occupancyLevel(percent)).toBe(level);
		expect(barWidth(percent)).toBe(width);
	});
});
