// Counting an open audit: the counts and notes by item, each saved shortly after it is
// entered, the items touched last, and the figures.
import { SvelteMap } from 'svelte/reactivity';
import { getStockAudit, setAuditItemCount } from '$lib/posApi';
import { showConfirm } from '$lib/dialogRequest';
import { playScanBeep } from '$lib/saleSounds';
import type { StockAuditDetail, StockAuditItem } from '$lib/catalogRecords';
import { errorText } from '$lib/errorText';
import type { StockPage } from './stockPage.svelte';
import { DelayedSaves } from './auditSaves';
import { auditFigures, typedCount } from './auditRules';

export const SAVE_DELAY_MS = 400;

export class AuditCounts {
	open = $state.raw<StockAuditDetail | null>(null);
	counts = new SvelteMap<number, number | null>();
	notes = new SvelteMap<number, string>();
	recent = $state.raw<number[]>([]);
	lastTouched = $state<number | null>(null);

	#saves = new DelayedSaves(SAVE_DELAY_MS);
	/** The save, finalising, deletion or bulk match under way, which a taken scan waits for. */
	protected work: Promise<unknown> | null = null;

	finalized = $derived(this.open?.audit.status === 'finalized');
	figures = $derived(auditFigures(this.open?.items ?? [], this.counts));

	constructor(protected page: StockPage) {}

	protected adopt(detail: StockAuditDetail): void {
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

	protected tracked<T>(run: Promise<T>): Promise<T> {
		this.work = run;
		void run.catch(() => {}).finally(() => {
			if (this.work === run) this.work = null;
		});
		return run;
	}

	touch(item: StockAuditItem): void {
		this.recent = [item.id, ...this.recent.filter((id) => id !== item.id)];
		this.lastTouched = item.id;
	}

	/** The count goes to the item's own variant; an item without one is the product's. */
	send(auditPid: string, item: StockAuditItem, count: number, note?: string) {
		this.#saves.cancel(item.id);
		const held = note ?? this.notes.get(item.id) ?? '';
		return setAuditItemCount(auditPid, item.product_id, count, held || undefined, item.variant_id ?? undefined);
	}

	/** At most one save per item for every pause of 400 ms; the last value entered wins. */
	saveLater(item: StockAuditItem, value: number | null | undefined): void {
		if (!this.open || this.finalized) return;
		this.#saves.cancel(item.id);
		if (value == null) return;
		const auditPid = this.open.audit.pid;
		this.#saves.later(item.id, () =>
			this.send(auditPid, item, value).catch((err) => console.error('Failed to auto-save audit count:', err))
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
		this.saveLater(item, count);
	}

	step(item: StockAuditItem, d: 1 | -1): void {
		if (this.finalized) return;
		const c = this.counts.get(item.id);
		const next = c == null ? (d > 0 ? 1 : 0) : Math.max(0, c + d);
		this.counts.set(item.id, next);
		this.touch(item);
		this.saveLater(item, next);
	}

	typeNote(item: StockAuditItem, text: string): void {
		if (this.finalized) return;
		this.notes.set(item.id, text);
		this.saveLater(item, this.counts.get(item.id));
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
			await this.send(this.open.audit.pid, item, item.expected_quantity);
		} catch (err) {
			this.page.showMessage(errorText(err), true);
		}
	}

	bulkMatch(): Promise<void> {
		return this.tracked(this.#bulkMatch());
	}

	async #bulkMatch(): Promise<void> {
		if (!this.open || this.finalized) return;
		const auditPid = this.open.audit.pid;
		const left = this.open.items.filter((i) => this.counts.get(i.id) == null);
		if (left.length === 0) {
			this.page.showMessage('Nincs több számolatlan tétel');
			return;
		}
		const ok = await showConfirm(
			`Mind a(z) ${left.length} hátralévő termék számolt készletét beállítja a várt mennyiségre?`,
			{ confirmLabel: 'Mind egyezik', focusCancel: true }
		);
		if (!ok) return;
		try {
			for (const item of left) {
				this.counts.set(item.id, item.expected_quantity);
				await this.send(auditPid, item, item.expected_quantity);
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
}
