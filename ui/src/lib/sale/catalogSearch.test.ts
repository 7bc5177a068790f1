import { describe, expect, it } from 'vitest';
import { filterProducts, prepareSearch, scanProduct } from './catalogSearch';
import type { Product } from './saleCatalog';
import { saleCategories, saleProduct as p, saleProducts } from '$lib/testing/saleCatalog';

const categories = saleCategories;
const products = saleProducts;

const ids = (list: Product[]) => list.map((x) => x.id);

describe('filterProducts', () => {
	it.each([
		['all active', null, '', [1, 2, 3, 5, 6]],
		['a category and its descendants', 1, '', [1, 2]],
		['search ignores case on name', null, 'TOK', [1, 2, 6]],
		['accented letters too', null, 'árva', [6]],
		['search on sku and barcode', null, 'abc-1', [2, 3]],
		['search inside a category', 2, 'tok', [1, 2]],
		['barcode digits', null, '59990', [1, 6]],
		['blanks count', null, ' tok', [1, 2]]
	])('%s', (_l, selected, search, expected) => {
		expect(ids(filterProducts(products, categories, selected, search))).toEqual(expected);
	});

	// Each step is answered from the last one where it may be; the answers must be those of
	// a list searched afresh.
	it.each([
		['typing on', [[null, 't'], [null, 'to'], [null, 'tok']]],
		['deleting back', [[null, 'tok'], [null, 'to'], [null, 'o']]],
		['the same text in another category', [[2, 'tok'], [null, 'tok'], [5, 'tok']]],
		['a longer text that does not grow the last', [[null, 'tok'], [null, 'ktok'], [null, 'szilikon']]],
		['a scanned code, key by key', [[null, '5'], [null, '599'], [null, '59990000000'], [null, '5999000000066']]]
	] as [string, [number | null, string][]][])('%s', (_l, steps) => {
		const list = products.slice();
		for (const [selected, search] of steps) {
			const fresh = filterProducts(products.slice(), categories, selected, search);
			expect(ids(filterProducts(list, categories, selected, search)), `${selected} ${search}`).toEqual(ids(fresh));
		}
	});

	it('starts afresh for a reloaded list or category tree', () => {
		const list = products.slice();
		expect(ids(filterProducts(list, categories, null, 'tok'))).toEqual([1, 2, 6]);
		const moved = categories.map((c) => (c.id === 3 ? { ...c, parent_id: 5 } : c));
		expect(ids(filterProducts(list, moved, 5, 'tok'))).toEqual([1, 6]);
		expect(ids(filterProducts(list, categories, 5, 'tok'))).toEqual([6]);
		const reloaded = [...list, p(7, { name: 'Új tok' })];
		expect(ids(filterProducts(reloaded, categories, null, 'tok'))).toEqual([1, 2, 6, 7]);
	});
});

const COLOURED = p(7, {
	name: 'Szilikon tok iPhone 15',
	sku: 'TOK-7',
	category_id: 3,
	variants: [
		{ id: 71, sku: 'TOK-7-KEK', name: 'Szilikon tok iPhone 15 – Kék', barcode: '5990000000716' },
		{ id: 72, sku: 'TOK-7-PIR', name: 'Szilikon tok iPhone 15 – Piros', barcode: '5990000000723' }
	]
});

describe("a product's colours", () => {
	it.each([
		['a colour name', 'kék', [7]],
		['a colour SKU in part', '7-pir', [7]],
		['a colour barcode in part', '00000716', [7]],
		['nothing across two colours', '0716tok', []]
	])('are searched: %s', (_l, search, expected) => {
		expect(ids(filterProducts([...products, COLOURED], categories, null, search))).toEqual(expected);
	});
});

describe('scanProduct', () => {
	it.each([
		// A code that is one product's sku and another's barcode: first in the list's order.
		['sku before barcode by list order', null, 'abc-1', 2],
		['a barcode', null, '5999000000011', 1],
		['case of the code', null, 'ÁRV-6'.toLowerCase(), 6],
		['inside the selected category only', 5, 'abc-1', 3],
		['a code outside the selected category', 2, '5999000000066', null],
		['an inactive product is not sold', null, 'sku-4', null],
		// Exactly one left after filtering: taken even for part of its name.
		['the only product left', null, 'szil', 1],
		['several left', null, 'tok', null],
		['nothing', null, 'nothing', null]
	])('%s', (_l, selected, key, expected) => {
		const list = products.slice();
		prepareSearch(list);
		expect(scanProduct(list, categories, selected, key, key)?.product.id ?? null).toBe(expected);
	});

	it("names a colour by its SKU or barcode, in the grid's category only", () => {
		const list = [...products, COLOURED];
		expect(scanProduct(list, categories, null, 'TOK-7-KEK', 'tok-7-kek')).toEqual({ product: COLOURED, variantId: 71 });
		expect(scanProduct(list, categories, 3, '5990000000723', '5990000000723')).toEqual({ product: COLOURED, variantId: 72 });
		expect(scanProduct(list, categories, 5, 'TOK-7-KEK', 'tok-7-kek')).toBeNull();
	});

	it('names only products of the search text the grid shows', () => {
		// The field's text with a blank holds no product, so the code names none.
		expect(scanProduct(products, categories, null, 'abc-1 ', 'abc-1')).toBeNull();
		expect(scanProduct(products, categories, null, '', '')).toBeNull();
	});
});
