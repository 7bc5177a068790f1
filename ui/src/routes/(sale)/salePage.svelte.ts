// State of the sale page: the search field with scans, the catalog view (top level, a category,
// every product, search results) with paging, the variant chooser, the quick creation from the
// central catalog, and the page's opening loads. Scans and taps reach the basket through one
// queue (scanQueue.ts), in the order they came, and none while a dialog is shown.
import { tick } from 'svelte';
import { fromStore, get } from 'svelte/store';
import { getProductVariants } from '$lib/posApi';
import {
	lookupCatalogBarcode,
	quickCreateProduct,
	type CatalogLookupResult,
	type CatalogProduct
} from '$lib/catalogService';
import { formatCartItemName } from '$lib/cartItemName';
import { showAlert } from '$lib/dialogRequest';
import { warmUpSounds } from '$lib/saleSounds';
import { auth } from '$lib/stores/auth';
import { cart } from '$lib/stores/cart';
import { products } from '$lib/stores/products';
import { shift } from '$lib/stores/shift';
import { sync } from '$lib/stores/sync';
import { hitVariant } from '$lib/catalogCodes';
import { filterProducts, scanProduct, type ScanHit } from '$lib/sale/catalogSearch';
import { FieldBurst } from '$lib/sale/fieldBurst';
import { ScanQueue, dialogShown, untilNoDialog } from '$lib/sale/scanQueue';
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
/** While a dialog is shown, a key this soon after the last one goes on the same code: a scan
 *  the dialog's opening cut in two stays one. */
export const SCAN_IDLE_MS = 500;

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

	/** Scans and taps not yet in the basket, behind the one being added. */
	waiting = $state(0);
	/** A dialog other than the chooser or the quick creation holds the waiting scans. */
	heldByDialog = $state(false);

	#messageTimer: ReturnType<typeof setTimeout> | undefined;
	#cancelPending: (() => void) | null = null;
	#keyAt = -Infinity;
	/** The search holds keys whose Enter has not come yet. */
	#codeOpen = false;
	#lookups = 0;
	#disposed = false;
	/** Settle the chooser's and the quick creation's hold on the scans after them. */
	#chosen: (() => void) | null = null;
	#quickDone: (() => void) | null = null;
	#fieldBurst = new FieldBurst();
	#queue = new ScanQueue({
		clear: async () => {
			// A dialog just closed is gone from the page once its state is drawn.
			await tick();
			if (!this.#dialogUp()) return;
			this.heldByDialog = true;
			await untilNoDialog();
			this.heldByDialog = false;
		},
		onWaiting: (count) => (this.waiting = count)
	});

	dispose(): void {
		this.#disposed = true;
		clearTimeout(this.#messageTimer);
		this.#cancelShow();
		this.#release();
	}

	#dialogUp(): boolean {
		return this.chooser != null || this.quick != null || dialogShown();
	}

	/** Lets the scans held by the chooser or the quick creation go on. */
	#release(): void {
		const held = [this.#chosen, this.#quickDone];
		this.#chosen = this.#quickDone = null;
		for (const go of held) go?.();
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
		this.#codeOpen = text !== '';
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

	/** Opens the chooser; the scans after it wait until a colour is chosen or it is closed. */
	#choose(product: Product, variants: Variant[]): Promise<void> {
		if (this.#disposed) return Promise.resolve();
		this.chooser = { product, variants };
		return new Promise((resolve) => (this.#chosen = resolve));
	}

	async tapProduct(product: Product): Promise<void> {
		if (this.busyCard != null) return;
		this.busyCard = product.id;
		try {
			const asked = this.#variantsOf(product, 'Failed to get variants');
			// A tap is the cashier's own act, made with no dialog over the page: it is not held
			// for one, only kept behind the scans before it.
			await this.#queue.push(
				asked,
				(variants) => {
					this.busyCard = null;
					if (variants && variants.length > 1) return this.#choose(product, variants);
					if (variants && variants.length === 1) cart.addItem(variantLine(product, variants[0]));
					else cart.addItem(productLine(product));
					this.focusSearch();
				},
				false
			);
		} finally {
			this.busyCard = null;
		}
	}

	chooseVariant(variant: Variant): void {
		if (!this.chooser) return;
		cart.addItem(variantLine(this.chooser.product, variant));
		this.closeChooser();
	}

	closeChooser(): void {
		this.chooser = null;
		const go = this.#chosen;
		this.#chosen = null;
		go?.();
		this.focusSearch();
	}

	/** Enter in the search field: a completed scan or a typed code. */
	async onSearchEnter(): Promise<void> {
		this.#codeOpen = false;
		// The code is looked up as the field holds it, without drawing its results first.
		const pending = this.#cancelShow();
		const code = this.search.trim();
		const key = code.toLowerCase();
		const hit = key ? scanProduct(this.allList, this.categories, this.selected, this.search, key) : null;
		if (!hit && pending) this.#showSearch();
		if (!key) return;
		if (hit) {
			// The field is emptied at once, not when the variants are in: the next scan's keys
			// may come before them, and were added to this code and then wiped with it.
			this.search = '';
			this.#showSearch();
			return this.#queueHit(hit, key);
		}
		// The code stays for the cashier to read, selected, so that the next scan replaces it
		// rather than being added to it.
		this.searchEl?.select();
		if (isCentralCatalogCode(code)) return this.#queueCentral(code);
	}

	/** A code that did not come through the search field: a scanner's burst into a dialog's
	 *  field, or the phone's scan while a dialog is shown. */
	enterCode(raw: string): Promise<void> {
		const code = raw.trim();
		const key = code.toLowerCase();
		if (!key) return Promise.resolve();
		const hit = scanProduct(this.allList, this.categories, this.selected, code, key);
		if (hit) return this.#queueHit(hit, key);
		// Shown in the search field as a code typed there that found nothing would be.
		this.applySearch(code);
		this.#codeOpen = false;
		this.searchEl?.select();
		return isCentralCatalogCode(code) ? this.#queueCentral(code) : Promise.resolve();
	}

	#queueHit(hit: ScanHit, key: string): Promise<void> {
		const asked = this.#variantsOf(hit.product, 'Failed to get variants for barcode scan');
		return this.#queue.push(asked, (variants) => this.#addScanned(hit, key, variants));
	}

	#addScanned(hit: ScanHit, key: string, variants: Variant[] | null): Promise<void> | void {
		const { product } = hit;
		const named = hitVariant(hit, variants) ?? variants?.find((v) => (v.sku ?? '').toLowerCase() === key);
		if (named) cart.addItem(variantLine(product, named));
		else if (variants && variants.length > 1) return this.#choose(product, variants);
		else if (variants && variants.length === 1) cart.addItem(variantLine(product, variants[0]));
		else cart.addItem(productLine(product));
		this.focusSearch();
	}

	/** A code the local catalog lacks: the central catalog is asked at once, and its answer
	 *  is acted on in the scan's turn. */
	#queueCentral(code: string): Promise<void> {
		this.#lookups++;
		this.lookupBusy = true;
		const asked = lookupCatalogBarcode(code)
			.then((answer): { answer: CatalogLookupResult } | { err: unknown } => ({ answer }))
			.catch((err: unknown) => ({ err }))
			.finally(() => (this.lookupBusy = --this.#lookups > 0));
		return this.#queue.push(asked, async (looked) => {
			// An earlier scan of the same code may have created it meanwhile: then this one is
			// a second piece of it, not a second product.
			const key = code.toLowerCase();
			const hit = scanProduct(this.allList, this.categories, this.selected, code, key);
			if (hit) {
				this.#dropFromSearch(code);
				return this.#addScanned(hit, key, await this.#variantsOf(hit.product, 'Failed to get variants for barcode scan'));
			}
			if ('err' in looked) {
				this.flash((looked.err as Error)?.message || 'Hiba a központi katalógus lekérdezésekor.');
				return;
			}
			const { answer } = looked;
			if (answer.status !== 'found' || !answer.product) {
				this.flash(answer.message || 'A vonalkód nem található a központi katalógusban sem.');
				return;
			}
			if (this.#disposed) return;
			this.#dropFromSearch(code);
			this.quick = { product: answer.product, barcode: code, priceText: '', busy: false };
			return new Promise<void>((resolve) => (this.#quickDone = resolve));
		});
	}

	/** Empties the search field of a code now handled, unless a later scan has taken its place. */
	#dropFromSearch(code: string): void {
		if (this.search.trim() === code) this.applySearch('');
	}

	#endQuick(): void {
		this.quick = null;
		const go = this.#quickDone;
		this.#quickDone = null;
		go?.();
		this.focusSearch();
	}

	closeQuick(): void {
		if (this.quick?.busy) return;
		this.#endQuick();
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
				this.#endQuick();
				return;
			}
			cart.addItem({
				product_id: id,
				variant_id: null,
				product_name: formatCartItemName(name),
				quantity: 1,
				unit_price: price
			});
			this.#endQuick();
		} catch (err) {
			q.busy = false;
			await showAlert(`Termék mentése sikertelen: ${(err as Error)?.message ?? String(err)}`);
		}
	}

	/**
	 * Keys on their way to the page, caught ahead of everything. A keyboard-wedge scanner types
	 * into whatever has the focus: with nothing focused the first character is caught here and
	 * the rest of the code follows it into the search field. While a dialog is shown the code
	 * is kept in the search behind it and queued on its Enter, and a scanner's burst into one
	 * of the dialog's fields is taken back out of it.
	 */
	onWindowKey(event: KeyboardEvent): void {
		if (event.ctrlKey || event.altKey || event.metaKey) return;
		const active = document.activeElement;
		if (active != null && active === this.searchEl) return;
		const dialog = this.#dialogUp();
		if (isTextTarget(active)) {
			if (!dialog || !(active instanceof HTMLInputElement || active instanceof HTMLTextAreaElement)) return;
			const code = this.#fieldBurst.key(active, event.key, performance.now());
			if (code == null) return;
			event.preventDefault();
			event.stopPropagation();
			void this.enterCode(code);
			return;
		}
		const recent = this.#codeOpen && performance.now() - this.#keyAt <= SCAN_IDLE_MS;
		if (event.key === 'Enter') {
			if (!dialog || !recent || this.search.trim() === '') return;
			// Not the dialog's: a focused button would take it for a press.
			event.preventDefault();
			event.stopPropagation();
			void this.onSearchEnter();
			return;
		}
		if (event.key.length !== 1) return;
		if (!dialog) {
			event.preventDefault();
			this.applySearch(this.search + event.key);
			this.searchEl?.focus();
			return;
		}
		// A blank does not start a code: it is the press of a focused button.
		if (!recent && event.key === ' ') return;
		event.preventDefault();
		this.applySearch(recent ? this.search + event.key : event.key);
	}

	/** The phone's scan: while a dialog is shown the sale page takes it into its queue, where
	 *  the phone scanner would have put it into the basket past the dialog. */
	onPhoneScan(event: CustomEvent<{ barcode?: unknown }>): void {
		if (!this.#dialogUp()) return;
		const code = typeof event.detail?.barcode === 'string' ? event.detail.barcode : '';
		if (!code.trim()) return;
		event.preventDefault();
		void this.enterCode(code);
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
