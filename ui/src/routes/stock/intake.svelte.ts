// Rapid intake: a scanned or typed code is looked up locally, then at the backend, then in
// the central catalog; existing products get their stock raised, unknown codes become new
// products awaiting approval. Everything booked is kept in a log for corrections.
import { tick } from 'svelte';
import { adjustInventory } from '$lib/posApi';
import { products } from '$lib/stores/products';
import {
	findServerProductByCode,
	HOLDING_CATEGORY_ID,
	lookupCatalogBarcode,
	quickCreateProduct,
	quickUpdateServerProduct,
	type CatalogLookupResult
} from '$lib/catalogService';
import { showConfirm } from '$lib/dialogRequest';
import { playScanBeep } from '$lib/saleSounds';
import { errorText } from '$lib/catalogRecords';
import { localClock } from '$lib/timeFormat';
import type { StockPage } from './stockPage.svelte';

type Json = any; // eslint-disable-line @typescript-eslint/no-explicit-any

/** Local category whose products go back to the holding category when restocked. */
export const RETURN_TO_HOLDING_CATEGORY = 16;
export const MANUAL_ENTRY = 'Kézi bevitel';

export interface IntakeMatch {
	product_id?: number;
	pid?: string;
	product_name?: string;
	name?: string;
	sku: string;
	current_stock: number;
	/** A backend match: the backend's own stock figure, null when it gave none. */
	server_stock?: number | null;
	price: number;
	store_price?: number;
	image_url?: string | null;
	category_id?: number;
	/** An inventory match: the variant whose line the code named. */
	variant_id?: number | null;
}

export interface IntakeForm {
	name: string;
	sku: string;
	price: string;
	stock: string;
	brand: string;
	category_hint: string;
	description: string;
	images: string[];
	source: string;
	is_ai_translated: boolean;
}

export interface IntakeLogEntry {
	key: number;
	pid?: string;
	productId?: number;
	/** The variant the booking went to; none where the product's first variant took it. */
	variantId?: number;
	name: string;
	sku: string;
	price: number;
	stock: number;
	imageUrl?: string | null;
	time: string;
	isExistingIncrement?: boolean;
	isNewlyCreated?: boolean;
}

export interface EditForm {
	name: string;
	sku: string;
	price: string;
	stock: string;
}

export type IntakeField = 'code' | 'quantity' | 'cardPrice' | 'name' | 'sku' | 'price' | 'stock';

const emptyForm = (extra: Partial<IntakeForm> = {}): IntakeForm => ({
	name: '',
	sku: '',
	price: '',
	stock: '1',
	brand: '',
	category_hint: '',
	description: '',
	images: [],
	source: '',
	is_ai_translated: false,
	...extra
});

const lower = (s: unknown) => (typeof s === 'string' ? s.toLowerCase() : '');
const num = (v: unknown, fallback = 0) => {
	const n = typeof v === 'number' ? v : Number(v);
	return Number.isFinite(n) ? n : fallback;
};

/** A typed count: at least 1; 0, blank or not a number count as 1. */
export function pieces(text: string | number | null | undefined): number {
	const n = Math.trunc(Number(text));
	return Number.isFinite(n) && n >= 1 ? n : 1;
}

/** The stock the backend reports for a product, or null when it reports none. */
export function serverStock(product: Json | null | undefined): number | null {
	for (const v of [product?.total_stock, product?.stock_quantity]) {
		if (typeof v === 'number' && Number.isFinite(v)) return v;
	}
	return null;
}

export class Intake {
	code = $state('');
	lookupBusy = $state(false);
	saveBusy = $state(false);
	logBusy = $state(false);
	match = $state<IntakeMatch | null>(null);
	cardQuantity = $state<string | number>('1');
	cardPrice = $state<string | number>('');
	lookupResult = $state<CatalogLookupResult | null>(null);
	form = $state<IntakeForm>(emptyForm());
	log = $state<IntakeLogEntry[]>([]);
	editing = $state<number | null>(null);
	editForm = $state<EditForm>({ name: '', sku: '', price: '', stock: '' });

	fields: Partial<Record<IntakeField, HTMLInputElement>> = {};
	#nextKey = 1;

	constructor(private page: StockPage) {}

	get showsForm(): boolean {
		return (
			this.lookupResult !== null ||
			this.form.source === MANUAL_ENTRY ||
			(this.code !== '' && !this.lookupBusy)
		);
	}

	focus(field: IntakeField, select = false): void {
		const el = this.fields[field];
		el?.focus();
		if (select) el?.select();
	}

	#refreshLists(): Promise<unknown> {
		return Promise.all([products.loadProducts(), this.page.loadInventory()]);
	}

	/** The local product an entry or match stands for: its local id when the page has it,
	 *  else the local product with the backend's pid (quick creation and the catalog pull
	 *  keep it). Backend ids name no local row. */
	#localProductId(localId: number | undefined, pid: string | undefined): number | undefined {
		if (localId !== undefined) return localId;
		if (!pid) return undefined;
		return this.page.productList.find((p) => p.pid === pid)?.id;
	}

	/** The local half of a booking; its failure is shown, the booking still stands. */
	async #adjustLocal(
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

	async lookup(raw: string = this.code): Promise<void> {
		const code = raw.trim();
		if (!code) return;
		const wanted = code.toLowerCase();
		this.lookupBusy = true;
		this.lookupResult = null;
		this.match = null;
		try {
			let match: IntakeMatch | null = null;
			const line = this.page.inventory.find((l) => lower(l.sku) === wanted);
			if (line) {
				match = { ...line, current_stock: line.quantity };
			} else {
				const p = this.page.productList.find(
					(x) => lower(x.sku) === wanted || (x.barcode !== '' && lower(x.barcode) === wanted)
				);
				if (p) {
					match = {
						product_id: p.id,
						name: p.name,
						sku: p.sku,
						price: p.price,
						store_price: p.price,
						image_url: p.image_url,
						current_stock: 0
					};
				}
			}
			if (!match) {
				try {
					const s = await findServerProductByCode(code);
					if (s) {
						match = {
							product_id: s.id,
							pid: s.pid,
							name: s.name,
							sku: s.sku || code,
							current_stock: num(s.total_stock),
							server_stock: serverStock(s),
							price: num(s.price),
							store_price: num(s.store_price ?? s.price),
							image_url: s.images?.[0]?.url ?? s.image_url ?? null
						};
					}
				} catch (err) {
					console.error('Central server product lookup fallback note:', err);
				}
			}
			if (match) {
				this.match = match;
				this.cardPrice = String(match.store_price ?? match.price ?? '');
				this.cardQuantity = '1';
				this.lookupBusy = false;
				void tick().then(() => this.focus('quantity', true));
				return;
			}
			const result = await lookupCatalogBarcode(code);
			this.lookupResult = result;
			if (result.status === 'found' && result.product) {
				const p = result.product;
				this.form = emptyForm({
					name: p.name ?? '',
					brand: p.brand ?? '',
					category_hint: p.category_hint ?? '',
					description: p.description ?? '',
					images: p.image_urls ?? [],
					source: p.source || 'Katalógus',
					is_ai_translated: !!p.is_ai_translated,
					sku: code
				});
				this.page.showMessage(`✓ Központi katalógusból betöltve: ${p.name ?? ''}`);
				void tick().then(() => this.focus('price'));
			} else {
				this.form = emptyForm({ sku: code, source: MANUAL_ENTRY });
				this.page.showMessage(`Új termék kézi bevitele (Vonalkód: ${code})`);
				void tick().then(() => this.focus('name'));
			}
		} catch (err) {
			console.error('Rapid lookup error:', err);
			this.page.showMessage(`Hiba a katalógus lekérdezésekor: ${errorText(err)}`, true);
		} finally {
			this.lookupBusy = false;
		}
	}

	async confirmExisting(given?: number): Promise<void> {
		const match = this.match;
		if (this.saveBusy || !match) return;
		const n = given ?? pieces(this.cardQuantity);
		this.saveBusy = true;
		const storePrice = num(this.cardPrice) || undefined;
		const name = match.product_name ?? match.name ?? '';
		try {
			let serverWritten = true;
			if (match.pid || match.sku) {
				const base = match.pid
					? (match.server_stock ?? null)
					: serverStock(await findServerProductByCode(match.sku));
				// Without the backend's own figure, a write would overwrite its stock with a guess.
				if (base === null) {
					serverWritten = false;
				} else {
					const body: Record<string, unknown> = {
						barcode: match.sku,
						stock_quantity: base + n
					};
					if (match.pid) body.pid = match.pid;
					if (storePrice !== undefined) body.store_price = storePrice;
					if (match.category_id === RETURN_TO_HOLDING_CATEGORY) {
						body.category_id = HOLDING_CATEGORY_ID;
						body.is_active = false;
					}
					await quickUpdateServerProduct(body);
				}
			}
			const local = this.#localProductId(match.pid ? undefined : match.product_id, match.pid);
			// The code named the line of one colour: its stock is the one raised.
			const variantId = local !== undefined ? (match.variant_id ?? undefined) : undefined;
			const localOk = await this.#adjustLocal(local, n, 'Gyors készletnövelés', variantId);
			void this.#refreshLists().catch(() => {});
			playScanBeep();
			this.log = [
				{
					key: this.#nextKey++,
					pid: match.pid,
					productId: local,
					variantId,
					name,
					sku: match.sku,
					price: storePrice ?? match.price,
					stock: n,
					imageUrl: match.image_url,
					time: localClock(),
					isExistingIncrement: true
				},
				...this.log
			];
			if (localOk) {
				this.page.showMessage(
					serverWritten
						? `✓ ${name} készlete megnövelve (+${n} db)`
						: `✓ ${name} készlete megnövelve (+${n} db) – a szerver készlete nem olvasható, ott nem módosult`,
					!serverWritten
				);
			}
			this.reset();
		} catch (err) {
			this.page.showMessage(`Készlet növelése sikertelen: ${errorText(err)}`, true);
		} finally {
			this.saveBusy = false;
			this.focus('code', true);
		}
	}

	bookQuick(n: 5 | 10): Promise<void> {
		this.cardQuantity = String(n);
		return this.confirmExisting(n);
	}

	async saveNew(): Promise<void> {
		if (this.saveBusy) return;
		const name = this.form.name.trim();
		if (!name) {
			this.page.showMessage('A termék neve kötelező!', true);
			this.focus('name');
			return;
		}
		const price = Number(this.form.price);
		if (!Number.isFinite(price) || price < 0) {
			this.page.showMessage('Érvényes eladási ár megadása kötelező!', true);
			this.focus('price');
			return;
		}
		this.saveBusy = true;
		const sku = (this.form.sku || this.code).trim();
		const typed = Math.trunc(Number(this.form.stock));
		const stock = !Number.isFinite(typed) || typed === 0 ? 1 : Math.max(0, typed);
		try {
			const created = await quickCreateProduct({
				name,
				sku,
				price,
				store_price: price,
				brand: this.form.brand || undefined,
				description: this.form.description || undefined,
				category_id: HOLDING_CATEGORY_ID,
				stock_quantity: stock,
				is_active: false
			});
			void this.#refreshLists().catch(() => {});
			playScanBeep();
			this.log = [
				{
					key: this.#nextKey++,
					pid: created?.pid ?? (created?.id != null ? String(created.id) : undefined),
					name,
					sku,
					price,
					stock,
					imageUrl: this.form.images[0],
					time: localClock(),
					isNewlyCreated: true
				},
				...this.log
			];
			this.page.showMessage(`✓ ${name} rögzítve! A termék jóváhagyásra vár az adminisztrációban.`);
			this.reset();
		} catch (err) {
			console.error('Quick create error:', err);
			this.page.showMessage(`Termék létrehozása sikertelen: ${errorText(err)}`, true);
		} finally {
			this.saveBusy = false;
			this.focus('code', true);
		}
	}

	manualEntry(): void {
		this.code = '';
		this.lookupResult = { status: 'not_found', barcode: '', message: MANUAL_ENTRY };
		this.match = null;
		this.form = emptyForm({ source: MANUAL_ENTRY });
		void tick().then(() => this.focus('name'));
	}

	reset(): void {
		this.code = '';
		this.lookupResult = null;
		this.match = null;
		this.cardPrice = '';
		this.cardQuantity = '1';
		this.form = emptyForm();
		this.focus('code', true);
		// Once more after the page has redrawn; a field that already has the focus keeps
		// what a fast scanner has typed into it since.
		setTimeout(() => {
			if (this.fields.code && this.fields.code !== document.activeElement) this.focus('code', true);
		}, 40);
	}

	/** Escape anywhere while something is looked up. */
	onWindowKey(event: KeyboardEvent): void {
		if (event.key !== 'Escape' || this.page.tab !== 'intake') return;
		if (!this.match && !this.lookupResult) return;
		event.preventDefault();
		this.reset();
	}

	/** The backend's stock of an entry's product, or null when it cannot be read. */
	async #serverBase(entry: IntakeLogEntry): Promise<{ base: number | null; server: Json }> {
		const server = await findServerProductByCode(entry.sku);
		return { base: serverStock(server), server };
	}

	async #writeServerStock(entry: IntakeLogEntry, delta: number, extra: Record<string, unknown> = {}) {
		if (!entry.pid && !entry.sku) return true;
		const { base, server } = await this.#serverBase(entry);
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
		return this.#localProductId(entry.productId, entry.pid);
	}

	#serverNote(written: boolean): string {
		return written ? '' : ' – a szerver készlete nem olvasható, ott nem módosult';
	}

	async correct(entry: IntakeLogEntry, d: 1 | -1): Promise<void> {
		if (this.logBusy) return;
		const next = entry.stock + d;
		if (next < 1) return this.undo(entry);
		this.logBusy = true;
		try {
			const written = await this.#writeServerStock(entry, d);
			const localOk = await this.#adjustLocal(
				this.#localIdOf(entry),
				d,
				'Munkamenet napló darabszám javítás',
				entry.variantId
			);
			await this.#refreshLists();
			this.#patch(entry.key, { stock: next });
			if (localOk) {
				this.page.showMessage(`✓ Darabszám frissítve: ${next} db${this.#serverNote(written)}`, !written);
			}
		} catch (err) {
			this.page.showMessage(`Darabszám módosítása sikertelen: ${errorText(err)}`, true);
		} finally {
			this.logBusy = false;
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
		if (this.logBusy || !entry) return;
		const price = Number(this.editForm.price);
		const stock = Number(this.editForm.stock);
		if (this.editForm.price === '' || !Number.isFinite(price) || price < 0) {
			this.page.showMessage('Érvényes eladási ár megadása kötelező!', true);
			return;
		}
		if (this.editForm.stock === '' || !Number.isFinite(stock) || stock < 0) {
			this.page.showMessage('Érvényes darabszám megadása kötelező!', true);
			return;
		}
		this.logBusy = true;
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
			const localOk = await this.#adjustLocal(this.#localIdOf(entry), d, 'Munkamenet napló javítás', entry.variantId);
			await this.#refreshLists();
			const name = this.editForm.name.trim();
			this.#patch(entry.key, { name, sku: this.editForm.sku.trim(), price, stock });
			if (localOk) this.page.showMessage(`✓ ${name} adatai frissítve!${this.#serverNote(written)}`, !written);
			this.editing = null;
		} catch (err) {
			this.page.showMessage(`Módosítás mentése sikertelen: ${errorText(err)}`, true);
		} finally {
			this.logBusy = false;
		}
	}

	async undo(entry: IntakeLogEntry): Promise<void> {
		if (this.logBusy) return;
		const ok = await showConfirm(
			`Biztosan visszavonod a(z) "${entry.name}" tételt a munkamenetből?\nA hozzáadott készlet (${entry.stock} db) levonásra kerül.`,
			{ confirmLabel: 'Visszavonás', cancelLabel: 'Mégse', danger: true }
		);
		if (!ok) return;
		this.logBusy = true;
		try {
			const written = await this.#writeServerStock(
				entry,
				-entry.stock,
				entry.isNewlyCreated ? { is_active: false } : {}
			);
			const localOk = await this.#adjustLocal(
				this.#localIdOf(entry),
				-entry.stock,
				'Munkamenet tétel visszavonása',
				entry.variantId
			);
			await this.#refreshLists();
			this.log = this.log.filter((e) => e.key !== entry.key);
			if (this.editing === entry.key) this.editing = null;
			if (localOk) {
				this.page.showMessage(`✓ "${entry.name}" visszavonva és a készlet levonva.${this.#serverNote(written)}`, !written);
			}
		} catch (err) {
			this.page.showMessage(`Visszavonás sikertelen: ${errorText(err)}`, true);
		} finally {
			this.logBusy = false;
		}
	}

	#patch(key: number, change: Partial<IntakeLogEntry>): void {
		this.log = this.log.map((e) => (e.key === key ? { ...e, ...change } : e));
	}
}
