import { describe, expect, it } from 'vitest';
import {
	breadcrumb,
	categoryAccent,
	categoryWithDescendants,
	isCentralCatalogCode,
	localProductId,
	pageChips,
	pageSummary,
	productCounts,
	topLevelCategories,
	variantLine
} from './saleCatalog';
import { saleCategories, saleProduct, saleProducts } from '$lib/testing/saleCatalog';

const categories = saleCategories;
const products = saleProducts;
const p = saleProduct;

describe('category tree', () => {
	it('collects every level below a category and survives a loop', () => {
		expect([...categoryWithDescendants(1, categories)].sort()).toEqual([1, 2, 3]);
		expect([...categoryWithDescendants(9, categories)].sort()).toEqual([4, 9]);
		const loop = [
			{ id: 1, parent_id: 2 },
			{ id: 2, parent_id: 1 }
		];
		expect([...categoryWithDescendants(1, loop)].sort()).toEqual([1, 2]);
	});

	it('puts orphans on the top level, counts products downwards and trails upwards', () => {
		expect(topLevelCategories(categories).map((c) => c.id)).toEqual([1, 4, 5]);
		const counts = productCounts(products, categories);
		expect([counts.get(1), counts.get(2), counts.get(3), counts.get(5)]).toEqual([2, 2, 1, 2]);
		expect(breadcrumb(categories, 3).map((c) => c.id)).toEqual([1, 2, 3]);
	});
});

describe('codes for the central catalog', () => {
	it.each([
		['12345678', true],
		['12345678901234', true],
		['1234567', false],
		['123456789012345', false],
		['1234567A', false]
	])('%s', (code, asked) => expect(isCentralCatalogCode(code)).toBe(asked));
});

describe('paging', () => {
	it.each([
		[1, 5, [1, 2, 3, 4, 5]],
		[6, 12, [1, '…', 5, 6, 7, '…', 12]],
		[1, 12, [1, 2, '…', 12]],
		[2, 12, [1, 2, 3, '…', 12]],
		[12, 12, [1, '…', 11, 12]],
		[11, 12, [1, '…', 10, 11, 12]]
	])('page %i of %i', (page, last, chips) => expect(pageChips(page, last)).toEqual(chips));

	it('summarises the shown range', () => {
		expect(pageSummary(2, 130)).toBe('25–48 / 130 db');
		expect(pageSummary(6, 130)).toBe('121–130 / 130 db');
		// a whole catalog's count is grouped as the pages group every number
		expect(pageSummary(2, 50000).replace(/\s/g, ' ')).toBe('25–48 / 50 000 db');
	});
});

describe('lines and looks', () => {
	it('adds a variant priced 0 at the product price', () => {
		expect(variantLine(p(1, { name: 'Tok', price: 2990 }), { id: 8, name: 'Piros', price: 0 })).toEqual({
			product_id: 1,
			variant_id: 8,
			product_name: 'Tok - Piros',
			quantity: 1,
			unit_price: 2990
		});
	});

	it.each([
		[{ id: 1, slug: 'iphone-tokok', name: 'x' }, '#9333ea'],
		[{ id: 1, slug: '', name: 'Üvegfólia' }, '#059669'],
		[{ id: 1, slug: 'usb-cable', name: 'Tokok' }, '#d97706'],
		[{ id: 1, slug: 'outlet', name: '' }, '#dc2626'],
		[{ id: 1, slug: 'telefonok', name: '' }, '#4f46e5']
	])('colours %j', (category, color) => expect(categoryAccent(category).color).toBe(color));
});

describe('quick-created products', () => {
	const local = [p(1, { pid: 'srv-1', sku: 'SKU-1' }), p(12, { pid: 'srv-77', sku: '5999111222333' })];
	it.each([
		['the backend pid names the local row, not the backend id', { id: 9001, pid: 'srv-77' }, '5999111222333', 12],
		['no pid: the code as SKU', { id: 9001 }, '5999111222333', 12],
		['not in the local catalog', { id: 9001, pid: 'srv-99' }, '4000000000000', null],
		['no answer', null, '4000000000000', null]
	])('%s', (_l, created, code, id) => expect(localProductId(created, code, local)).toBe(id));
});
