import { describe, expect, it } from 'vitest';
import { phoneHolds, phoneKey } from './phoneKey';

describe('phone key', () => {
	it.each([
		['06301110001', '0036301110001'],
		['06 30 111 0001', '0036301110001'],
		['+36 30 111 0001', '0036301110001'],
		['+36-30-111-0001', '0036301110001'],
		['+36301110001', '0036301110001'],
		['0036 (30) 111/0001', '0036301110001'],
		['+43 1 234 5678', '004312345678'],
		['301110001', '301110001'],
		['', '']
	])('%j reads %j', (typed, key) => expect(phoneKey(typed)).toBe(key));
});

describe('a phone holds what is typed', () => {
	it.each([
		['+36301110001', '06 30 111', true],
		['06 30 111 0001', '+36 30', true],
		['06 30 111 0001', '111-0001', true],
		['+36301110001', '0620', false],
		['+36301110001', 'Anna', false],
		['+36301110001', ' - ', false],
		[null, '06', false]
	])('%j holds %j: %s', (phone, typed, holds) => expect(phoneHolds(phone, typed)).toBe(holds));
});
