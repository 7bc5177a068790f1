import { describe, expect, it } from 'vitest';
import { PHONE_INVALID } from '$lib/phoneNumber';
import {
	applyImeiAnswer,
	createRepairPayload,
	emptyIntake,
	IMEI_REFUSED,
	imeiDigits,
	imeiTooShort,
	intakeProblem,
	pageStatusLabel,
	type IntakeFields
} from './repairRecords';

const filled = (over: Partial<IntakeFields> = {}): IntakeFields => ({
	...emptyIntake(),
	customerName: ' Kovács Anna ',
	customerPhone: '+36 30 111 2222 ',
	deviceBrand: 'Apple',
	deviceModel: ' iPhone 13',
	issueDescription: ' Nem tölt ',
	...over
});

describe('the intake form', () => {
	it('sends trimmed values and leaves out the empty optional ones', () => {
		expect(createRepairPayload(filled({ customerEmail: '  ', imei: ' 358240051111110 ' }), 'u-1')).toEqual({
			customer_name: 'Kovács Anna',
			customer_phone: '+36 30 111 2222',
			device_type: 'smartphone',
			device_brand: 'Apple',
			device_model: 'iPhone 13',
			imei: '358240051111110',
			issue_description: 'Nem tölt',
			client_uuid: 'u-1'
		});
	});

	it.each([
		[{ customerName: '  ' }, 'Kérjük, adja meg az ügyfél nevét és telefonszámát!'],
		[{ customerPhone: '' }, 'Kérjük, adja meg az ügyfél nevét és telefonszámát!'],
		[{ deviceModel: ' ' }, 'Kérjük, adja meg a készülék márkáját és típusát!'],
		[{ issueDescription: '\n' }, 'Kérjük, adja meg a hiba leírását!'],
		[{ customerPhone: 'abc' }, PHONE_INVALID],
		[{ customerPhone: '06 30 123 456' }, PHONE_INVALID],
		[{ imei: '35824005111111' }, IMEI_REFUSED],
		[{ imei: '358240051111110123' }, IMEI_REFUSED],
		[{ imei: '35824005111111a' }, IMEI_REFUSED],
		[{ imei: ' 358240051111110 ' }, null],
		[{ imei: '35824005111111012' }, null],
		[{}, null]
	])('refuses %j with its alert', (over, alert) => {
		expect(intakeProblem(filled(over))).toBe(alert);
	});
});

describe('the IMEI field', () => {
	it.each([
		['358240051111110', '358240051111110', false],
		['35 824005 111111-0', '358240051111110', false],
		['abc', '', true],
		['3582400511111I0', '35824005111110', true],
		['+36 30', '3630', true],
		// An IMEI with its software version is 17 digits; a paste longer than that is cut there.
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

describe('the IMEI answer', () => {
	it.each([
		[{ is_valid: false, device_make: 'Apple' }, {}, '', 'Érvénytelen IMEI szám.'],
		[{ is_valid: true, status: 'found', device_make: 'Samsung', device_model: 'Galaxy S24', device_type: 'SMARTPHONE device' }, { deviceBrand: 'Samsung', deviceModel: 'Galaxy S24', deviceType: 'smartphone' }, 'Eszköz adatai kitöltve.', ''],
		[{ is_valid: true, status: 'found', brand: 'Google', device_type: 'Tablet PC' }, { deviceBrand: 'Google', deviceType: 'tablet' }, 'Eszköz adatai kitöltve.', ''],
		// Neither "Watch" nor "Phone" holds a code: the chosen type stays.
		[{ is_valid: true, status: 'unknown', device_type: 'Watch' }, { deviceType: 'laptop' }, 'Az IMEI érvényes. Az adatokat kézzel is kiegészítheti.', ''],
		[{ is_valid: true, device_type: 'Phone' }, { deviceType: 'laptop' }, 'Az IMEI érvényes. Az adatokat kézzel is kiegészítheti.', '']
	])('%j fills %j', (answer, expected, hint, error) => {
		const form = { ...emptyIntake(), deviceType: 'laptop' as const };
		expect(applyImeiAnswer(form, answer)).toEqual({ hint, error });
		expect(form).toEqual({ ...emptyIntake(), deviceType: 'laptop', ...expected });
	});
});

describe('page status labels', () => {
	it('leave cancelled and unknown codes as they stand', () => {
		expect(pageStatusLabel('in_repair')).toBe('Javítás alatt');
		expect(pageStatusLabel('cancelled')).toBe('cancelled');
		expect(pageStatusLabel('toString')).toBe('toString');
	});
});
