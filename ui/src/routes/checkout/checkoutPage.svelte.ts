// State of the checkout page: the totals of the basket with its loyalty discounts, the payment
// method with the cash tender and the SZÉP card's details, taking the payment, and the
// finished sale with its invoice. A product scanned here goes into the basket (scanned.ts).
import { tick } from 'svelte';
import { fromStore, get } from 'svelte/store';
import { goto } from '$app/navigation';
import { getActiveShift } from '$lib/posApi';
import { takeScans } from '$lib/scan/keyboardScan';
import { showAlert } from '$lib/dialogRequest';
import { playPaymentChime } from '$lib/saleSounds';
import { cart, cartSubtotal } from '$lib/stores/cart';
import { computeLoyaltyTotals, loyalty, redeemFromInput } from '$lib/stores/loyalty';
import { CLOSED_REGISTER_ALERT, shift } from '$lib/stores/shift';
import { sync } from '$lib/stores/sync';
import { activeVatRate } from '$lib/vatSettings';
import { recordedSale, takePayment } from '$lib/checkout/payment';
import type { PosInvoiceResponse } from '$lib/records';
import {
	changeFor,
	payableFor,
	pressBanknote,
	pressKey,
	roundingFor,
	tendered,
	tenderProblem,
	type BanknoteMode,
	type KeypadKey,
	type PaymentMethod
} from '$lib/checkout/tender';
import { PressGuard } from '$lib/pressGuard.svelte';
import { AccountCheck } from './accountCheck.svelte';
import { accountCanPay, accountRefusal } from './accountRules';
import { CheckoutScans } from './scanned';

export const CLOSED_ALERT = CLOSED_REGISTER_ALERT;

export class CheckoutPage {
	readonly account = new AccountCheck();

	method = $state<PaymentMethod>('cash');
	readonly presses = new PressGuard();
	/** A payment is under way. */
	get busy(): boolean {
		return this.presses.busy;
	}
	finished = $state(false);
	invoiceFormOpen = $state(false);
	invoice = $state<PosInvoiceResponse | null>(null);
	szepIssuer = $state('OTP');
	szepCode = $state('');
	tenderText = $state('0');
	noteMode = $state<BanknoteMode>('add');
	tenderEl: HTMLInputElement | undefined = undefined;
	readonly #scans = new CheckoutScans(() => this.finished || this.busy || get(recordedSale) != null);
	#releaseScans = takeScans((code) => this.#scans.take(code));

	#subtotal = fromStore(cartSubtotal);
	#loyalty = fromStore(loyalty);
	#vatRate = fromStore(activeVatRate);
	#recorded = fromStore(recordedSale);

	/** The attached customer's loyalty account. */
	loyaltyAccount = $derived(this.#loyalty.current.loyaltyAccount);
	totals = $derived(
		computeLoyaltyTotals(
			this.#subtotal.current,
			this.loyaltyAccount,
			this.#loyalty.current.pointsToRedeem,
			this.#vatRate.current
		)
	);
	payable = $derived(payableFor(this.totals.total, this.method));
	rounding = $derived(roundingFor(this.totals.total));
	tender = $derived(tendered(this.tenderText));
	change = $derived(changeFor(this.tender, this.payable));
	/** The amount handed over is refused: a figure far above what is to be paid. */
	tenderRefusal = $derived(this.method === 'cash' ? tenderProblem(this.tender, this.payable) : null);
	sale = $derived(this.#recorded.current);
	payDisabled = $derived(
		this.busy ||
			(this.method === 'cash' && (this.tender < this.payable || this.tenderRefusal != null)) ||
			(this.method === 'internal_account' && !accountCanPay(this.account.verified, this.payable))
	);

	dispose(): void {
		this.#releaseScans();
	}

	/** The page's opening: the finished sale when this basket has one, else the payment of
	 *  the basket, which needs an open register. */
	async open(): Promise<void> {
		if (get(recordedSale)) {
			this.finished = true;
			return;
		}
		if (get(cart).items.length === 0) {
			await goto('/');
			return;
		}
		const open = await shift.check();
		if (!open || open.status !== 'open') await this.#closedRegister();
		else this.focusTender();
	}

	async #closedRegister(): Promise<void> {
		await showAlert(CLOSED_ALERT);
		await goto('/register');
	}

	focusTender(): void {
		void tick().then(() => {
			this.tenderEl?.focus();
			this.tenderEl?.select();
		});
	}

	choose(next: PaymentMethod): void {
		this.method = next;
		if (next === 'internal_account') this.account.reset();
		else if (next === 'cash') this.focusTender();
	}

	key(k: KeypadKey): void {
		this.tenderText = pressKey(this.tenderText, k);
		this.tenderEl?.focus();
	}

	note(value: number): void {
		this.tenderText = pressBanknote(this.tenderText, value, this.noteMode);
		this.tenderEl?.focus();
	}

	exact(): void {
		this.tenderText = String(this.payable);
		this.tenderEl?.focus();
	}

	/** A typed redemption, held to what this basket allows. */
	setRedeem(text: string): void {
		loyalty.setPointsToRedeem(redeemFromInput(text, this.totals.maxRedeemable));
	}

	redeemAll(): void {
		loyalty.setPointsToRedeem(this.totals.maxRedeemable);
	}

	async pay(): Promise<void> {
		// Once a sale is recorded from this basket nothing here can record it again; a second
		// press while this one is under way finds the page busy from the first moment.
		if (this.finished || get(recordedSale) || get(cart).items.length === 0) return;
		await this.presses.run(() => this.#pay());
	}

	async #pay(): Promise<void> {
		try {
			const current = await getActiveShift();
			if (!current || current.status !== 'open') {
				await this.#closedRegister();
				return;
			}
		} catch (err) {
			console.error('Failed to verify shift status:', err);
		}
		// Right after a reload the customer's discount may still be on its way from the core.
		await loyalty.resumed();
		const { method, payable, totals } = this;
		const verified = this.account.verified;
		if (method === 'internal_account') {
			const refusal = accountRefusal(verified, payable);
			if (refusal) {
				await showAlert(refusal);
				return;
			}
		}
		const points = Math.max(0, Math.min(Math.floor(get(loyalty).pointsToRedeem), totals.maxRedeemable));
		const outcome = await takePayment({
			basket: get(cart),
			method,
			totals,
			payable,
			points,
			account: verified,
			accountPin: this.account.accountPin,
			details: { change: this.change, szepIssuer: this.szepIssuer, szepCode: this.szepCode.trim() }
		});
		if (outcome.kind === 'failed') {
			await showAlert(outcome.message);
			if (outcome.registerClosed) await goto('/register');
			return;
		}
		this.finished = true;
		playPaymentChime(method);
		void sync.refreshPendingCount();
		sync.sync().catch(() => {});
	}

	async newSale(): Promise<void> {
		this.invoice = null;
		this.invoiceFormOpen = false;
		loyalty.clear();
		cart.clear();
		await goto('/');
	}
}
