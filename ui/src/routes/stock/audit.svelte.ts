// Stock-taking: opening, counting (by hand, keyboard scanner, phone scanner), saving each
// count shortly after it is entered, finalising into stock and the PDF report.
import { tick } from 'svelte';
import { SvelteMap } from 'svelte/reactivity';
import {
	createStockAudit,
	deleteStockAudit,
	finalizeStockAudit,
	getStockAudit,
	setAuditItemCount
} from '$lib/posApi';
import { showConfirm } from '$lib/dialogRequest';
import { playScanBeep } from '$lib/saleSounds';
import { errorText, type StockAuditDetail, type StockAuditItem } from '$lib/catalogRecords';
import type { StockPage } from './stockPage.svelte';
import { DelayedSaves } from './auditSaves';
import { saveAuditReport } from './auditReport';
import { AuditCodes } from './auditCodes.svelte';
import {
	auditFigures,
	keptBy,
	phoneCount,
	typedCount,
	type AuditFilter,
	type PhoneScan
} from './auditRules';

export const SAVE_DELAY_MS = 400;

const collator = new Intl.Collator('hu');

export class AuditEditor {
	open = $state.raw<StockAuditDetail | null>(null);
	counts = new SvelteMap<number, number | null>();
	notes = new SvelteMap<number, string>();
	recent = $state.raw<number[]>([]);
	lastTouched = $state<number | null>(null);
	scanText = $state('');
	searchText = $state('');
	filter = $state<AuditFilter>('all');
	newNotes = $state('');
	creating = $state(false);

	scannerField: HTMLInputElement | undefined;
	scrollListToTop: () => void = () => {};

	#saves = new DelayedSaves(SAVE_DELAY_MS);

	finalized = $derived(this.open?.audit.status === 'finalized');
	figures = $derived(auditFigures(this.open?.items ?? [], this.counts));
	// Names do not change while an audit is open, so the order is worked out once.
	#byName = $derived(
		[...(this.open?.items ?? [])].sort((a, b) => collator.compare(a.product_name, b.product_name))
	);
	#codes: AuditCodes;

	visible = $derived.by(() => this.#visibleItems());

	constructor(private page: StockPage) {
		this.#codes = new AuditCodes(page, () => this.open?.items ?? []);
	}

	/** The SKU of the item's inventory line: its variant's, else its product's. */
	inventorySku(item: StockAuditItem): string | undefined {
		return this.#codes.sku(item);
	}

	#visibleItems(): StockAuditItem[] {
		const s = this.searchText.trim().toLowerCase();
		const keep = (item: StockAuditItem) =>
			(!s || this.#codes.matches(item, s)) && keptBy(this.filter, this.counts.get(item.id), item.expected_quantity);
		const recent = new Set(this.recent);
		const byId = new Map((this.open?.items ?? []).map((i) => [i.id, i]));
		const front = this.recent.map((id) => byId.get(id)).filter((i): i is StockAuditItem => !!i && keep(i));
		const rest = this.#byName.filter((i) => !recent.has(i.id) && keep(i));
		return front.concat(rest);
	}

	focusScanner(): void {
		this.scannerField?.focus();
	}

	#adopt(detail: StockAuditDetail): void {
		this.#saves.cancelAll();
		this.open = detail;
		this.counts.clear();
		this.notes.clear();
		for (const item of detail.items) {
			this.counts.set(item.id, item.counted_quantity ?? null);
			this.notes.set(item.id, item.note ?? '');
		}
		this.recent = [];
		this.lastTouched = null;
	}

	async create(): Promise<void> {
		this.creating = true;
		try {
			const detail: StockAuditDetail = await createStockAudit(this.newNotes.trim() || undefined);
			this.#adopt(detail);
			this.newNotes = '';
			this.page.showMessage('Új leltár létrehozva – kezdje meg a beolvasást vagy a számlálást!');
			void this.page.loadAudits();
			void tick().then(() => this.focusScanner());
		} catch (err) {
			this.page.showMessage(errorText(err), true);
		} finally {
			this.creating = false;
		}
	}

	async openAudit(pid: string): Promise<boolean> {
		try {
			this.#adopt(await getStockAudit(pid));
			void tick().then(() => this.focusScanner());
			return true;
		} catch (err) {
			this.page.showMessage(errorText(err), true);
			return false;
		}
	}

	close(): void {
		this.open = null;
	}

	touch(item: StockAuditItem): void {
		this.recent = [item.id, ...this.recent.filter((id) => id !== item.id)];
		this.lastTouched = item.id;
	}

	/** The count goes to the item's own variant; an item without one is the product's. */
	#send(auditPid: string, item: StockAuditItem, count: number, note?: string) {
		this.#saves.cancel(item.id);
		const held = note ?? this.notes.get(item.id) ?? '';
		return setAuditItemCount(auditPid, item.product_id, count, held || undefined, item.variant_id ?? undefined);
	}

	/** At most one save per item for every pause of 400 ms; the last value entered wins. */
	#saveLater(item: StockAuditItem, value: number | null | undefined): void {
		if (!this.open || this.finalized) return;
		this.#saves.cancel(item.id);
		if (value == null) return;
		const auditPid = this.open.audit.pid;
		this.#saves.later(item.id, () =>
			this.#send(auditPid, item, value).catch((err) => console.error('Failed to auto-save audit count:', err))
		);
	}

	typeCount(item: StockAuditItem, text: string | number | null): void {
		if (this.finalized) return;
		const count = typedCount(text);
		this.counts.set(item.id, count);
		if (count === null) {
			this.#saves.cancel(item.id);
			return;
		}
		this.touch(item);
		this.#saveLater(item, count);
	}

	step(item: StockAuditItem, d: 1 | -1): void {
		if (this.finalized) return;
		const c = this.counts.get(item.id);
		const next = c == null ? (d > 0 ? 1 : 0) : Math.max(0, c + d);
		this.counts.set(item.id, next);
		this.touch(item);
		this.#saveLater(item, next);
	}

	typeNote(item: StockAuditItem, text: string): void {
		if (this.finalized) return;
		this.notes.set(item.id, text);
		this.#saveLater(item, this.counts.get(item.id));
	}

	async allThere(item: StockAuditItem): Promise<void> {
		if (!this.open || this.finalized) return;
		this.counts.set(item.id, item.expected_quantity);
		this.touch(item);
		playScanBeep();
		this.page.showMessage(
			`✓ ${item.product_name} készlet egyezőként rögzítve (${item.expected_quantity} db)`
		);
		try {
			await this.#send(this.open.audit.pid, item, item.expected_quantity);
		} catch (err) {
			this.page.showMessage(errorText(err), true);
		}
	}

	async bulkMatch(): Promise<void> {
		if (!this.open || this.finalized) return;
		const auditPid = this.open.audit.pid;
		const left = this.open.items.filter((i) => this.counts.get(i.id) == null);
		if (left.length === 0) {
			this.page.showMessage('Nincs több számolatlan tétel');
			return;
		}
		const ok = await showConfirm(
			`Mind a(z) ${left.length} hátralévő termék számolt készletét beállítja a várt mennyiségre?`,
			{ confirmLabel: 'Mind egyezik' }
		);
		if (!ok) return;
		try {
			for (const item of left) {
				this.counts.set(item.id, item.expected_quantity);
				await this.#send(auditPid, item, item.expected_quantity);
			}
		} catch (err) {
			this.page.showMessage(errorText(err), true);
			return;
		}
		this.page.showMessage(`✓ ${left.length} tétel egyezőként rögzítve`);
		await this.refresh();
	}

	async refresh(): Promise<void> {
		if (!this.open) return;
		try {
			const detail: StockAuditDetail = await getStockAudit(this.open.audit.pid);
			this.open = detail;
			for (const item of detail.items) {
				if (item.counted_quantity != null) this.counts.set(item.id, item.counted_quantity);
			}
		} catch (err) {
			console.error('Failed to refresh audit:', err);
		}
	}

	async submitScan(): Promise<void> {
		const t = this.scanText.trim();
		if (!t || !this.open || this.finalized) return;
		const item = await this.#codes.find(t, 'searchProducts in audit error:');
		if (!item) {
			this.page.showMessage(`⚠️ Vonalkód (${t}): nem található tétel ebben a leltárban`, true);
			return;
		}
		const c = this.counts.get(item.id);
		const next = c == null ? 1 : c + 1;
		this.counts.set(item.id, next);
		this.touch(item);
		playScanBeep();
		this.page.showMessage(`⚡ Beolvasva: ${item.product_name} (${next} db)`);
		this.#saveLater(item, next);
		this.scanText = '';
		this.focusScanner();
		this.scrollListToTop();
	}

	async phoneScan(scan: PhoneScan): Promise<void> {
		const c = scan.barcode.trim();
		if (!this.open || this.finalized) return;
		const auditPid = this.open.audit.pid;
		const item = await this.#codes.find(c, 'Companion searchProducts error:');
		if (!item) {
			this.page.showMessage(`📱 Mobil beolvasás (${c}): a termék nem található ebben a leltárban`, true);
			return;
		}
		const next = phoneCount(this.counts.get(item.id), scan);
		const note = typeof scan.note === 'string' && scan.note !== '' ? scan.note : undefined;
		if (note !== undefined) this.notes.set(item.id, note);
		this.counts.set(item.id, next);
		this.touch(item);
		playScanBeep();
		try {
			await this.#send(auditPid, item, next, note);
			this.page.showMessage(`📱 Mobilról beolvasva: ${item.product_name} → ${next} db`);
			this.scrollListToTop();
		} catch (err) {
			console.error('Failed to save phone scan:', err);
		}
	}

	/** Sends every count again, in item order; answers false after showing the first failure. */
	async saveAll(): Promise<boolean> {
		if (!this.open) return false;
		const auditPid = this.open.audit.pid;
		try {
			for (const item of this.open.items) {
				const c = this.counts.get(item.id);
				if (c != null) await this.#send(auditPid, item, c);
			}
			this.open = await getStockAudit(auditPid);
		} catch (err) {
			this.page.showMessage(errorText(err), true);
			return false;
		}
		this.page.showMessage('Leltári számok elmentve');
		void this.page.loadAudits();
		return true;
	}

	/** Finalises only what is stored: when saving the counts fails, nothing is finalised. */
	async finalize(): Promise<void> {
		if (!this.open || this.finalized) return;
		const { pending } = this.figures;
		const ok = await showConfirm(
			pending > 0
				? `Figyelem: Még ${pending} termék nincs leltározva! Ha most véglegesíti a leltárt, a számolatlan termékek nem módosulnak. Biztosan folytatja?`
				: 'Véglegesíti a leltárt? A termékek készlete a megadott leltári darabszámokra frissül.',
			{ confirmLabel: pending > 0 ? 'Igen, véglegesítés' : 'Véglegesítés', danger: true }
		);
		if (!ok || !(await this.saveAll()) || !this.open) return;
		let done: StockAuditDetail;
		try {
			done = await finalizeStockAudit(this.open.audit.pid);
		} catch (err) {
			this.page.showMessage(errorText(err), true);
			return;
		}
		this.open = done;
		this.page.showMessage('Leltár sikeresen véglegesítve – készlet frissítve!');
		await Promise.all([this.page.loadInventory(), this.page.loadAudits(), this.page.loadMovements()]);
		await this.exportReport(done);
	}

	async remove(pid: string): Promise<void> {
		const ok = await showConfirm('Törli a nyitott leltárt?', { confirmLabel: 'Törlés', danger: true });
		if (!ok) return;
		try {
			await deleteStockAudit(pid);
		} catch (err) {
			this.page.showMessage(errorText(err), true);
			return;
		}
		this.page.showMessage('Leltár törölve');
		if (this.open?.audit.pid === pid) this.close();
		void this.page.loadAudits();
	}

	async exportFromList(pid: string): Promise<void> {
		if ((await this.openAudit(pid)) && this.open) await this.exportReport(this.open);
	}

	async exportReport(detail: StockAuditDetail): Promise<void> {
		try {
			const path = await saveAuditReport(detail);
			this.page.showMessage(`Leltár PDF mentve: ${path}`);
		} catch (err) {
			this.page.showMessage(
				`PDF export sikertelen – győződjön meg róla, hogy a szerver elérhető (${errorText(err)})`,
				true
			);
		}
	}
}
