import { afterEach, describe, expect, it } from 'vitest';
import { get } from 'svelte/store';
import { categoryWithDescendants, getFilteredProducts, products, type ProductsState } from './products';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import type { Category, Product } from '$lib/catalogRecords';

const cat = (id: number, parent_id: number | null) => ({ id, parent_id }) as Category;
const categories = [cat(1, null), cat(2, 1), cat(3, 2), cat(4, 9)];

const product = (id: number, fields: Partial<Product>) =>
	({ id, name: '', sku: '', barcode: '', is_active: true, category_id: 0, ...fields }) as Product;

const state = (fields: Partial<ProductsState>): ProductsState => ({
	products: [],
	categories,
	selectedCategory: null,
	searchQuery: '',
	isLoading: false,
	...fields
});

afterEach(removeShell);

describe('categoryWithDescendants', () => {
	it.each([
		[1, [1, 2, 3]],
		[9, [9, 4]],
		[42, [42]]
	])('root %i holds %j', (root, ids) => {
		expect([...categoryWithDescendants(root, categories)].sort()).toEqual([...ids].sort());
	});

	it('ends on a loop in the parent links', () => {
		expect([...categoryWithDescendants(5, [cat(5, 6), cat(6, 5)])].sort()).toEqual([5, 6]);
	});
});

describe('getFilteredProducts', () => {
	const list = [
		product(1, { name: 'Tok', category_id: 1, sku: 'ab-1' }),
		product(2, { name: 'Fólia', category_id: 3 }),
		product(3, { name: 'Kábel', category_id: 3, is_active: false }),
		product(4, { name: 'Töltő', category_id: 4, barcode: '5999' }),
		product(5, { name: 'Két szó', category_id: 4 })
	];
	it.each([
		['category with descendants, never inactive', { selectedCategory: 1 }, [1, 2]],
		['upper-case query finds a lower-case SKU', { searchQuery: 'AB' }, [1]],
		['barcode match', { searchQuery: '599' }, [4]],
		['one blank matches only texts with a blank', { searchQuery: ' ' }, [5]]
	])('%s', (_, fields, ids) => {
		expect(getFilteredProducts(state({ products: list, ...fields })).map((p) => p.id)).toEqual(ids);
	});
});

describe('loadProducts', () => {
	it('replaces both lists together, and keeps them when either call fails', async () => {
		let fail = false;
		mockShell({
			get_products: () => [product(7, { name: 'A' })],
			get_categories: () => {
				if (fail) throw 'database is locked';
				return [cat(1, null)];
			}
		});
		await products.loadProducts();
		expect(get(products).products.map((p) => p.id)).toEqual([7]);
		fail = true;
		await products.loadProducts();
		const s = get(products);
		expect([s.products.length, s.categories.length, s.isLoading]).toEqual([1, 1, false]);
	});
});
