import { describe, expect, it } from 'vitest';
import { filterCustomers } from './customers';
import type { Customer } from '$lib/stores/loyalty';

const c = (id: number, name: string, phone: string, email: string, loyalty_number: string): Customer => ({
	id, pid: `c${id}`, name, phone, email, address: '', loyalty_number, points_balance: 0, tier: 'bronze'
});
const list = [
	c(1, 'Kiss Anna', '+36301112222', 'anna@example.hu', '12345678'),
	c(2, 'Nagy Béla', '06209998888', '', ''),
	c(3, 'Szabó Cili', '', 'cili@example.hu', '')
];

describe('customer filter', () => {
	it.each([
		['', [1, 2, 3]],
		// 06 20 999 8888 is +36 20 999 8888.
		['  36 ', [1, 2]],
		['ANNA', [1]],
		['example', [1, 3]],
		['1234', [1]],
		['béla', [2]],
		['zzz', []],
		['06 30 111', [1]],
		['+36 20 999', [2]]
	])('%j', (text, ids) => expect(filterCustomers(list, text).map((x) => x.id)).toEqual(ids));
});

// The customers page lists through the same filter.
describe('customer filter on the customers page', () => {
	const list = [
		c(1, 'Érd Trade', '+36301112222', '', 'LOY-1'),
		c(2, 'Kovács Anna', '', 'ANNA@example.hu', 'LOY-2'),
		c(3, 'Nagy', '06 20 333', '', 'LOY-3')
	];
	const names = (filter: string) => filterCustomers(list, filter).map((x) => x.name);

	it.each([
		{ filter: '', shown: ['Érd Trade', 'Kovács Anna', 'Nagy'] },
		{ filter: 'érd', shown: ['Érd Trade'] },
		{ filter: 'anna@', shown: ['Kovács Anna'] },
		{ filter: '3011', shown: ['Érd Trade'] },
		{ filter: ' ', shown: ['Érd Trade', 'Kovács Anna', 'Nagy'] },
		{ filter: 'LOY-2', shown: ['Kovács Anna'] },
		{ filter: 'nagy ', shown: ['Nagy'] },
		// A number typed as a phone finds it written any way.
		{ filter: '06 30 111', shown: ['Érd Trade'] },
		{ filter: '+36-20-333', shown: ['Nagy'] }
	])('"$filter" shows $shown', ({ filter, shown }) => {
		expect(names(filter)).toEqual(shown);
	});
});
