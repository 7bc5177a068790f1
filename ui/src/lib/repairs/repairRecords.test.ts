import { describe, expect, it } from 'vitest';
import { PHONE_INVALID } from '$lib/phoneNumber';
import { applyImeiAnswer, createRepairPayload, emptyIntake, intakeProblem, pageStatusLabel, type IntakeFields } from './repairRecords';
import { IMEI_CHECK_DIGIT_REFUSED, IMEI_DIGITS_ONLY, IMEISV_LENGTH_REFUSED } from './imeiCheck';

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
		[{ imei: '35824005111111' }, IMEISV_LENGTH_REFUSED],
		[{ imei: '35824005111111012' }, IMEISV_LENGTH_REFUSED],
		[{ imei: '35824005111111a' }, IMEI_DIGITS_ONLY],
		[{ imei: '358941110294812' }, IMEI_CHECK_DIGIT_REFUSED],
		[{ imei: ' 358240051111110 ' }, null],
		// An IMEISV: the software version in place of the check digit.
		[{ imei: '3582400511111101' }, null],
		[{}, null]
	])('refuses %j with its alert', (over, alert) => {
		expect(intakeProblem(filled(over))).toBe(alert);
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
