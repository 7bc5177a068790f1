import { describe, expect, it } from 'vitest';
import { PHONE_INVALID } from '$lib/phoneNumber';
import { newReservationForm, reservationProblem, todayInShop, type ReservationForm } from './reservations.svelte';

/** 12:00 in Budapest on the first of June: the form's 18:00 today is still to come. */
const NOW = new Date('2025-06-01T10:00:00Z');

const form = (over: Partial<Record<keyof ReservationForm, unknown>> = {}) =>
	({ ...newReservationForm(NOW), tableId: 13, name: 'Kovács Anna', ...over }) as ReservationForm;

const GUESTS = 'A vendégek száma 1 és 50 közötti egész szám lehet!';
const NO_TABLE_OR_NAME = 'Kérlek válassz asztalt és add meg a vendég nevét!';

describe('a reservation that cannot be booked', () => {
	it.each([
		[{ tableId: 0 }, NO_TABLE_OR_NAME],
		[{ name: '   ' }, NO_TABLE_OR_NAME],
		[{ name: 'x'.repeat(101) }, 'A vendég neve legfeljebb 100 karakter lehet!'],
		[{ guests: -3 }, GUESTS],
		[{ guests: 0 }, GUESTS],
		[{ guests: 51 }, GUESTS],
		[{ guests: 2.5 }, GUESTS],
		[{ guests: null }, GUESTS],
		[{ guests: Number.NaN }, GUESTS],
		[{ phone: 'abc' }, PHONE_INVALID],
		[{ phone: '+3630' }, PHONE_INVALID]
	])('%j is refused', (over, text) => {
		expect(reservationProblem(form(over), NOW)).toBe(text);
	});

	it.each([
		[{}],
		[{ guests: 1, phone: '' }],
		[{ guests: 50, phone: ' +36 30 123 4567 ' }],
		[{ name: ` ${'x'.repeat(100)} ` }]
	])('%j is booked', (over) => {
		expect(reservationProblem(form(over), NOW)).toBeNull();
	});
});

describe('a booking for a time gone by', () => {
	const PAST = (when: string) => `A foglalás időpontja (${when}) már elmúlt, jövőbeli időpontot adj meg!`;
	const NO_TIME = 'Add meg a foglalás dátumát és kezdési idejét!';

	it.each([
		['yesterday at 18:00', NOW, { date: '2025-05-31' }, PAST('2025-05-31 18:00')],
		['earlier today', NOW, { time: '11:59' }, PAST('2025-06-01 11:59')],
		['this morning', NOW, { time: '08:00' }, PAST('2025-06-01 08:00')],
		// 00:30 on the 2nd in Budapest, while UTC still says the 1st at 22:30.
		['last night, by the shop\'s clock', new Date('2025-06-01T22:30:00Z'), { time: '23:00' }, PAST('2025-06-01 23:00')],
		['without a date', NOW, { date: '' }, NO_TIME],
		['without a time', NOW, { time: '' }, NO_TIME]
	])('%s is refused', (_name, now, over, text) => {
		expect(reservationProblem(form(over), now)).toBe(text);
	});

	it.each([
		['this very minute', { time: '12:00' }],
		['a minute on', { time: '12:01' }],
		['tomorrow morning', { date: '2025-06-02', time: '08:00' }]
	])('%s is booked', (_name, over) => {
		expect(reservationProblem(form(over), NOW)).toBeNull();
	});
});

describe('a new booking starts on the shop\'s today', () => {
	it.each([
		// 00:30 in Budapest, the UTC clock still on the day before (winter and summer time).
		['2025-03-18T23:30:00Z', '2025-03-19'],
		['2025-07-18T22:30:00Z', '2025-07-19'],
		// 23:30 in Budapest: the UTC clock is on the same day.
		['2025-07-18T21:30:00Z', '2025-07-18'],
		['2025-12-31T23:00:00Z', '2026-01-01']
	])('at %s it is %s', (now, today) => {
		expect(todayInShop(new Date(now))).toBe(today);
		expect(newReservationForm(new Date(now)).date).toBe(today);
	});
});
