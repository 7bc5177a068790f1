import { describe, expect, it } from 'vitest';
import { loadIssuedCards, saveIssuedCards, STORAGE_KEY } from './cardStorage';
import { SAMPLE_CARDS } from '$lib/testing/warrantyCards';

describe('issued cards in the page’s storage', () => {
	it('come back as they were saved', () => {
		const cards = [{ ...SAMPLE_CARDS[0], id: 'pos-w-9', cardNumber: 'JOT-2027-11111' }];
		expect(saveIssuedCards(cards, localStorage)).toBe(true);
		expect(loadIssuedCards(localStorage)).toEqual(cards);
	});

	it.each([
		['not JSON', '{'],
		['no list', '{"a":1}'],
		['entries of another shape', '[{"id":1},null,"x"]']
	])('read a damaged store (%s) as no cards', (_what, raw) => {
		localStorage.setItem(STORAGE_KEY, raw);
		expect(loadIssuedCards(localStorage)).toEqual([]);
	});

	it('go from the storage once none is left', () => {
		expect(saveIssuedCards([{ ...SAMPLE_CARDS[0] }], localStorage)).toBe(true);
		expect(saveIssuedCards([], localStorage)).toBe(true);
		expect(localStorage.getItem(STORAGE_KEY)).toBeNull();
	});

	it('report a storage that refuses', () => {
		const full = { setItem: () => { throw new DOMException('full', 'QuotaExceededError'); } } as unknown as Storage;
		expect(saveIssuedCards([], full)).toBe(false);
	});
});
