// The local catalog as the pages see it: one instance shared by every page.
import { writable } from 'svelte/store';
import { getCategories, getProducts } from '$lib/posApi';
import type { Category, Product } from '$lib/catalogRecords';

export interface ProductsState {
	products: Product[];
	categories: Category[];
	selectedCategory: number | null;
	searchQuery: string;
	isLoading: boolean;
}

const state = writable<ProductsState>({
	products: [],
	categories: [],
	selectedCategory: null,
	searchQuery: '',
	isLoading: false
});

/** Reloads both lists at once; a failure keeps what was shown and is not reported. */
async function loadProducts(): Promise<void> {
	state.update((s) => ({ ...s, isLoading: true }));
	try {
		const [products, categories] = await Promise.all([getProducts(), getCategories()]);
		state.update((s) => ({
			...s,
			products: Array.isArray(products) ? products : [],
			categories: Array.isArray(categories) ? categories : [],
			isLoading: false
		}));
	} catch {
		state.update((s) => ({ ...s, isLoading: false }));
	}
}

function setCategory(selectedCategory: number | null): void {
	state.update((s) => ({ ...s, selectedCategory }));
}

function setSearchQuery(searchQuery: string): void {
	state.update((s) => ({ ...s, searchQuery }));
}

/** The root and every category below it, breadth first; a loop in the parent links ends. */
export function categoryWithDescendants(
	rootId: number,
	categories: readonly { id: number; parent_id?: number | null }[]
): Set<number> {
	const found = new Set<number>([rootId]);
	const queue = [rootId];
	while (queue.length > 0) {
		const parent = queue.shift();
		for (const c of categories) {
			if (c.parent_id === parent && !found.has(c.id)) {
				found.add(c.id);
				queue.push(c.id);
			}
		}
	}
	return found;
}

/** Active products of the chosen category tree whose name, SKU or barcode holds the query. */
export function getFilteredProducts(s: ProductsState): Product[] {
	let list = s.products.filter((p) => p.is_active);
	if (s.selectedCategory !== null) {
		const ids = categoryWithDescendants(s.selectedCategory, s.categories);
		list = list.filter((p) => ids.has(p.category_id));
	}
	if (s.searchQuery !== '') {
		const q = s.searchQuery.toLowerCase();
		list = list.filter(
			(p) =>
				p.name.toLowerCase().includes(q) ||
				p.sku.toLowerCase().includes(q) ||
				(p.barcode !== '' && p.barcode.toLowerCase().includes(q))
		);
	}
	return list;
}

export const products = {
	subscribe: state.subscribe,
	loadProducts,
	setCategory,
	setSearchQuery,
	getFilteredProducts
};
