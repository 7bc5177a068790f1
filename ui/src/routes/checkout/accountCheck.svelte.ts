// The internal account of the checkout: the typed or scanned identifier, its verification at
// the backend, and the guest's PIN pad.
import { tick } from 'svelte';
import { verifyInternalAccount, type InternalAccountVerification } from '$lib/internalAccountService';
import { errorMessage, pinRefusal } from './accountRules';

/** Digits the pad holds at most; the PIN is checked from the fourth on. */
export const PIN_MAX = 6;
export const PIN_MIN = 4;
/** The pad stays a moment after the PIN is accepted, so the last dot is seen filled. */
export const PIN_CLOSE_MS = 200;

export class AccountCheck {
	accountId = $state('');
	/** The last answer of a verification. */
	verified = $state<InternalAccountVerification | null>(null);
	/** The PIN that passed verification, sent with the charge. */
	accountPin = $state('');
	verifying = $state(false);
	accountError = $state('');
	pinOpen = $state(false);
	pinDigits = $state('');
	pinError = $state('');
	inputEl: HTMLInputElement | undefined = undefined;

	/** Choosing the method again forgets an earlier verification. */
	reset(): void {
		this.verified = null;
		this.accountPin = '';
		this.accountError = '';
		void tick().then(() => this.inputEl?.focus());
	}

	async verify(): Promise<void> {
		if (!this.accountId.trim()) {
			this.accountError = 'Kérjük, olvassa be a QR kódot vagy adja meg a számlaszámot!';
			return;
		}
		this.verifying = true;
		this.accountError = '';
		try {
			const answer = await verifyInternalAccount(this.accountId);
			this.verified = answer;
			if (answer?.valid) this.openPinPad();
			else this.accountError = answer?.message || 'A folyószámla nem érvényes vagy zárolva van!';
		} catch (err) {
			this.accountError = errorMessage(err) || 'Hiba a számla beolvasásakor';
		} finally {
			this.verifying = false;
		}
	}

	openPinPad(): void {
		this.pinDigits = '';
		this.pinError = '';
		this.pinOpen = true;
	}

	/** The "PIN Pad" button: only for an account named already. */
	pinPadButton(): void {
		if (!this.accountId.trim()) {
			this.accountError = 'Kérjük, előbb olvassa be a vendég QR kódját vagy adja meg a számlaszámot!';
			return;
		}
		this.openPinPad();
	}

	closePinPad(): void {
		this.pinOpen = false;
	}

	pinKey(digit: string): void {
		if (this.verifying || this.pinDigits.length >= PIN_MAX) return;
		this.pinDigits += digit;
		this.pinError = '';
		if (this.pinDigits.length >= PIN_MIN) void this.verifyPin();
	}

	clearPin(): void {
		this.pinDigits = '';
	}

	dropDigit(): void {
		this.pinDigits = this.pinDigits.slice(0, -1);
	}

	async verifyPin(): Promise<void> {
		if (this.verifying || this.pinDigits.length < PIN_MIN) return;
		const digits = this.pinDigits;
		this.verifying = true;
		try {
			const answer = await verifyInternalAccount(this.accountId, digits);
			if (answer?.valid && answer.pin_valid !== false) {
				this.verified = answer;
				this.accountPin = digits;
				this.accountError = '';
				setTimeout(() => this.closePinPad(), PIN_CLOSE_MS);
			} else {
				this.pinError = pinRefusal(answer);
				this.pinDigits = '';
			}
		} catch (err) {
			this.pinError = errorMessage(err) || 'Hiba a hitelesítés során';
			this.pinDigits = '';
		} finally {
			this.verifying = false;
		}
	}
}
