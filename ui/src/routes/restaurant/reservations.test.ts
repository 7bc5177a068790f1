import { describe, expect, it } from 'vitest';
import { PHONE_INVALID } from '$lib/phoneNumber';
import { newReservationForm, reservationProblem, type ReservationForm } from './reservations.svelte';

const form = (over: Partial<Record<keyof ReservationForm, unknown>> = {}) =>
	({ ...newReservationForm(), tableId: 13, name: 'Kovács Anna', ...over }) as ReservationForm;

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
		expect(reservationProblem(form(over))).toBe(text);
	});

	it.each([
		[{}],
		[{ guests: 1, phone: '' }],
		[{ guests: 50, phone: ' +36 30 123 4567 ' }],
		[{ name: ` ${'x'.repeat(100)} ` }]
	])('%j is booked', (over) => {
		expect(reservationProblem(form(over))).toBeNull();
	});
});
