// When a verified internal account may be charged: the pay button's rule and the refusals
// that stand behind it, which must agree.
import { formatMoney } from '$lib/moneyFormat';
import type { InternalAccountVerification } from '$lib/internalAccountService';

/** An error's own text, or '' so that the caller's fallback shows. */
export const errorMessage = (err: unknown): string =>
	err instanceof Error ? err.message : typeof err === 'string' ? err : '';

/** Whether the verification lets the pay button charge `payable`. */
export function accountCanPay(verified: InternalAccountVerification | null, payable: number): boolean {
	return !(
		!verified?.valid ||
		(verified.available_credit ?? 0) < payable ||
		(verified.requires_pin === true && verified.pin_valid !== true)
	);
}

/** Why the account cannot be charged `payable`, or null when it can. */
export function accountRefusal(verified: InternalAccountVerification | null, payable: number): string | null {
	if (!verified?.valid) {
		return 'A belső számlát előbb érvényesíteni kell az ügyfél QR kódjával vagy számlaszámával!';
	}
	if (verified.requires_pin && !verified.pin_valid) {
		return 'A belső számla terheléséhez a helyes biztonsági PIN kód megadása kötelező!';
	}
	if ((verified.available_credit ?? 0) < payable) {
		return `Nincs elegendő fedezet a belső számlán! Elérhető keret: ${formatMoney(verified.available_credit)}, Fizetendő: ${formatMoney(payable)}`;
	}
	return null;
}

/** The PIN error of an answer that did not accept the PIN. */
export function pinRefusal(answer: InternalAccountVerification | null | undefined): string {
	return answer?.requires_pin === true && answer.pin_valid === false
		? 'Hibás PIN kód! Kérjük próbálja újra.'
		: answer?.message || 'Érvénytelen számla vagy PIN!';
}
