// The sale page: its catalog side (catalogView.svelte.ts) with the basket's way in. Scans and
// taps reach the basket through one queue (scanQueue.ts), in the order they came, and none
// while a dialog is shown: the variant chooser, the quick creation from the central catalog
// and every other dialog but the phone scanner's pairing hold the scans made meanwhile.
import { tick } from 'svelte';
import { get } from 'svelte/store';
import { getProductVariants } from '$lib/posApi';
import {
	lookupCatalogBarcode,
	quickCreateProduct,
	type CatalogLookupResult,
	type CatalogProduct
} from '$lib/catalogService';
import { formatCartItemName } from '$lib/cartItemName';
import { showAlert } from '$lib/dialogRequest';
import { cart } from '$lib/stores/cart';
import { products } from '$lib/stores/products';
import { hitVariant } from '$lib/catalogCodes';
import { scanProduct, type ScanHit } from '$lib/sale/catalogSearch';
import { guardScanKey, takeScans } from '$lib/scan/keyboardScan';
import { SCANS_THROUGH, ScanQueue, dialogShown, untilNoDialog } from '$lib/scan/scanQueue';
import {
	isCentralCatalogCode,
	localProductId,
	productLine,
	variantLine,
	type Product,
	type Variant
} from '$lib/sale/saleCatalog';
import { CatalogView } from './catalogView.svelte';

/** While a dialog is shown, a key this soon after the last one goes on the same code: a scan
 *  the dialog's opening cut in two stays one. */
export const SCAN_IDLE_MS = 500;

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

export class SalePage extends CatalogView {
	chooser = $state<VariantChoice | null>(null);
	quick = $state<QuickCreation | null>(null);
	lookupBusy = $state(false);
	busyCard = $state<number | null>(null);

	/** Scans and taps not yet in the basket, behind the one being added. */
	waiting = $state(0);
	/** A dialog other than the chooser or the quick creation holds the waiting scans. */
	heldByDialog = $state(false);

	/** The search holds keys whose Enter has not come yet. */
	#codeOpen = false;
	#lookups = 0;
	#disposed = false;
	/** Settle the chooser's and the quick creation's hold on the scans after them. */
	#chosen: (() => void) | null = null;
	#quickDone: (() => void) | null = null;
	// A scanner's burst into a dialog, a button or a number field, taken out of it there.
	#releaseScans = takeScans((code) => this.takeScan(code), { dialogFields: true });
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

	override dispose(): void {
		this.#disposed = true;
		this.#releaseScans();
		super.dispose();
		this.#release();
	}

	override applySearch(text: string): void {
		super.applySearch(text);
		this.#codeOpen = text !== '';
	}

	#dialogUp(): boolean {
		return this.chooser != null || this.quick != null || dialogShown();
	}

	/** A dialog over the page, one that lets scans through included: keys go behind it. */
	#overPage(): boolean {
		return this.#dialogUp() || document.querySelector(`[${SCANS_THROUGH}]`) !== null;
	}

	/** Lets the scans held by the chooser or the quick creation go on. */
	#release(): void {
		const held = [this.#chosen, this.#quickDone];
		this.#chosen = this.#quickDone = null;
		for (const go of held) go?.();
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
					return this.#addLine(product, variants, null);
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
		const pending = this.cancelShow();
		const code = this.search.trim();
		const key = code.toLowerCase();
		const hit = key ? scanProduct(this.allList, this.categories, this.selected, this.search, key) : null;
		if (!hit && pending) this.showSearch();
		if (!key) return;
		if (hit) {
			// The field is emptied at once, not when the variants are in: the next scan's keys
			// may come before them, and were added to this code and then wiped with it.
			this.search = '';
			this.showSearch();
			return this.#queueHit(hit, key);
		}
		// The code stays for the cashier to read, selected, so that the next scan replaces it
		// rather than being added to it.
		this.searchEl?.select();
		if (isCentralCatalogCode(code)) return this.#queueCentral(code);
	}

	/** A scan the guard took out of a dialog, a button or a field. Its first keys may be in the
	 *  search (caught there behind the dialog, or typed before the dialog took the focus). */
	takeScan(code: string): Promise<void> {
		const typed = this.search.trim().toLowerCase();
		const key = code.trim().toLowerCase();
		if (this.#codeOpen && typed !== '') {
			if (typed.endsWith(key)) return this.onSearchEnter();
			if (key.startsWith(typed)) this.applySearch('');
		}
		return this.enterCode(code);
	}

	/** A code that did not come through the search field: a scan the guard took, or the
	 *  phone's scan while a dialog is shown. */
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

	/** The colour the scan named (by its code or its SKU), else as a tap would. */
	#addScanned(hit: ScanHit, key: string, variants: Variant[] | null): Promise<void> | void {
		const named = hitVariant(hit, variants) ?? variants?.find((v) => (v.sku ?? '').toLowerCase() === key) ?? null;
		return this.#addLine(hit.product, variants, named);
	}

	/** The named colour; else the chooser for several, the only one, or the product itself. */
	#addLine(product: Product, variants: Variant[] | null, named: Variant | null): Promise<void> | void {
		if (named) cart.addItem(variantLine(product, named));
		else if (variants && variants.length > 1) return this.#choose(product, variants);
		else if (variants && variants.length === 1) cart.addItem(variantLine(product, variants[0]));
		else cart.addItem(productLine(product));
		this.focusSearch();
	}

	/** A code the local catalog lacks, asked of the central catalog. The scans after it do not
	 *  wait for the answer (the backend may be slow or away); a hit takes its turn once it is in,
	 *  and the scans from then on wait for its quick creation. */
	async #queueCentral(code: string): Promise<void> {
		this.#lookups++;
		this.lookupBusy = true;
		let answer: CatalogLookupResult;
		try {
			answer = await lookupCatalogBarcode(code);
		} catch (err) {
			this.flash((err as Error)?.message || 'Hiba a központi katalógus lekérdezésekor.');
			return;
		} finally {
			this.lookupBusy = --this.#lookups > 0;
		}
		const found = answer.status === 'found' ? answer.product : undefined;
		if (!found) {
			this.flash(answer.message || 'A vonalkód nem található a központi katalógusban sem.');
			return;
		}
		return this.#queue.push(Promise.resolve(found), async (product) => {
			// An earlier scan of the same code may have created it meanwhile: then this one is
			// a second piece of it, not a second product.
			const key = code.toLowerCase();
			const hit = scanProduct(this.allList, this.categories, this.selected, code, key);
			if (hit) {
				this.#dropFromSearch(code);
				return this.#addScanned(hit, key, await this.#variantsOf(hit.product, 'Failed to get variants for barcode scan'));
			}
			if (this.#disposed) return;
			this.#dropFromSearch(code);
			this.quick = { product, barcode: code, priceText: '', busy: false };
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
	 * is kept in the search behind it and queued on its Enter; a scanner's burst into one of
	 * the dialog's fields is kept out of it by the scan guard, which hands it to `takeScan`.
	 */
	onWindowKey(event: KeyboardEvent): void {
		if (guardScanKey(event)) return;
		if (event.ctrlKey || event.altKey || event.metaKey) return;
		const active = document.activeElement;
		if (active != null && active === this.searchEl) return;
		if (isTextTarget(active)) return;
		const dialog = this.#overPage();
		const recent = this.#codeOpen && performance.now() - this.keyAt <= SCAN_IDLE_MS;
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
}
