// The close wizard: the drawer counted note by note or as one amount, the card terminal's
// total against the till's, then the close itself.
import { closeShift } from '$lib/posApi';
import { wholeForints } from '$lib/moneyFormat';
import { DENOMINATIONS, countedCash, type CountMode } from '$lib/register/registerMath';
import type { CashRegisterShift, CloseShiftResult, ShiftSummary } from '$lib/register/records';
import type { Amount } from './registerView';

/** What the wizard needs of the page it closes the shift for: the shift and its figures, the
 *  page's one way of running a button's command, and where the close's outcome goes. */
export interface ShiftCloseHost {
	readonly activeShift: CashRegisterShift | null;
	readonly summary: ShiftSummary | null;
	act(
		mark: (busy: boolean) => void,
		work: () => Promise<string>,
		logText: string,
		errorPrefix: string
	): Promise<void>;
	shiftClosed(result: CloseShiftResult): void;
}

export class ShiftClose {
	open = $state(false);
	step = $state(1);
	closing = $state(false);
	cardTerminalTotal = $state<Amount>(null);
	closingNotes = $state('');
	counts = $state<Record<number, Amount>>(Object.fromEntries(DENOMINATIONS.map((d) => [d, 0])));
	directAmount = $state<Amount>(null);
	countMode = $state<CountMode>('denominations');

	counted = $derived(countedCash(this.countMode, this.directAmount, this.counts));
	difference = $derived.by(() => {
		const s = this.#register.summary;
		return s ? this.counted - s.expected_cash_in_drawer : 0;
	});
	hasTerminal = $derived(typeof this.cardTerminalTotal === 'number' && Number.isFinite(this.cardTerminalTotal));

	#register: ShiftCloseHost;

	constructor(register: ShiftCloseHost) {
		this.#register = register;
	}

	/** Starts afresh at the count, with the terminal's total put at what the till expects. The
	 *  count mode stays as the cashier last chose it. */
	start(): void {
		const { activeShift, summary } = this.#register;
		if (!activeShift || !summary) return;
		for (const d of DENOMINATIONS) this.counts[d] = 0;
		this.directAmount = null;
		this.step = 1;
		this.cardTerminalTotal = wholeForints(summary.expected_card_total);
		this.closingNotes = '';
		this.open = true;
	}

	close(): void {
		this.open = false;
	}

	changeCount(d: number, by: number): void {
		this.counts[d] = Math.max(0, (Number(this.counts[d]) || 0) + by);
	}

	async finish(): Promise<void> {
		const register = this.#register;
		const shift = register.activeShift;
		if (!shift || this.closing) return;
		await register.act(
			(busy) => (this.closing = busy),
			async () => {
				const result = await closeShift(
					shift.pid,
					this.counted,
					this.hasTerminal ? this.cardTerminalTotal : null,
					this.closingNotes.trim() || null
				);
				this.open = false;
				register.shiftClosed(result);
				return 'A napi kassza sikeresen lezárva!';
			},
			'Failed to close shift:',
			'Hiba a műszak lezárásakor: '
		);
	}
}
