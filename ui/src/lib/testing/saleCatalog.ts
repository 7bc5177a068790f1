// A small catalog for the sale page's tests: a category tree with an orphan, an inactive
// product, one without SKU, a code that is one product's SKU and another's barcode (in
// another case), and accented names.
import type { Category, Product } from '$lib/sale/saleCatalog';

export const saleCategories: Category[] = [
	{ id: 1, name: 'Tokok', slug: 'tokok', parent_id: null },
	{ id: 2, name: 'iPhone', slug: 'iphone', parent_id: 1 },
	{ id: 3, name: 'iPhone 15', slug: 'iphone-15', parent_id: 2 },
	{ id: 4, name: 'Árva', slug: 'arva', parent_id: 9 },
	{ id: 5, name: 'Kábelek', slug: 'kabelek', parent_id: null }
];

export const saleProduct = (id: number, over: Partial<Product> = {}): Product => ({
	id,
	name: `Termék ${id}`,
	sku: `SKU-${id}`,
	barcode: null,
	price: 1000,
	is_active: true,
	category_id: null,
	...over
});

export const saleProducts: Product[] = [
	saleProduct(1, { name: 'Szilikon tok', category_id: 3, barcode: '5999000000011' }),
	saleProduct(2, { name: 'Bőr tok', category_id: 2, sku: 'abc-1' }),
	saleProduct(3, { name: 'USB-C kábel', category_id: 5, barcode: 'ABC-1' }),
	saleProduct(4, { name: 'Rejtett tok', category_id: 1, is_active: false }),
	saleProduct(5, { name: 'Fólia', category_id: null, sku: null }),
	saleProduct(6, { name: 'Tok ÁRVA', category_id: 5, sku: 'ÁRV-6', barcode: '5999000000066' })
];
