import { describe, expect, it } from 'vitest';
import type { CartItem } from '$lib/stores/cart';
import { newestLine } from './newestLine';

const line = (product_id: number, variant_id: number | null, quantity = 1): CartItem => ({
	product_id, variant_id, product_name: `P${product_id}`, quantity, unit_price: 100, total_price: quantity * 100
});
const a = line(1, 11);
const b = line(2, null);
const c = line(3, 31);

describe('newest basket line', () => {
	it.each([
		{ name: 'a first scan', before: [], after: [a], key: '1:11' },
		{ name: 'a line appended', before: [a, b], after: [a, b, c], key: '3:31' },
		// The repeated scan merges into the first line: that line, not the last, is newest.
		{ name: 'a repeated scan raising an earlier line', before: [a, b, c], after: [line(1, 11, 2), b, c], key: '1:11' },
		// A product without a variant is another line than the same product with one.
		{ name: 'the variantless line beside a variant', before: [a], after: [a, line(1, null)], key: '1:null' },
		{ name: 'a restored basket', before: [], after: [a, b, c], key: '3:31' },
		{ name: 'a line removed', before: [a, b, c], after: [a, c], key: null },
		{ name: 'a quantity lowered', before: [line(1, 11, 3)], after: [line(1, 11, 2)], key: null },
		{ name: 'the customer changed', before: [a, b], after: [a, b], key: null },
		{ name: 'the basket emptied', before: [a, b], after: [], key: null }
	])('$name', ({ before, after, key }) => {
		expect(newestLine(before, after)).toBe(key);
	});
});
