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
