import { describe, expect, it } from 'vitest';
import type { Customer } from '$lib/stores/loyalty';
import { avatarLetter, loyaltyBadge, withRegistered } from './customerList';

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
