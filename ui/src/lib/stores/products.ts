// The local catalog as the pages see it: one instance shared by every page.
import { writable } from 'svelte/store';
import { getCategories, getProducts } from '$lib/posApi';

export interface ProductsState {
	products: Record<string, unknown>[];
	categories: Record<string, unknown>[];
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

/** Reloads products and categories from the core; a failure keeps what was shown. */
async function loadProducts(): Promise<void> {
	state.update((s) => ({ ...s, isLoading: true }));
	try {
		const [products, categories] = await Promise.all([getProducts(), getCategories()]);
		state.update((s) => ({
			...s,
			products: Array.isArray(products) ? products : [],
			categories: Array.isArray(categories) ? categories : []
		}));
	} catch (err) {
		console.error('Failed to load products:', err);
	} finally {
		state.update((s) => ({ ...s, isLoading: false }));
	}
}

function setCategory(id: number | null): void {
	state.update((s) => ({ ...s, selectedCategory: id }));
}

function setSearchQuery(query: string): void {
	state.update((s) => ({ ...s, searchQuery: query }));
}

export const products = { subscribe: state.subscribe, loadProducts, setCategory, setSearchQuery };
