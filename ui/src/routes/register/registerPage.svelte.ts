// State of the register page: the open shift with its live summary, the shift history, the
// message lines, the opening form and the drawer-movement dialog; the close wizard and the
// report preview hang off it.
import { fromStore } from 'svelte/store';
import {
	getActiveShift,
	getShiftHistory,
	getShiftSummary,
	openShift,
	recordDrawerMovement
} from '$lib/posApi';
import { auth } from '$lib/stores/auth';
import { shift as shiftStore } from '$lib/stores/shift';
import { errorText } from '$lib/errorText';
import type { CashRegisterShift, CloseShiftResult, ShiftSummary } from '$lib/register/records';
import { DEFAULT_OPENING_CASH, HISTORY_LIMIT } from '$lib/register/registerMath';
import { ReportPreview } from './reportPreview.svelte';
import { ShiftClose, type ShiftCloseHost } from './shiftClose.svelte';
import { movementProblem, movementSavedText, openingProblem, withRunningFigures, type Amount, type MovementType } from './registerView';

export const ERROR_MS = 5000;
export const SUCCESS_MS = 4000;

export class RegisterPage implements ShiftCloseHost {
	loading = $state(true);
	activeShift = $state<CashRegisterShift | null>(null);
	summary = $state<ShiftSummary | null>(null);
	history = $state<CashRegisterShift[]>([]);
	historyShown = $derived(withRunningFigures(this.history, this.summary));
	errorMessage = $state('');
	successMessage = $state('');
	closeResult = $state<CloseShiftResult | null>(null);

	openingCash = $state<Amount>(DEFAULT_OPENING_CASH);
	openingNotes = $state('');
	opening = $state(false);

	movementOpen = $state(false);
	movementType = $state<MovementType>('cash_in');
	movementAmount = $state<Amount>(null);
	movementReason = $state('');
	movementSaving = $state(false);

	readonly wizard = new ShiftClose(this);
	readonly preview = new ReportPreview();

	#auth = fromStore(auth);
	cashierName = $derived(this.#auth.current.cashierName?.trim() ? this.#auth.current.cashierName : '');

	#errorTimer: ReturnType<typeof setTimeout> | undefined;
	#successTimer: ReturnType<typeof setTimeout> | undefined;

	showError(text: string): void {
		clearTimeout(this.#errorTimer);
		this.errorMessage = text;
		this.#errorTimer = setTimeout(() => (this.errorMessage = ''), ERROR_MS);
	}

	showSuccess(text: string): void {
		clearTimeout(this.#successTimer);
		this.successMessage = text;
		this.#successTimer = setTimeout(() => (this.successMessage = ''), SUCCESS_MS);
	}

	shiftClosed(result: CloseShiftResult): void {
		this.closeResult = result;
		this.activeShift = null;
		this.summary = null;
	}

	dispose(): void {
		clearTimeout(this.#errorTimer);
		clearTimeout(this.#successTimer);
	}

	async load(): Promise<void> {
		this.loading = true;
		clearTimeout(this.#errorTimer);
		this.errorMessage = '';
		try {
			const active = (await getActiveShift()) ?? null;
			shiftStore.setShift(active);
			this.activeShift = active;
			this.summary = active ? await getShiftSummary(active.pid) : null;
			this.history = (await getShiftHistory(HISTORY_LIMIT, 0)) ?? [];
		} catch (err) {
			console.error('Failed to load register data:', err);
			this.errorMessage = 'Nem sikerült betölteni a kassza adatait: ' + errorText(err);
		} finally {
			this.loading = false;
		}
	}

	/** One button's command: its in-progress mark, then a reload, or the error under the header.
	 *  The mark is set before anything is awaited, and each caller returns while it is set, so a
	 *  press acts once until its answer is in. */
	async act(
		mark: (busy: boolean) => void,
		work: () => Promise<string>,
		logText: string,
		errorPrefix: string
	): Promise<void> {
		mark(true);
		try {
			this.showSuccess(await work());
			await this.load();
		} catch (err) {
			console.error(logText, err);
			this.showError(errorPrefix + errorText(err));
		} finally {
			mark(false);
		}
	}

	async startShift(): Promise<void> {
		if (this.opening) return;
		const problem = openingProblem(this.openingCash);
		if (problem) {
			this.showError(problem);
			return;
		}
		await this.act(
			(busy) => (this.opening = busy),
			async () => {
				const opened = await openShift(
					this.openingCash as number,
					this.cashierName || 'Kasszás',
					this.openingNotes.trim() || null
				);
				await getShiftSummary(opened.pid);
				this.openingNotes = '';
				return 'Kassza sikeresen megnyitva!';
			},
			'Failed to open shift:',
			'Hiba a kasszanyitás során: '
		);
	}

	async saveMovement(): Promise<void> {
		if (this.movementSaving) return;
		const problem = movementProblem(this.movementAmount, this.movementReason);
		if (problem) {
			this.showError(problem);
			return;
		}
		const amount = this.movementAmount as number;
		await this.act(
			(busy) => (this.movementSaving = busy),
			async () => {
				await recordDrawerMovement(this.movementType, amount, this.movementReason.trim(), this.cashierName || null);
				this.movementOpen = false;
				this.movementAmount = null;
				this.movementReason = '';
				return movementSavedText(this.movementType);
			},
			'Failed to record drawer movement:',
			'Hiba a készpénzmozgás rögzítésekor: '
		);
	}

	async viewPastShift(pid: string): Promise<void> {
		try {
			this.preview.show(await getShiftSummary(pid), 'Z', false);
		} catch (err) {
			console.error('Failed to view past shift:', err);
			this.showError('Nem sikerült betölteni a korábbi műszakot: ' + errorText(err));
		}
	}
}
