// The intake's log of this session's bookings and its corrections: a count changed by one,
// an entry edited, an entry undone. Each correction writes the backend's stock (only when
// it can be read) and the local stock.
import { adjustInventory } from '$lib/posApi';
import { products } from '$lib/stores/products';
import { findServerProductByCode, quickUpdateServerProduct } from '$lib/catalogService';
import { showConfirm } from '$lib/dialogRequest';
import { errorText } from '$lib/errorText';
import { PressGuard } from '$lib/pressGuard.svelte';
import type { StockPage } from './stockPage.svelte';
import { editProblem, serverNote, serverStock, type EditForm, type IntakeLogEntry } from './intakeRules';

export class IntakeLog {
	log = $state<IntakeLogEntry[]>([]);
	/** One change of the session's log at a time: each writes stock at the backend and here. */
	readonly #logPress = new PressGuard();
	editing = $state<number | null>(null);
	editForm = $state<EditForm>({ name: '', sku: '', price: '', stock: '' });

	#nextKey = 1;

	constructor(protected page: StockPage) {}

	/** Puts a booking at the top of the log. */
	protected record(entry: Omit<IntakeLogEntry, 'key'>): void {
		this.log = [{ key: this.#nextKey++, ...entry }, ...this.log];
	}

	protected refreshLists(): Promise<unknown> {
		return Promise.all([products.loadProducts(), this.page.loadInventory()]);
	}

	/** The local product an entry or match stands for: its local id when the page has it,
	 *  else the local product with the backend's pid (quick creation and the catalog pull
	 *  keep it). Backend ids name no local row. */
	protected localProductId(localId: number | undefined, pid: string | undefined): number | undefined {
		if (localId !== undefined) return localId;
		if (!pid) return undefined;
		return this.page.productList.find((p) => p.pid === pid)?.id;
	}

	/** The local half of a booking; its failure is shown, the booking still stands. */
	protected async adjustLocal(
		productId: number | undefined,
		change: number,
		reason: string,
		variantId?: number
	): Promise<boolean> {
		if (productId === undefined || change === 0) return true;
		try {
			await adjustInventory(productId, change, reason, variantId);
			return true;
		} catch (err) {
			console.error('Local adjustInventory note:', err);
			this.page.showMessage(`Helyi készlet módosítása sikertelen: ${errorText(err)}`, true);
			return false;
		}
	}

	async #writeServerStock(entry: IntakeLogEntry, delta: number, extra: Record<string, unknown> = {}) {
		if (!entry.pid && !entry.sku) return true;
		const server = await findServerProductByCode(entry.sku);
		const base = serverStock(server);
		if (base === null) return false;
		await quickUpdateServerProduct({
			pid: entry.pid ?? server?.pid,
			barcode: entry.sku,
			stock_quantity: Math.max(0, base + delta),
			...extra
		});
		return true;
	}

	#localIdOf(entry: IntakeLogEntry): number | undefined {
		return this.localProductId(entry.productId, entry.pid);
	}

	get logBusy(): boolean {
		return this.#logPress.busy;
	}

	async correct(entry: IntakeLogEntry, d: 1 | -1): Promise<void> {
		if (this.logBusy) return;
		const next = entry.stock + d;
		if (next < 1) return this.undo(entry);
		await this.#logPress.run(() => this.#correct(entry, d, next));
	}

	async #correct(entry: IntakeLogEntry, d: 1 | -1, next: number): Promise<void> {
		try {
			const written = await this.#writeServerStock(entry, d);
			const localOk = await this.adjustLocal(
				this.#localIdOf(entry),
				d,
				'Munkamenet napló darabszám javítás',
				entry.variantId
			);
			await this.refreshLists();
			this.#patch(entry.key, { stock: next });
			if (localOk) {
				this.page.showMessage(`✓ Darabszám frissítve: ${next} db${serverNote(written)}`, !written);
			}
		} catch (err) {
			this.page.showMessage(`Darabszám módosítása sikertelen: ${errorText(err)}`, true);
		}
	}

	startEdit(entry: IntakeLogEntry): void {
		this.editing = entry.key;
		this.editForm = {
			name: entry.name,
			sku: entry.sku,
			price: String(entry.price),
			stock: String(entry.stock)
		};
	}

	cancelEdit(): void {
		this.editing = null;
	}

	async saveEdit(): Promise<void> {
		const entry = this.log.find((e) => e.key === this.editing);
		if (!entry) return;
		await this.#logPress.run(() => this.#saveEdit(entry));
	}

	async #saveEdit(entry: IntakeLogEntry): Promise<void> {
		const problem = editProblem(this.editForm);
		if (problem) {
			this.page.showMessage(problem, true);
			return;
		}
		const price = Number(this.editForm.price);
		const stock = Number(this.editForm.stock);
		const d = stock - entry.stock;
		try {
			let written = true;
			if (entry.pid || entry.sku) {
				await quickUpdateServerProduct({
					pid: entry.pid,
					barcode: entry.sku,
					store_price: price,
					price
				});
				if (d !== 0) written = await this.#writeServerStock(entry, d);
			}
			const localOk = await this.adjustLocal(this.#localIdOf(entry), d, 'Munkamenet napló javítás', entry.variantId);
			await this.refreshLists();
			const name = this.editForm.name.trim();
			this.#patch(entry.key, { name, sku: this.editForm.sku.trim(), price, stock });
			if (localOk) this.page.showMessage(`✓ ${name} adatai frissítve!${serverNote(written)}`, !written);
			this.editing = null;
		} catch (err) {
			this.page.showMessage(`Módosítás mentése sikertelen: ${errorText(err)}`, true);
		}
	}

	/** Taken before the question: a second press while it is open asks nothing more. */
	async undo(entry: IntakeLogEntry): Promise<void> {
		await this.#logPress.run(() => this.#undo(entry));
	}

	async #undo(entry: IntakeLogEntry): Promise<void> {
		const ok = await showConfirm(
			`Biztosan visszavonod a(z) "${entry.name}" tételt a munkamenetből?\nA hozzáadott készlet (${entry.stock} db) levonásra kerül.`,
			{ confirmLabel: 'Visszavonás', cancelLabel: 'Mégse', danger: true, focusCancel: true }
		);
		if (!ok) return;
		try {
			const written = await this.#writeServerStock(
				entry,
				-entry.stock,
				entry.isNewlyCreated ? { is_active: false } : {}
			);
			const localOk = await this.adjustLocal(
				this.#localIdOf(entry),
				-entry.stock,
				'Munkamenet tétel visszavonása',
				entry.variantId
			);
			await this.refreshLists();
			this.log = this.log.filter((e) => e.key !== entry.key);
			if (this.editing === entry.key) this.editing = null;
			if (localOk) {
				this.page.showMessage(`✓ "${entry.name}" visszavonva és a készlet levonva.${serverNote(written)}`, !written);
			}
		} catch (err) {
			this.page.showMessage(`Visszavonás sikertelen: ${errorText(err)}`, true);
		}
	}

	#patch(key: number, change: Partial<IntakeLogEntry>): void {
		this.log = this.log.map((e) => (e.key === key ? { ...e, ...change } : e));
	}
}
