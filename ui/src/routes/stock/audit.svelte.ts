// Stock-taking: opening an audit, finding what a scan or the quick filter names, counting
// by keyboard scanner and phone (the counting itself is AuditCounts), finalising into
// stock and the PDF report. A scan taken out of a dialog or a count field waits for the
// dialog and for the press under way (`quiet`), then counts in the audit it was made in.
import { tick } from 'svelte';
import { dialogShown, untilNoDialog } from '$lib/scan/scanQueue';
import { createStockAudit, deleteStockAudit, finalizeStockAudit, getStockAudit } from '$lib/posApi';
import { showConfirm } from '$lib/dialogRequest';
import { playScanBeep } from '$lib/saleSounds';
import type { StockAuditDetail, StockAuditItem } from '$lib/catalogRecords';
import { errorText } from '$lib/errorText';
import { savedNotOpened } from '$lib/printService';
import { PressGuard } from '$lib/pressGuard.svelte';
import type { StockPage } from './stockPage.svelte';
import { saveAuditReport } from './auditReport';
import { AuditCodes } from './auditCodes.svelte';
import { AuditCounts } from './auditCounts.svelte';
import { keptBy, phoneCount, type AuditFilter, type PhoneScan } from './auditRules';

const collator = new Intl.Collator('hu');

export const notOpenAnyMore = (code: string) =>
	`⚠️ Vonalkód (${code}): a leltár már nincs nyitva, a beolvasás nem került bele`;

export class AuditEditor extends AuditCounts {
	scanText = $state('');
	searchText = $state('');
	filter = $state<AuditFilter>('all');
	newNotes = $state('');
	readonly creation = new PressGuard();
	/** Counts being saved, the audit finalised or deleted: one of these at a time. */
	readonly presses = new PressGuard();
	readonly #exports = new PressGuard();

	// Names do not change while an audit is open, so the order is worked out once.
	#byName = $derived(
		[...(this.open?.items ?? [])].sort((a, b) => collator.compare(a.product_name, b.product_name))
	);
	#codes: AuditCodes;

	scannerField: HTMLInputElement | undefined;
	scrollListToTop: () => void = () => {};

	visible = $derived.by(() => this.#visibleItems());

	get creating(): boolean {
		return this.creation.busy;
	}

	get busy(): boolean {
		return this.presses.busy;
	}

	constructor(page: StockPage) {
		super(page);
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

	async create(): Promise<void> {
		await this.creation.run(() => this.#create());
	}

	async #create(): Promise<void> {
		try {
			const detail: StockAuditDetail = await createStockAudit(this.newNotes.trim() || undefined);
			this.adopt(detail);
			this.newNotes = '';
			this.page.showMessage('Új leltár létrehozva – kezdje meg a beolvasást vagy a számlálást!');
			void this.page.loadAudits();
			void tick().then(() => this.focusScanner());
		} catch (err) {
			this.page.showMessage(errorText(err), true);
		}
	}

	async openAudit(pid: string): Promise<boolean> {
		try {
			this.adopt(await getStockAudit(pid));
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

	async submitScan(): Promise<void> {
		const t = this.scanText.trim();
		if (!t || !this.open || this.finalized) return;
		if (!(await this.#count(t))) return;
		this.scanText = '';
		this.focusScanner();
	}

	/** One more of what the code names; false, and said, when it names no item. */
	async #count(t: string): Promise<boolean> {
		const item = await this.#codes.find(t, 'searchProducts in audit error:');
		if (!item) {
			this.page.showMessage(`⚠️ Vonalkód (${t}): nem található tétel ebben a leltárban`, true);
			return false;
		}
		const c = this.counts.get(item.id);
		const next = c == null ? 1 : c + 1;
		this.counts.set(item.id, next);
		this.touch(item);
		playScanBeep();
		this.page.showMessage(`⚡ Beolvasva: ${item.product_name} (${next} db)`);
		this.saveLater(item, next);
		this.scrollListToTop();
		return true;
	}

	/** A scan taken out of a dialog or a field while the audit `auditPid` was open: counted
	 *  there as one from the scanner field would be, or refused once that audit is shut. */
	async countTaken(code: string, auditPid: string): Promise<void> {
		const t = code.trim();
		if (!t) return;
		if (this.open?.audit.pid !== auditPid || this.finalized) {
			this.page.showMessage(notOpenAnyMore(t), true);
			return;
		}
		await this.#count(t);
	}

	/** Resolves once no dialog is shown and no save, finalising, deletion or bulk match runs. */
	async quiet(): Promise<void> {
		await tick();
		while (dialogShown() || this.work) {
			await untilNoDialog();
			await this.work?.catch(() => {});
		}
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
			await this.send(auditPid, item, next, note);
			this.page.showMessage(`📱 Mobilról beolvasva: ${item.product_name} → ${next} db`);
			this.scrollListToTop();
		} catch (err) {
			console.error('Failed to save phone scan:', err);
		}
	}

	/** Sends every count again, in item order; answers false after showing the first failure. */
	async saveAll(): Promise<boolean> {
		return (await this.tracked(this.presses.run(() => this.#saveAll()))) ?? false;
	}

	async #saveAll(): Promise<boolean> {
		if (!this.open) return false;
		const auditPid = this.open.audit.pid;
		try {
			for (const item of this.open.items) {
				const c = this.counts.get(item.id);
				if (c != null) await this.send(auditPid, item, c);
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
		await this.tracked(this.presses.run(() => this.#finalize()));
	}

	async #finalize(): Promise<void> {
		if (!this.open) return;
		const { pending } = this.figures;
		const ok = await showConfirm(
			pending > 0
				? `Figyelem: Még ${pending} termék nincs leltározva! Ha most véglegesíti a leltárt, a számolatlan termékek nem módosulnak. Biztosan folytatja?`
				: 'Véglegesíti a leltárt? A termékek készlete a megadott leltári darabszámokra frissül.',
			{ confirmLabel: pending > 0 ? 'Igen, véglegesítés' : 'Véglegesítés', danger: true, focusCancel: true }
		);
		if (!ok || !(await this.#saveAll()) || !this.open) return;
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
		if (!(await this.tracked(this.presses.run(() => this.#remove(pid))))) return;
		this.page.showMessage('Leltár törölve');
		if (this.open?.audit.pid === pid) this.close();
		void this.page.loadAudits();
	}

	async #remove(pid: string): Promise<boolean> {
		try {
			const ok = await showConfirm('Törli a nyitott leltárt?', { confirmLabel: 'Törlés', danger: true, focusCancel: true });
			if (ok) await deleteStockAudit(pid);
			return ok;
		} catch (err) {
			this.page.showMessage(errorText(err), true);
			return false;
		}
	}

	async exportFromList(pid: string): Promise<void> {
		if ((await this.openAudit(pid)) && this.open) await this.exportReport(this.open);
	}

	async exportReport(detail: StockAuditDetail): Promise<void> {
		await this.#exports.run(async () => {
			try {
				const path = await saveAuditReport(detail);
				this.page.showMessage(`Leltár PDF mentve: ${path}`);
			} catch (err) {
				// Saved but not opened: the report is there, and the cashier is told where.
				const saved = savedNotOpened(err);
				this.page.showMessage(
					saved ?? `PDF export sikertelen – győződjön meg róla, hogy a szerver elérhető (${errorText(err)})`,
					saved === null
				);
			}
		});
	}
}
