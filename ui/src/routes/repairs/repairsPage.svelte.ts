// State of the repairs page: the ticket list, the one open history, the intake form with its
// IMEI check, and the worksheet preview.
import { createRepair, fetchRepairHistory, fetchRepairs } from '$lib/posApi';
import { SERVER, withTimeLimit } from '$lib/timeLimit';
import { errorText } from '$lib/errorText';
import { showAlert } from '$lib/dialogRequest';
import { playSuccessChime } from '$lib/saleSounds';
import { KeyedPressGuard, PressGuard } from '$lib/pressGuard.svelte';
import { documentOutlets } from '$lib/documentOutlets';
import { newUuid } from '$lib/documents/uuid';
import {
	applyImeiAnswer,
	createRepairPayload,
	emptyIntake,
	intakeProblem,
	type IntakeFields,
	type RepairHistoryEntry,
	type RepairNote
} from '$lib/repairs/repairRecords';
import { buildRepairWorksheetHtml } from '$lib/repairs/worksheet';
import { checkImei, IMEI_DIGITS_ONLY, imeiDigits, imeiTooShort } from '$lib/repairs/imeiCheck';

export const FLASH_MS = 3000;
export const LOAD_ERROR = 'Nem sikerült betölteni a javítási jegyeket.';

const worksheet = documentOutlets(buildRepairWorksheetHtml, (t: RepairNote) => `munkalap-${t.ticket_number}`);
export const printRepairWorksheet = worksheet.print;
export const openRepairWorksheetInBrowser = worksheet.open;
export const downloadRepairWorksheet = worksheet.download;

export class RepairsPage {
	tickets = $state.raw<RepairNote[]>([]);
	loading = $state(true);
	loadError = $state('');
	flash = $state('');

	expandedPid = $state<string | null>(null);
	history = $state.raw<RepairHistoryEntry[]>([]);
	historyLoading = $state(false);
	historyError = $state('');

	formOpen = $state(false);
	readonly #saving = new PressGuard();
	imeiBusy = $state(false);
	imeiHint = $state('');
	imeiError = $state('');
	form = $state<IntakeFields>(emptyIntake());
	/** The form's client_uuid, kept until it is saved: a save that timed out after the backend
	 *  had made the ticket must not make a second one when tried again. */
	private submission = newUuid();

	// Tickets whose worksheet is being opened in the system browser: one window per press.
	readonly #opening = new KeyedPressGuard();

	previewTicket = $state.raw<RepairNote | null>(null);
	previewHtml = $state('');
	previewOpen = $state(false);

	#flashTimer: ReturnType<typeof setTimeout> | undefined;

	async load(): Promise<void> {
		this.loading = true;
		this.loadError = '';
		try {
			const answer = await withTimeLimit(fetchRepairs(100), SERVER);
			// A refusal the command passes on as an object is no list.
			this.tickets = Array.isArray(answer) ? answer : [];
		} catch (err) {
			console.error('fetch_repairs failed:', err);
			this.loadError = `${LOAD_ERROR} ${errorText(err)}`;
		}
		this.loading = false;
	}

	showFlash(text: string): void {
		this.flash = text;
		clearTimeout(this.#flashTimer);
		this.#flashTimer = setTimeout(() => (this.flash = ''), FLASH_MS);
	}

	async toggleHistory(t: RepairNote): Promise<void> {
		if (this.expandedPid === t.pid) {
			this.expandedPid = null;
			return;
		}
		this.expandedPid = t.pid;
		this.history = [];
		this.historyError = '';
		this.historyLoading = true;
		try {
			const answer = await withTimeLimit(fetchRepairHistory(t.pid), SERVER);
			// A late answer for a ticket closed meanwhile is dropped.
			if (this.expandedPid === t.pid) this.history = Array.isArray(answer) ? answer : [];
		} catch (err) {
			console.error('fetch_repair_history failed:', err);
			if (this.expandedPid === t.pid) this.historyError = errorText(err);
		}
		if (this.expandedPid === t.pid) this.historyLoading = false;
	}

	openForm(): void {
		this.form = emptyIntake();
		this.submission = newUuid();
		this.imeiHint = '';
		this.imeiError = '';
		this.formOpen = true;
	}

	closeForm(): void {
		this.formOpen = false;
	}

	/** The IMEI field takes digits only; anything else typed or pasted is dropped, and said so. */
	typeImei(text: string): void {
		const { digits, dropped } = imeiDigits(text);
		this.form.imei = digits;
		if (dropped) {
			this.imeiHint = '';
			this.imeiError = IMEI_DIGITS_ONLY;
		} else if (this.imeiError === IMEI_DIGITS_ONLY) this.imeiError = '';
	}

	async checkImei(): Promise<void> {
		const pending = checkImei(this.form.imei, { imeisv: true });
		if (!pending) {
			// A number too short to be one is not asked about, and the cashier is told why.
			this.imeiHint = '';
			this.imeiError = imeiTooShort(this.form.imei) ?? '';
			return;
		}
		this.imeiBusy = true;
		this.imeiHint = '';
		this.imeiError = '';
		const check = await pending;
		const shown = check.valid ? applyImeiAnswer(this.form, check.answer) : check;
		this.imeiHint = shown.hint;
		this.imeiError = shown.error;
		this.imeiBusy = false;
	}

	/** After the form's own constraint check has passed; once per press. */
	async save(): Promise<void> {
		await this.#saving.run(() => this.#save());
	}

	get saving(): boolean {
		return this.#saving.busy;
	}

	async #save(): Promise<void> {
		const problem = intakeProblem(this.form);
		if (problem) {
			await showAlert(problem);
			return;
		}
		try {
			const created = await withTimeLimit(createRepair(createRepairPayload(this.form, this.submission)), SERVER);
			this.formOpen = false;
			playSuccessChime();
			this.showFlash('Javítási jegy sikeresen rögzítve!');
			void this.load();
			if (created && typeof created === 'object') this.openPreview(created as RepairNote);
		} catch (err) {
			console.error('create_repair failed:', err);
			await showAlert(errorText(err) || 'Ismeretlen hiba történt a mentéskor.');
		}
	}

	/** The worksheet in the system browser; a press while it is being opened is the same press. */
	async openInBrowser(t: RepairNote): Promise<void> {
		await this.#opening.run(t.pid, () => openRepairWorksheetInBrowser(t));
	}

	opening(t: RepairNote): boolean {
		return this.#opening.busy(t.pid);
	}

	openPreview(t: RepairNote): void {
		this.previewTicket = t;
		this.previewHtml = buildRepairWorksheetHtml(t);
		this.previewOpen = true;
	}

	closePreview(): void {
		this.previewOpen = false;
	}

	/** The preview's print button, or the worksheet's own (from the preview frame). */
	async printPreview(): Promise<void> {
		const t = this.previewTicket;
		this.previewOpen = false;
		if (t) await printRepairWorksheet(t);
	}

	dispose(): void {
		clearTimeout(this.#flashTimer);
	}
}
