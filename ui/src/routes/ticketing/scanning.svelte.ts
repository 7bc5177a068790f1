// The gate and inspection tabs: one code field each, fed by hand or by a scanner that types
// the code and Enter.
import { get } from 'svelte/store';
import { auth } from '$lib/stores/auth';
import { errorText } from '$lib/errorText';
import { codeField } from '$lib/companion/scanRouting';
import { PressGuard } from '$lib/pressGuard.svelte';
import type { TicketingPage } from './ticketing.svelte';
import { inspectTicket, scanTicket, type InspectResult, type ScanResult } from './ticketingService';

export type ScanType = 'auto' | 'entry' | 'exit';

/** The gate's result code for a holder who has not left since their last entry. */
const ALREADY_INSIDE = 'already_inside';

/** The signed-in cashier's display name, or undefined (left out of the request). */
export function cashierName(): string | undefined {
	const name = get(auth).cashierName?.trim();
	return name ? name : undefined;
}

/** Shared by both tabs: focusing their code field once the view has it, and the page whose
 *  figures a scan changes. */
class CodeField {
	code = $state('');
	input: HTMLInputElement | null = null;

	protected readonly page: TicketingPage;

	constructor(page: TicketingPage) {
		this.page = page;
	}

	focus(): void {
		this.input?.focus();
	}
}

export class GateTab extends CodeField {
	scanType = $state<ScanType>('auto');
	gateName = $state('Főbejárat 1');
	/** One scan at a time: an entry or exit is recorded once per press. */
	readonly #scans = new PressGuard();
	result = $state.raw<ScanResult | null>(null);

	/** Offered when a denial says the ticket's holder is already inside: by its result code,
	 *  else, from a backend without one, by its words. */
	get offersExit(): boolean {
		const r = this.result;
		if (!r || r.granted) return false;
		return r.result === ALREADY_INSIDE || !!r.message?.includes('bent tartózkodik');
	}

	get scanning(): boolean {
		return this.#scans.busy;
	}

	chooseType(type: ScanType): void {
		this.scanType = type;
		this.focus();
	}

	async submit(): Promise<void> {
		const code = this.code.trim();
		if (!code) return;
		await this.run(code, this.scanType);
	}

	/**
	 * A phone scan while the gate is open: the gate's scan, as a scanner typing into its field
	 * would make it. Another field that has the focus (the gate's name) gets it typed in instead.
	 * True when the gate took it.
	 */
	takePhoneScan(barcode: unknown): boolean {
		if (this.page.tab !== 'gate') return false;
		const code = typeof barcode === 'string' ? barcode.trim() : '';
		if (!code) return false;
		const focused = codeField(document.activeElement);
		if (focused && focused !== this.input) return false;
		if (this.scanning) return true;
		this.code = code;
		void this.submit();
		return true;
	}

	async recordExit(): Promise<void> {
		const t = this.result?.ticket;
		const code = t?.nfc_uid || t?.barcode || this.code.trim();
		if (!code) return;
		await this.run(code, 'exit');
	}

	private async run(code: string, scanType: ScanType): Promise<void> {
		await this.#scans.run(async () => {
			try {
				this.result = await scanTicket({
					barcode: code,
					nfc_uid: code,
					scan_type: scanType,
					gate_name: this.gateName,
					scanned_by_user: cashierName()
				});
			} catch (err) {
				this.result = { granted: false, result: 'error', message: errorText(err), ticket: null };
			}
			this.code = '';
			this.focus();
			void this.page.reloadStats();
		});
	}
}

export class InspectionTab extends CodeField {
	inspecting = $state(false);
	result = $state.raw<InspectResult | null>(null);

	async submit(): Promise<void> {
		const code = this.code.trim();
		if (!code || this.inspecting) return;
		this.page.error = '';
		this.inspecting = true;
		try {
			this.result = await inspectTicket(code);
		} catch (err) {
			this.result = {
				found: false,
				valid: false,
				message: errorText(err),
				ticket: null,
				ticket_type: null,
				is_inside: false,
				remaining_entries: 0,
				minutes_inside: null,
				first_entry_at: null,
				scans_count: 0
			};
		} finally {
			this.inspecting = false;
		}
		this.code = '';
		this.focus();
	}
}
