import { describe, expect, it } from 'vitest';
import {
	addCalendarMonths,
	buildCard,
	durationBadge,
	mandatoryWarrantyForPrice,
	newCardNumber,
	searchCards,
	warrantyMonthsFor,
	type IssueForm
} from './warrantyRules';
import { SAMPLE_CARDS } from '$lib/testing/warrantyCards';

describe('the mandatory warranty of a new device', () => {
	it.each([
		[null, 12, '10 000 - 100 000 Ft: 1 év kötelező jótállás'],
		[0, 12, '10 000 - 100 000 Ft: 1 év kötelező jótállás'],
		[5000, 12, '10 000 - 100 000 Ft: 1 év kötelező jótállás'],
		[100000, 12, '10 000 - 100 000 Ft: 1 év kötelező jótállás'],
		[100001, 24, '100 001 - 250 000 Ft: 2 év kötelező jótállás'],
		[250000, 24, '100 001 - 250 000 Ft: 2 év kötelező jótállás'],
		[250001, 36, '250 001 Ft felett: 3 év kötelező jótállás'],
		[Number.NaN, 12, '10 000 - 100 000 Ft: 1 év kötelező jótállás']
	])('price %s gives %i months', (price, months, rule) => {
		expect(mandatoryWarrantyForPrice(price)).toMatchObject({ months, rule });
		expect(warrantyMonthsFor('new', 6, price)).toBe(months);
	});

	it.each([3, 6, 12])('a used device keeps its chosen %i months whatever the price', (m) => {
		for (const price of [null, 5000, 250001]) expect(warrantyMonthsFor('used', m, price)).toBe(m);
	});
});

describe('the expiry by calendar months', () => {
	it.each([
		['2026-02-15', 6, '2026-08-15'],
		['2026-08-31', 6, '2027-03-03'],
		['2028-08-31', 6, '2029-03-03'],
		['2027-08-31', 6, '2028-03-02'],
		['2028-02-29', 12, '2029-03-01'],
		['2028-02-29', 48, '2032-02-29'],
		['2026-01-31', 1, '2026-03-03'],
		['2026-12-31', 3, '2027-03-31'],
		['2026-11-30', 3, '2027-03-02'],
		['2026-09-08', 36, '2029-09-08'],
		['2026-03-31', 0, '2026-03-31'],
		['nem dátum', 12, '']
	])('%s plus %i months is %s', (date, months, expiry) => {
		expect(addCalendarMonths(date, months)).toBe(expiry);
	});
});

describe('card numbers', () => {
	const now = new Date('2027-01-05T08:00:00Z');

	it('carry the year of issue', () => {
		expect(newCardNumber(now, [], () => 0)).toBe('JOT-2027-10000');
		expect(newCardNumber(now, [], () => 0.99999)).toBe('JOT-2027-99999');
	});

	it('never repeat a number already in the list', () => {
		const draws = [0.5, 0.5, 0.5, 0.25];
		const random = () => draws.shift()!;
		expect(newCardNumber(now, ['JOT-2027-55000'], random)).toBe('JOT-2027-32500');
	});

	it('find the last free number of a year whose draws all hit taken ones', () => {
		const taken = Array.from({ length: 89999 }, (_, i) => `JOT-2027-${10000 + i}`);
		expect(newCardNumber(now, taken, () => 0)).toBe('JOT-2027-99999');
	});
});

describe('search', () => {
	const cards = [...SAMPLE_CARDS];
	const numbers = (q: string) => searchCards(cards, q).map((c) => c.cardNumber);

	it.each([
		['', ['JOT-2026-98124', 'JOT-2026-97990', 'JOT-2026-97810', 'JOT-2026-96540']],
		['jot-2026-97', ['JOT-2026-97990', 'JOT-2026-97810']],
		['SAMSUNG', ['JOT-2026-97810']],
		['szabó', ['JOT-2026-98124']],
		['356728115934021', ['JOT-2026-98124']],
		['ak737', ['JOT-2026-96540']],
		// not trimmed: the blank is looked for as well
		['anker ', ['JOT-2026-96540']],
		['140w ', []],
		['POS-2026/0412', []]
	])('%j finds %j', (q, expected) => {
		expect(numbers(q)).toEqual(expected);
	});
});

describe('issuing a card', () => {
	const form = (over: Partial<IssueForm> = {}): IssueForm => ({
		productName: 'Xiaomi Redmi Note 13 <b>',
		brand: 'Xiaomi',
		deviceType: 'Okostelefon',
		imei: '',
		serialNumber: '',
		customerName: 'Minta Vevő',
		customerPhone: '',
		customerEmail: '',
		price: 89900,
		condition: 'new',
		usedMonths: 6,
		invoiceNumber: 'POS-2026/04',
		purchaseDate: '2027-08-31',
		...over
	});

	it('names the brand and type the seller gave, and derives months and expiry', () => {
		const card = buildCard(form({ condition: 'used', usedMonths: 6 }), new Date('2027-08-31T10:00:00Z'), [], () => 0.1);
		expect(card).toMatchObject({
			id: `pos-w-${Date.parse('2027-08-31T10:00:00Z')}`,
			cardNumber: 'JOT-2027-19000',
			brand: 'Xiaomi',
			deviceType: 'Okostelefon',
			condition: 'used',
			warrantyMonths: 6,
			warrantyExpiry: '2028-03-02',
			status: 'active'
		});
	});

	it('keeps an empty price as none', () => {
		expect(buildCard(form({ price: null }), new Date(), []).purchasePrice).toBeNull();
	});

	it.each([
		[{ condition: 'used', warrantyMonths: 12 }, 'Használt: 1 év'],
		[{ condition: 'used', warrantyMonths: 3 }, 'Használt: 3 hó'],
		[{ condition: 'new', warrantyMonths: 36 }, '3 év'],
		[{ condition: 'new', warrantyMonths: 12 }, '1 év']
	] as const)('badge of %j reads %s', (card, text) => {
		expect(durationBadge(card)).toBe(text);
	});
});
