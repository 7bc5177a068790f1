// The wristband desk: a sold ticket's code, then the wristband's UID, both usually typed by
// readers that end with a line break; the pair is sent as soon as both are there.
import { refusalStatus, RefusalStatus } from '$lib/backendConnection';
import { errorText } from '$lib/errorText';
import { PressGuard } from '$lib/pressGuard.svelte';
import { cashierName } from './scanning.svelte';
import type { TicketingPage } from './ticketing.svelte';
import { assignWristband, type PairingAnswer } from './ticketingService';
import { isWristbandError, pairingErrorText, scannedValue } from './ticketingText';

export const FOCUS_DELAY_MS = 50;
export const DESK_GATE_NAME = 'Pénztár / Karszalag Kiadó';

export class WristbandTab {
	code = $state('');
	uid = $state('');
	/** One pairing at a time: a reader's line break and a press meanwhile send it once. */
	readonly #pairings = new PressGuard();
	error = $state('');
	result = $state.raw<PairingAnswer | null>(null);
	codeInput: HTMLInputElement | null = null;
	uidInput: HTMLInputElement | null = null;

	private page: TicketingPage;
	#focusTimer: ReturnType<typeof setTimeout> | undefined;

	constructor(page: TicketingPage) {
		this.page = page;
	}

	get pairing(): boolean {
		return this.#pairings.busy;
	}

	get canPair(): boolean {
		return !this.pairing && this.code.trim() !== '' && this.uid.trim() !== '';
	}

	get anythingShown(): boolean {
		return this.code !== '' || this.uid !== '' || this.error !== '' || this.result !== null;
	}

	focusCode(): void {
		this.codeInput?.focus();
	}

	focusUid(): void {
		this.uidInput?.focus();
		this.uidInput?.select();
	}

	/** After the tab opens: the UID field when a ticket is already there, else the code field. */
	focusLater(target?: 'code' | 'uid'): void {
		clearTimeout(this.#focusTimer);
		this.#focusTimer = setTimeout(() => {
			const where = target ?? (this.code.trim() !== '' ? 'uid' : 'code');
			if (where === 'uid') this.focusUid();
			else this.focusCode();
		}, FOCUS_DELAY_MS);
	}

	dispose(): void {
		clearTimeout(this.#focusTimer);
	}

	codeTyped(value: string): void {
		const { text, ended } = scannedValue(value);
		this.code = text;
		if (ended && text !== '') this.focusUid();
	}

	uidTyped(value: string): void {
		const { text, ended } = scannedValue(value);
		this.uid = text;
		if (ended && this.code.trim() !== '' && text !== '') void this.pair();
	}

	codeKey(event: KeyboardEvent): void {
		if (event.key === 'Enter') {
			event.preventDefault();
			if (this.code.trim() !== '') this.focusUid();
		} else if (event.key === 'Escape') {
			this.code = '';
			this.error = '';
		}
	}

	uidKey(event: KeyboardEvent): void {
		if (event.key === 'Enter') {
			event.preventDefault();
			if (this.code.trim() === '') this.focusCode();
			else if (this.uid.trim() !== '') void this.pair();
		} else if (event.key === 'Escape') {
			this.uid = '';
			this.error = '';
		}
	}

	startOver(): void {
		this.code = '';
		this.uid = '';
		this.error = '';
		this.result = null;
		this.focusCode();
	}

	async pair(): Promise<void> {
		await this.#pairings.run(() => this.#pair());
	}

	async #pair(): Promise<void> {
		const code = this.code.trim();
		const uid = this.uid.trim();
		if (!code) return this.focusCode();
		if (!uid) return this.focusUid();
		this.error = '';
		this.result = null;
		try {
			this.result = await assignWristband({
				barcode: code,
				nfc_uid: uid,
				gate_name: DESK_GATE_NAME,
				assigned_by_user: cashierName()
			});
			this.code = '';
			this.uid = '';
			void this.page.reloadStats();
			this.focusLater('code');
		} catch (err) {
			this.error = pairingErrorText(errorText(err), code, refusalStatus(err) === RefusalStatus.notFound);
			this.focusLater(isWristbandError(this.error) ? 'uid' : 'code');
		}
	}
}
