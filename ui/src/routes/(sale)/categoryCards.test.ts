import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';
import { mockShell } from '$lib/testing/mockShell';
import { takeDown } from '$lib/testing/takeDown';
import { products } from '$lib/stores/products';
import type { Category, Product } from '$lib/catalogRecords';
import { SalePage } from './salePage.svelte';

const { default: CategoryCards } = await import('./CategoryCards.svelte');
const { default: ProductGrid } = await import('./ProductGrid.svelte');

const product = (id: number, category_id: number): Product => ({
	id,
	pid: `p-${id}`,
	name: `Termék ${id}`,
	slug: '',
	sku: `SKU-${id}`,
	price: 1000,
	category_id,
	image_url: '',
	is_active: true,
	barcode: '',
	updated_at: ''
});

const category = (id: number, name: string, parent_id: number | null): Category => ({ id, pid: `c-${id}`, name, slug: '', parent_id });

// Tokok > iPhone > iPhone 15, Tokok > Kijelzővédő fólia; Szerviz > Akkucsere
const CATEGORIES = [
	category(1, 'Tokok', null),
	category(2, 'iPhone', 1),
	category(3, 'iPhone 15', 2),
	category(4, 'Kijelzővédő fólia', 1),
	category(5, 'Szerviz', null),
	category(6, 'Akkucsere', 5)
];
const CATALOG = [product(1, 3), product(2, 2), product(3, 4), product(4, 6)];

let sale: SalePage;
let component: ReturnType<typeof mount> | null = null;

beforeEach(async () => {
	mockShell({ get_products: () => CATALOG, get_categories: () => CATEGORIES, get_active_shift: () => ({ id: 1, status: 'open' }) });
	vi.spyOn(console, 'error').mockImplementation(() => {});
	products.setSearchQuery('');
	products.setCategory(null);
	await products.loadProducts();
	sale = new SalePage();
});

afterEach(() => {
	component = takeDown(component, unmount);
	sale.dispose();
});

async function cards(view: typeof CategoryCards | typeof ProductGrid): Promise<Record<string, string>> {
	component = mount(view, { target: document.body, props: { sale } });
	flushSync();
	await tick();
	const shown: Record<string, string> = {};
	for (const card of document.querySelectorAll('.cat-card')) {
		shown[card.querySelector('strong')!.textContent!] = [...card.querySelectorAll('span')].map((s) => s.textContent).join(' | ');
	}
	return shown;
}

describe('category cards', () => {
	it('show the icon, the product count and the subcategory count at the top level', async () => {
		expect(await cards(CategoryCards)).toEqual({
			'Minden termék': '▦ | 4 db termék',
			Tokok: '📱 | 3 db termék | 2 alkategória',
			Szerviz: '🔧 | 1 db termék | 1 alkategória'
		});
	});

	it('show the same among the subcategories of a category', async () => {
		sale.selectCategory(1);
		expect(await cards(ProductGrid)).toEqual({
			iPhone: '🗂 | 2 db termék | 1 alkategória',
			'Kijelzővédő fólia': '🛡 | 1 db termék'
		});
	});

	it('give a subcategory without children the plain icon', async () => {
		sale.selectCategory(2);
		expect(await cards(ProductGrid)).toEqual({ 'iPhone 15': '📦 | 1 db termék' });
	});
});
