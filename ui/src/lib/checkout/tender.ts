// Cash tender arithmetic of the checkout page: the keypad, the banknote buttons and the
// amount to pay by method.
import { cashRoundingDifference, formatDenomination, formatMoney, formatRounding, roundToFive } from '$lib/moneyFormat';

export type PaymentMethod = 'cash' | 'card' | 'internal_account' | 'szep_card';
export type KeypadKey = '0' | '1' | '2' | '3' | '4' | '5' | '6' | '7' | '8' | '9' | '00' | 'back' | 'clear';
export type BanknoteMode = 'add' | 'set';

export const BANKNOTES = [20000, 10000, 5000, 2000, 1000, 500].map((value) => ({ value, label: formatDenomination(value) }));

export const METHOD_NAMES: Record<PaymentMethod, string> = {
	cash: 'Készpénz',
	card: 'Bankkártya',
	internal_account: 'Belső Folyószámla',
	szep_card: 'SZÉP Kártya'
};

/** The SZÉP card's issuer and authorisation as the finished screen shows them and the sale
 *  keeps them, to be matched with the card issuer's statement. */
export function szepCardNote(issuer: string, code: string): string {
	return `SZÉP Kártya szolgáltató: ${issuer}${code ? ` (Eng: ${code})` : ''}`;
}

/** Cash is paid to 5 forints; every other method pays the total as it stands. */
export function payableFor(total: number, method: PaymentMethod): number {
	return method === 'cash' ? roundToFive(total) : total;
}

export const roundingFor = (total: number): number => cashRoundingDifference(total);

/** The tender input as a number: 0 when empty or not a number. */
export function tendered(text: string): number {
	const n = Number(text);
	return text.trim() !== '' && Number.isFinite(n) ? n : 0;
}

export const changeFor = (tender: number, payable: number): number => Math.max(0, tender - payable);

/** The most change a cash payment may ask for: two and a half of the largest banknote, well
 *  above what any handful of notes gives back. A figure beyond it is a slip (a code typed into
 *  the amount), not money handed over. */
export const MAX_CHANGE = 50_000;

/** Why the amount handed over cannot be taken, or null. */
export function tenderProblem(tender: number, payable: number): string | null {
	return tender - payable > MAX_CHANGE
		? `A fizetett összeg legfeljebb ${formatMoney(MAX_CHANGE)}-tal lehet több a fizetendőnél.`
		: null;
}

export function pressKey(text: string, key: KeypadKey): string {
	const blank = text === '' || text === '0';
	switch (key) {
		case 'clear':
			return '0';
		case 'back':
			return text.length <= 1 ? '0' : text.slice(0, -1);
		case '00':
			return !blank && text.length < 8 ? text + '00' : text;
		default:
			if (blank) return key;
			return text.length < 9 ? text + key : text;
	}
}

export function pressBanknote(text: string, value: number, mode: BanknoteMode): string {
	if (mode === 'set') return String(value);
	return String(tendered(text) + value);
}

/** "+2 Ft" / "-2 Ft": the rounding badge. */
export { formatRounding as signedForints };
