import { describe, expect, it } from 'vitest';
import { colourText, findByCode, hitVariant, type CodedProduct } from './catalogCodes';

interface P extends CodedProduct {
	id: number;
}

// A case in three colours, then products whose own codes are another's colour codes.
const CATALOG: P[] = [
	{
		id: 1,
		sku: 'TOK-1',
		barcode: '5990000000105',
		variants: [
			{ id: 11, sku: 'TOK-1-KÉK', name: 'Kék', barcode: '5990000000211' },
			{ id: 12, sku: 'TOK-1-PIR', name: 'Piros', barcode: '5990000000228' },
			{ id: 13, sku: 'TOK-1-ZOL', name: 'Zöld', barcode: 'ZOLD-41' }
		]
	},
	{ id: 2, sku: '5990000000228', barcode: null },
	{ id: 3, sku: null, barcode: '' },
	{ id: 4, sku: 'FOL-4', barcode: '', variants: [{ id: 41, sku: 'zold-41', name: 'Zöld', barcode: null }] }
];

describe('findByCode', () => {
	it.each([
		['a product barcode', '5990000000105', [1, null, 'barcode']],
		['a product SKU, in another case', 'tok-1', [1, null, 'sku']],
		['a colour SKU, accents in another case', 'tok-1-kék', [1, 11, 'colour-sku']],
		['a colour barcode', '5990000000211', [1, 11, 'colour-barcode']],
		['blanks around the code', ' 5990000000211 ', [1, 11, 'colour-barcode']],
		// Each step goes through the whole catalog before the next one.
		["a product's SKU before an earlier colour's barcode", '5990000000228', [2, null, 'sku']],
		["a colour's SKU before an earlier colour's barcode", 'ZOLD-41', [4, 41, 'colour-sku']],
		// What names nothing here goes on to the central catalog.
		['a code the catalog does not hold', '5990000000999', null],
		["a colour's name is no code", 'kék', null],
		['an empty code', '  ', null]
	] as [string, string, [number, number | null, string] | null][])('%s', (_l, code, expected) => {
		const hit = findByCode(CATALOG, code);
		expect(hit && [hit.product.id, hit.variantId, hit.by]).toEqual(expected);
	});

	it('passes over what the caller does not keep, to the next that the code names', () => {
		const hit = findByCode(CATALOG, '5990000000228', (p) => p.id !== 2);
		expect(hit && [hit.product.id, hit.variantId]).toEqual([1, 12]);
		expect(findByCode(CATALOG, 'tok-1-kék', (_p, at) => at !== 0)).toBeNull();
	});

	it("finds the colour among the product's variants as fetched, by id", () => {
		const variants = [{ id: 12 }, { id: 11 }];
		expect(hitVariant({ variantId: 11 }, variants)).toEqual({ id: 11 });
		expect(hitVariant({ variantId: 99 }, variants)).toBeNull();
		expect(hitVariant({ variantId: null }, variants)).toBeNull();
		expect(hitVariant({ variantId: 11 }, null)).toBeNull();
	});

	it('searches the colours by SKU, name and barcode, never across two of them', () => {
		const text = colourText(CATALOG[0]);
		for (const part of ['tok-1-kék', 'piros', '0228', 'zöld']) expect(text.includes(part)).toBe(true);
		expect(text.includes('kékpiros')).toBe(false);
		expect(colourText(CATALOG[1])).toBe('');
	});
});
