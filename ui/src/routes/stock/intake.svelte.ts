// Rapid intake: a scanned or typed code is looked up locally, then at the backend, then in
// the central catalog; existing products get their stock raised, unknown codes become new
// products awaiting approval. Everything booked goes into the log (IntakeLog) for corrections.
import { tick } from 'svelte';
import {
	findServerProductByCode,
	HOLDING_CATEGORY_ID,
	lookupCatalogBarcode,
	quickCreateProduct,
	quickUpdateServerProduct,
	type CatalogLookupResult
} from '$lib/catalogService';
import { playScanBeep } from '$lib/saleSounds';
import { errorText } from '$lib/errorText';
import { PressGuard } from '$lib/pressGuard.svelte';
import { localClock } from '$lib/timeFormat';
import { IntakeLog } from './intakeLog.svelte';
import {
	catalogForm,
	emptyForm,
	localMatch,
	MANUAL_ENTRY,
	num,
	pieces,
	piecesProblem,
	restockBody,
	serverMatch,
	serverStock,
	startingStock,
	type IntakeField,
	type IntakeForm,
	type IntakeMatch
} from './intakeRules';

export class Intake extends IntakeLog {
	code = $state('');
	lookupBusy = $state(false);
	/** One booking at a time: each writes stock at the backend and here. */
	readonly #saving = new PressGuard();
	match = $state<IntakeMatch | null>(null);
	cardQuantity = $state<string | number>('1');
	cardPrice = $state<string | number>('');
	lookupResult = $state<CatalogLookupResult | null>(null);
	form = $state<IntakeForm>(emptyForm());

	fields: Partial<Record<IntakeField, HTMLInputElement>> = {};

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

	async lookup(raw: string = this.code): Promise<void> {
		const code = raw.trim();
		if (!code) return;
		this.lookupBusy = true;
		this.lookupResult = null;
		this.match = null;
		try {
			let match = localMatch(this.page.inventory, this.page.productList, code);
			if (!match) {
				try {
					const s = await findServerProductByCode(code);
					if (s) match = serverMatch(s, code);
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
				this.form = catalogForm(result.product, code);
				this.page.showMessage(`✓ Központi katalógusból betöltve: ${result.product.name ?? ''}`);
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

	get saveBusy(): boolean {
		return this.#saving.busy;
	}

	async confirmExisting(given?: number): Promise<void> {
		const match = this.match;
		if (!match) return;
		await this.#saving.run(() => this.#confirmExisting(match, given));
	}

	async #confirmExisting(match: IntakeMatch, given?: number): Promise<void> {
		const n = given ?? pieces(this.cardQuantity);
		const tooMany = piecesProblem(n);
		if (tooMany) {
			this.page.showMessage(tooMany, true);
			return;
		}
		const storePrice = num(this.cardPrice) || undefined;
		const name = match.product_name ?? match.name ?? '';
		try {
			let serverWritten = true;
			if (match.pid || match.sku) {
				const base = match.pid
					? (match.server_stock ?? null)
					: serverStock(await findServerProductByCode(match.sku));
				// Without the backend's own figure, a write would overwrite its stock with a guess.
				if (base === null) serverWritten = false;
				else await quickUpdateServerProduct(restockBody(match, base, n, storePrice));
			}
			const local = this.localProductId(match.pid ? undefined : match.product_id, match.pid);
			// The code named the line of one colour: its stock is the one raised.
			const variantId = local !== undefined ? (match.variant_id ?? undefined) : undefined;
			const localOk = await this.adjustLocal(local, n, 'Gyors készletnövelés', variantId);
			void this.refreshLists().catch(() => {});
			playScanBeep();
			this.record({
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
			});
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
			this.focus('code', true);
		}
	}

	bookQuick(n: 5 | 10): Promise<void> {
		this.cardQuantity = String(n);
		return this.confirmExisting(n);
	}

	async saveNew(): Promise<void> {
		await this.#saving.run(() => this.#saveNew());
	}

	async #saveNew(): Promise<void> {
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
		const stock = startingStock(this.form.stock);
		const tooMany = piecesProblem(stock);
		if (tooMany) {
			this.page.showMessage(tooMany, true);
			this.focus('stock');
			return;
		}
		const sku = (this.form.sku || this.code).trim();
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
			void this.refreshLists().catch(() => {});
			playScanBeep();
			this.record({
				pid: created?.pid ?? (created?.id != null ? String(created.id) : undefined),
				name,
				sku,
				price,
				stock,
				imageUrl: this.form.images[0],
				time: localClock(),
				isNewlyCreated: true
			});
			this.page.showMessage(`✓ ${name} rögzítve! A termék jóváhagyásra vár az adminisztrációban.`);
			this.reset();
		} catch (err) {
			console.error('Quick create error:', err);
			this.page.showMessage(`Termék létrehozása sikertelen: ${errorText(err)}`, true);
		} finally {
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
		// what a fast scanner has typed into it since, and a scan looked up since keeps the
		// focus where its card put it.
		setTimeout(() => {
			if (this.lookupBusy || this.match || this.lookupResult) return;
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
}
