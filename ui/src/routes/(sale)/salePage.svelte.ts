// State of the sale page: the search field with scans, the catalog view (top level, a category,
// every product, search results) with paging, the variant chooser, the quick creation from the
// central catalog, and the page's opening loads.
import { tick } from 'svelte';
import { fromStore, get } from 'svelte/store';
import { getProductVariants } from '$lib/posApi';
import { lookupCatalogBarcode, quickCreateProduct, type CatalogProduct } from '$lib/catalogService';
import { formatCartItemName } from '$lib/cartItemName';
import { dialogRequest, showAlert } from '$lib/dialogRequest';
import { warmUpSounds } from '$lib/saleSounds';
import { auth } from '$lib/stores/auth';
import { cart } from '$lib/stores/cart';
import { companion } from '$lib/stores/companion';
import { products } from '$lib/stores/products';
import { shift } from '$lib/stores/shift';
import { sync } from '$lib/stores/sync';
import { hitVariant } from '$lib/catalogCodes';
import { filterProducts, scanProduct } from '$lib/sale/catalogSearch';
import {
	PAGE_SIZE,
	breadcrumb,
	childCategories,
	isCentralCatalogCode,
	localProductId,
	productCounts,
	productLine,
	topLevelCategories,
	variantLine,
	type Product,
	type Variant
} from '$lib/sale/saleCatalog';

export const MESSAGE_MS = 4000;
/** Keys closer together than this are a scanner's. */
export const BURST_GAP_MS = 10;

export type SaleView = 'loading' | 'search' | 'top' | 'all' | 'category';

export interface VariantChoice {
	product: Product;
	variants: Variant[];
}

export interface QuickCreation {
	product: CatalogProduct;
	barcode: string;
	priceText: string;
	busy: boolean;
}

function isTextTarget(el: Element | null): boolean {
	if (!el) return false;
	const tag = el.tagName;
	return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || (el as HTMLElement).isContentEditable;
}

export class SalePage {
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
	chooser = $state<VariantChoice | null>(null);
	quick = $state<QuickCreation | null>(null);
	lookupBusy = $state(false);
	message = $state('');
	initialDownload = $state(false);
	ready = $state(false);
	busyCard = $state<number | null>(null);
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
	#keyAt = -Infinity;
	#scanning: Promise<void> = Promise.resolve();

	dispose(): void {
		clearTimeout(this.#messageTimer);
		this.#cancelShow();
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
		const gap = now - this.#keyAt;
		this.#keyAt = now;
		this.search = text;
		this.#cancelShow();
		// A key typed alone is shown in the next frame. Keys a few milliseconds apart are a
		// scanner's: the grid waits until they stop (or the Enter comes) rather than drawing
		// every prefix of the code on the way.
		if (gap < BURST_GAP_MS) {
			const timer = setTimeout(() => this.#showSearch(), BURST_GAP_MS);
			this.#cancelPending = () => clearTimeout(timer);
		} else if (typeof requestAnimationFrame === 'function') {
			const frame = requestAnimationFrame(() => this.#showSearch());
			this.#cancelPending = () => cancelAnimationFrame(frame);
		} else {
			this.#showSearch();
		}
	}

	/** Drops the showing of the search still to come; says whether there was one. */
	#cancelShow(): boolean {
		const pending = this.#cancelPending;
		this.#cancelPending = null;
		pending?.();
		return pending != null;
	}

	#showSearch(): void {
		this.#cancelShow();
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

	async #variantsOf(product: Product, failure: string): Promise<Variant[] | null> {
		try {
			const list = await getProductVariants(product.id);
			return Array.isArray(list) ? (list as Variant[]) : [];
		} catch (err) {
			console.error(failure, err);
			return null;
		}
	}

	async tapProduct(product: Product): Promise<void> {
		if (this.busyCard != null) return;
		this.busyCard = product.id;
		try {
			const variants = await this.#variantsOf(product, 'Failed to get variants');
			if (variants && variants.length > 1) {
				this.chooser = { product, variants };
				return;
			}
			if (variants && variants.length === 1) cart.addItem(variantLine(product, variants[0]));
			else cart.addItem(productLine(product));
			this.focusSearch();
		} finally {
			this.busyCard = null;
		}
	}

	chooseVariant(variant: Variant): void {
		if (!this.chooser) return;
		cart.addItem(variantLine(this.chooser.product, variant));
		this.chooser = null;
		this.focusSearch();
	}

	closeChooser(): void {
		this.chooser = null;
		this.focusSearch();
	}

	/** Enter in the search field: a completed scan or a typed code. */
	async onSearchEnter(): Promise<void> {
		// The code is looked up as the field holds it, without drawing its results first.
		const pending = this.#cancelShow();
		const code = this.search.trim();
		const key = code.toLowerCase();
		const hit = key ? scanProduct(this.allList, this.categories, this.selected, this.search, key) : null;
		if (!hit && pending) this.#showSearch();
		if (!key) return;
		if (hit) {
			const { product } = hit;
			// The field is emptied at once, not when the variants are in: the next scan's keys
			// may come before them, and were added to this code and then wiped with it. Lines
			// still arrive in the order of the scans.
			const asked = this.#variantsOf(product, 'Failed to get variants for barcode scan');
			this.search = '';
			this.#showSearch();
			const previous = this.#scanning;
			const done = (async () => {
				const variants = await asked;
				await previous;
				const named = hitVariant(hit, variants) ?? variants?.find((v) => (v.sku ?? '').toLowerCase() === key);
				if (named) cart.addItem(variantLine(product, named));
				else if (variants && variants.length > 1) this.chooser = { product, variants };
				else if (variants && variants.length === 1) cart.addItem(variantLine(product, variants[0]));
				else cart.addItem(productLine(product));
				if (!this.chooser) this.focusSearch();
			})();
			this.#scanning = done;
			await done;
			return;
		}
		// The code stays for the cashier to read, selected, so that the next scan replaces it
		// rather than being added to it.
		this.searchEl?.select();
		if (!isCentralCatalogCode(code)) return;
		this.lookupBusy = true;
		try {
			const answer = await lookupCatalogBarcode(code);
			if (answer.status === 'found' && answer.product) {
				this.quick = { product: answer.product, barcode: code, priceText: '', busy: false };
				this.applySearch('');
			} else {
				this.flash(answer.message || 'A vonalkód nem található a központi katalógusban sem.');
			}
		} catch (err) {
			this.flash((err as Error)?.message || 'Hiba a központi katalógus lekérdezésekor.');
		} finally {
			this.lookupBusy = false;
		}
	}

	closeQuick(): void {
		if (this.quick?.busy) return;
		this.quick = null;
		this.focusSearch();
	}

	async saveQuick(): Promise<void> {
		const q = this.quick;
		if (!q || q.busy) return;
		const parsed = Number(q.priceText);
		const price = q.priceText.trim() !== '' && Number.isFinite(parsed) ? parsed : 0;
		const name = q.product.name ?? '';
		q.busy = true;
		try {
			const created = await quickCreateProduct({
				name,
				sku: q.barcode,
				price,
				brand: q.product.brand,
				description: q.product.description,
				is_active: true
			});
			await products.loadProducts();
			const id = localProductId(created, q.barcode, get(products).products);
			if (id == null) {
				// A line for product 0 would be recorded against no product at all.
				await showAlert(
					'A termék létrejött a központi katalógusban, de a helyi katalógusban nem található, ezért nem került a kosárba. Töltse le a katalógust, majd olvassa be újra.'
				);
				this.quick = null;
				this.focusSearch();
				return;
			}
			cart.addItem({
				product_id: id,
				variant_id: null,
				product_name: formatCartItemName(name),
				quantity: 1,
				unit_price: price
			});
			this.quick = null;
			this.focusSearch();
		} catch (err) {
			q.busy = false;
			await showAlert(`Termék mentése sikertelen: ${(err as Error)?.message ?? String(err)}`);
		}
	}

	/** A keyboard-wedge scanner types into whatever has the focus: the first character is
	 *  caught here and the rest of the code follows it into the search field. */
	onWindowKey(event: KeyboardEvent): void {
		if (event.ctrlKey || event.altKey || event.metaKey || event.key.length !== 1) return;
		if (isTextTarget(document.activeElement)) return;
		if (get(dialogRequest) || this.chooser || this.quick || get(companion).showModal) return;
		event.preventDefault();
		this.applySearch(this.search + event.key);
		this.searchEl?.focus();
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
