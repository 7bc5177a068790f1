import { describe, expect, it } from 'vitest';
import type { Customer } from '$lib/stores/loyalty';
import { avatarLetter, filterCustomers, loyaltyBadge, withRegistered } from './customerList';

const customer = (id: number, name: string, over: Partial<Customer> = {}): Customer => ({
	id,
	pid: `c-${id}`,
	name,
	email: '',
	phone: '',
	address: '',
	loyalty_number: `LOY-${id}`,
	points_balance: 0,
	tier: 'bronze',
	...over
});

const tierName = (t: string) => ({ bronze: 'Bronz', silver: 'Ezüst' })[t] ?? t;

describe('filter', () => {
	const list = [
		customer(1, 'Érd Trade', { phone: '+36301112222' }),
		customer(2, 'Kovács Anna', { email: 'ANNA@example.hu' }),
		customer(3, 'Nagy', { phone: '06 20 333' })
	];
	const names = (filter: string) => filterCustomers(list, filter).map((c) => c.name);

	it.each([
		{ filter: '', shown: ['Érd Trade', 'Kovács Anna', 'Nagy'] },
		{ filter: 'érd', shown: ['Érd Trade'] },
		{ filter: 'anna@', shown: ['Kovács Anna'] },
		{ filter: '3011', shown: ['Érd Trade'] },
		{ filter: ' ', shown: ['Érd Trade', 'Kovács Anna', 'Nagy'] },
		{ filter: 'LOY-2', shown: [] },
		{ filter: 'nagy ', shown: [] },
		// A number typed as a phone finds it written any way.
		{ filter: '06 30 111', shown: ['Érd Trade'] },
		{ filter: '+36-20-333', shown: ['Nagy'] }
	])('"$filter" shows $shown', ({ filter, shown }) => {
		expect(names(filter)).toEqual(shown);
	});
});

describe('card', () => {
	it.each([
		{ points: 0, tier: 'gold', badge: null },
		{ points: 120, tier: 'silver', badge: '120 pont (Ezüst)' },
		{ points: 5, tier: '', badge: '5 pont (Bronz)' },
		{ points: 5, tier: 'diamond', badge: '5 pont (diamond)' }
	])('$points points of tier "$tier": $badge', ({ points, tier, badge }) => {
		expect(loyaltyBadge(customer(1, 'X', { points_balance: points, tier }), tierName)).toBe(badge);
	});

	it.each([
		['éva', 'É'],
		['', '']
	])('avatar of "%s" is "%s"', (name, letter) => {
		expect(avatarLetter(name)).toBe(letter);
	});
});

describe('registration answers', () => {
	it('adds a new customer at the end and keeps a known one once, in place', () => {
		const list = [customer(2, 'B'), customer(1, 'A')];
		expect(withRegistered(list, customer(3, 'C')).map((c) => c.id)).toEqual([2, 1, 3]);
		const again = withRegistered(list, customer(2, 'B', { points_balance: 10 }));
		expect(again.map((c) => c.id)).toEqual([2, 1]);
		expect(again[0].points_balance).toBe(10);
	});
});
