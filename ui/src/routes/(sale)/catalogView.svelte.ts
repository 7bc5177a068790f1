// The catalog side of the sale page: the search field's text and the search the grid shows,
// the view (top level, a category, every product, search results) with paging, the message
// strip, and the page's opening loads with the catalog pull.
import { tick } from 'svelte';
import { fromStore, get } from 'svelte/store';
import { warmUpSounds } from '$lib/saleSounds';
import { auth } from '$lib/stores/auth';
import { products } from '$lib/stores/products';
import { shift } from '$lib/stores/shift';
import { sync } from '$lib/stores/sync';
import { filterProducts } from '$lib/sale/catalogSearch';
import { PAGE_SIZE, breadcrumb, childCategories, productCounts, topLevelCategories } from '$lib/sale/saleCatalog';

export const MESSAGE_MS = 4000;
/** Keys closer together than this are a scanner's. */
export const BURST_GAP_MS = 10;

export type SaleView = 'loading' | 'search' | 'top' | 'all' | 'category';

export class CatalogView {
	#catalog = fromStore(products);
	#sync = fromStore(sync);

	/** What the search field holds. */
	search = $state(get(products).searchQuery);
	/** The search the grid shows: the field's text as of the last frame, and while a
	 *  scanner's keys come, the text before them. Filtering and drawing the grid for each key
	 *  of a code made the scan's Enter wait behind them. */
	shownSearch = $state(get(products).searchQuery);
	pageNo = $state(1);
	allProducts = $state(false);
	message = $state('');
	initialDownload = $state(false);
	ready = $state(false);
	searchEl: HTMLInputElement | undefined = undefined;

	allList = $derived(this.#catalog.current.products);
	categories = $derived(this.#catalog.current.categories);
	selected = $derived(this.#catalog.current.selectedCategory);
	filtered = $derived(filterProducts(this.allList, this.categories, this.selected, this.shownSearch));
	activeCount = $derived(this.allList.reduce((n, p) => n + (p.is_active ? 1 : 0), 0));
	counts = $derived(productCounts(this.allList, this.categories));
	top = $derived(topLevelCategories(this.categories));
	selectedCat = $derived(
		this.selected == null ? null : (this.categories.find((c) => c.id === this.selected) ?? null)
	);
	subcats = $derived(this.selected == null ? [] : childCategories(this.categories, this.selected));
	trail = $derived(this.selected == null ? [] : breadcrumb(this.categories, this.selected));
	view = $derived.by((): SaleView => {
		if (this.#catalog.current.isLoading && this.allList.length === 0) return 'loading';
		if (this.shownSearch.trim() !== '' || this.#catalog.current.searchQuery.trim() !== '') return 'search';
		if (this.allProducts) return 'all';
		return this.selected == null ? 'top' : 'category';
	});
	lastPage = $derived(Math.max(1, Math.ceil(this.filtered.length / PAGE_SIZE)));
	pageItems = $derived(this.filtered.slice((this.pageNo - 1) * PAGE_SIZE, this.pageNo * PAGE_SIZE));
	showPaging = $derived(
		(this.view === 'search' || this.view === 'all' || (this.view === 'category' && this.filtered.length > 0)) &&
			this.lastPage > 1
	);
	downloading = $derived(this.initialDownload || (this.#sync.current.isCatalogSyncing && this.allList.length === 0));

	#messageTimer: ReturnType<typeof setTimeout> | undefined;
	#cancelPending: (() => void) | null = null;
	/** When the search last changed. */
	protected keyAt = -Infinity;

	dispose(): void {
		clearTimeout(this.#messageTimer);
		this.cancelShow();
	}

	focusSearch(): void {
		void tick().then(() => this.searchEl?.focus());
	}

	flash(text: string): void {
		this.message = text;
		clearTimeout(this.#messageTimer);
		this.#messageTimer = setTimeout(() => (this.message = ''), MESSAGE_MS);
	}

	applySearch(text: string): void {
		const now = performance.now();
		const gap = now - this.keyAt;
		this.keyAt = now;
		this.search = text;
		this.cancelShow();
		// A key typed alone is shown in the next frame. Keys a few milliseconds apart are a
		// scanner's: the grid waits until they stop (or the Enter comes) rather than drawing
		// every prefix of the code on the way.
		if (gap < BURST_GAP_MS) {
			const timer = setTimeout(() => this.showSearch(), BURST_GAP_MS);
			this.#cancelPending = () => clearTimeout(timer);
		} else if (typeof requestAnimationFrame === 'function') {
			const frame = requestAnimationFrame(() => this.showSearch());
			this.#cancelPending = () => cancelAnimationFrame(frame);
		} else {
			this.showSearch();
		}
	}

	/** Drops the showing of the search still to come; says whether there was one. */
	protected cancelShow(): boolean {
		const pending = this.#cancelPending;
		this.#cancelPending = null;
		pending?.();
		return pending != null;
	}

	protected showSearch(): void {
		this.cancelShow();
		this.shownSearch = this.search;
		products.setSearchQuery(this.search);
		this.pageNo = 1;
	}

	clearSearch(): void {
		this.applySearch('');
		this.focusSearch();
	}

	selectCategory(id: number | null): void {
		this.allProducts = false;
		this.pageNo = 1;
		products.setCategory(id);
	}

	openAll(): void {
		this.allProducts = true;
		this.pageNo = 1;
		products.setCategory(null);
	}

	goBack(): void {
		if (this.allProducts) {
			this.allProducts = false;
			this.pageNo = 1;
			return;
		}
		const parent = this.selectedCat?.parent_id;
		this.selectCategory(parent != null && this.categories.some((c) => c.id === parent) ? parent : null);
	}

	toTop(): void {
		this.allProducts = false;
		this.selectCategory(null);
	}

	goToPage(n: number): void {
		this.pageNo = n;
	}

	forcePull(): void {
		sync.refreshCatalog(true).catch((err) => console.error('Catalog download failed:', err));
	}

	/** The opening loads, then the catalog pull: forced while the local catalog is empty. */
	async open(): Promise<void> {
		this.focusSearch();
		const catalog = get(products).products.length === 0 ? products.loadProducts() : Promise.resolve();
		const loads = await Promise.allSettled([catalog, auth.loadCashierName(), shift.check()]);
		for (const load of loads) {
			if (load.status === 'rejected') console.error('Failed to load local POS data:', load.reason);
		}
		this.ready = true;
		this.focusSearch();
		warmUpSounds();
		if (get(products).products.length === 0) {
			this.initialDownload = true;
			sync
				.refreshCatalog(true)
				.catch((err) => console.error('Initial background catalog sync failed:', err))
				.finally(() => (this.initialDownload = false));
		} else {
			sync.refreshCatalog(false).catch(() => {});
		}
	}
}
