// State of the stock page shared by its four tabs: the lists, loading, the message line,
// the stock list's filter and paging, and the adjustment dialog.
import { fromStore } from 'svelte/store';
import { adjustInventory, getInventory, listStockAudits, listStockMovements } from '$lib/posApi';
import { products } from '$lib/stores/products';
import type { InventoryItem, Product, StockAudit, StockMovement } from '$lib/catalogRecords';
import { errorText } from '$lib/errorText';
import { PressGuard } from '$lib/pressGuard.svelte';
import { isLow, matchingLines, pageCount, PAGE_SIZE, searchKeys } from './stockList';

export type StockTab = 'stock' | 'intake' | 'movements' | 'audit';

export const MESSAGE_MS = 3500;

export interface PageMessage {
	text: string;
	error: boolean;
}


export class StockPage {
	tab = $state<StockTab>('stock');
	// Whole lists are replaced, never edited in place: raw state keeps 50,000 lines cheap.
	inventory = $state.raw<InventoryItem[]>([]);
	movements = $state.raw<StockMovement[]>([]);
	audits = $state.raw<StockAudit[]>([]);
	loading = $state(false);
	message = $state<PageMessage | null>(null);

	search = $state('');
	page = $state(1);
	movementProduct = $state<number | null>(null);

	adjusting = $state<InventoryItem | null>(null);
	change = $state<number | null>(0);
	reason = $state('');
	readonly #adjustments = new PressGuard();
	/** An adjustment is on its way: the dialog's save waits for it. */
	get adjustBusy(): boolean {
		return this.#adjustments.busy;
	}

	#keys = $derived(searchKeys(this.inventory));
	lowCount = $derived(this.inventory.reduce((n, l) => (isLow(l) ? n + 1 : n), 0));
	matching = $derived(matchingLines(this.inventory, this.#keys, this.search));
	pages = $derived(pageCount(this.matching.length));
	pageRows = $derived(this.matching.slice((this.page - 1) * PAGE_SIZE, this.page * PAGE_SIZE));

	#messageTimer: ReturnType<typeof setTimeout> | undefined;
	#store = fromStore(products);

	/** The local catalog, for matching codes: the product store's list, so that a big
	 *  catalog is fetched and held once. */
	get productList(): Product[] {
		return this.#store.current.products;
	}

	showMessage(text: string, error = false): void {
		this.message = { text, error };
		clearTimeout(this.#messageTimer);
		this.#messageTimer = setTimeout(() => (this.message = null), MESSAGE_MS);
	}

	fail(context: string, text: string, err: unknown): void {
		console.error(context, err);
		this.showMessage(text, true);
	}

	dispose(): void {
		clearTimeout(this.#messageTimer);
	}

	setSearch(text: string): void {
		this.search = text;
		this.page = 1;
	}

	goToPage(n: number): void {
		if (n >= 1 && n <= this.pages) this.page = n;
	}

	/** One of the page's lists as the core answers it; null, said and logged, when it cannot be
	 *  read, so that the list shown stays. */
	async #read<T>(ask: () => Promise<unknown>, context: string, text: string): Promise<T[] | null> {
		try {
			const answer = await ask();
			return Array.isArray(answer) ? answer : [];
		} catch (err) {
			this.fail(context, text, err);
			return null;
		}
	}

	async loadInventory(): Promise<void> {
		const rows = await this.#read<InventoryItem>(getInventory, 'Failed to load inventory:', 'Nem sikerült betölteni a készletet');
		if (rows) this.inventory = rows;
	}

	async loadMovements(): Promise<void> {
		const rows = await this.#read<StockMovement>(
			() => listStockMovements(this.movementProduct ?? undefined, 200),
			'Failed to load movements:',
			'Nem sikerült betölteni a mozgásokat'
		);
		if (rows) this.movements = rows;
	}

	async loadAudits(): Promise<void> {
		const rows = await this.#read<StockAudit>(listStockAudits, 'Failed to load audits:', 'Nem sikerült betölteni a leltárakat');
		if (rows) this.audits = rows;
	}

	async fullLoad(): Promise<void> {
		this.loading = true;
		const small = Promise.all([this.loadMovements(), this.loadAudits()]);
		// The product list is as big as the inventory: asked for once the inventory is in, so
		// the first rows do not wait behind it.
		await this.loadInventory();
		await Promise.all([products.loadProducts(), small]);
		this.loading = false;
	}

	openAdjustment(line: InventoryItem): void {
		this.adjusting = line;
		this.change = 0;
		this.reason = '';
	}

	closeAdjustment(): void {
		this.adjusting = null;
		this.change = 0;
		this.reason = '';
	}

	/** An emptied change field is sent as it is, so the core's argument refusal shows. The
	 *  change is booked on the line's own variant (each colour of a case is a line). */
	async saveAdjustment(): Promise<void> {
		const line = this.adjusting;
		if (!line || this.change === 0) return;
		const saved = await this.#adjustments.run(async () => {
			try {
				await adjustInventory(
					line.product_id,
					this.change as number,
					this.reason.trim() || 'Kézi módosítás',
					line.variant_id
				);
				return true;
			} catch (err) {
				console.error('Failed to adjust inventory:', err);
				this.showMessage(errorText(err), true);
				return false;
			}
		});
		if (!saved) return;
		this.showMessage('Készlet módosítva');
		this.closeAdjustment();
		await Promise.all([this.loadInventory(), this.loadMovements()]);
	}
}
