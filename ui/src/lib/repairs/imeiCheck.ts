// The IMEI rule of every form that takes one, and the backend's check of the number. An IMEI
// is 15 digits, the last the Luhn check digit of the 14 before it, so a typo in any one digit
// is caught here. The repairs intake also takes the 16-digit IMEISV, whose last two digits are
// the software version: it has no check digit to test.
import { lookupImei } from '$lib/posApi';
import { SERVER, withTimeLimit } from '$lib/timeLimit';
import type { ImeiLookupResult } from './repairRecords';

export const IMEI_LENGTH = 15;
export const IMEISV_LENGTH = 16;
/** The field keeps a digit more than the longest number: a paste too long is refused, not cut
 *  into another number. */
export const IMEI_FIELD_LENGTH = 17;

export const IMEI_DIGITS_ONLY = 'Az IMEI szám csak számjegyekből állhat.';
export const IMEI_LENGTH_REFUSED = 'Az IMEI szám 15 számjegyből áll. Javítsa, vagy hagyja üresen a mezőt!';
export const IMEISV_LENGTH_REFUSED =
	'Az IMEI szám 15 számjegyből áll (a szoftververziót is hordozó IMEISV 16-ból). Javítsa, vagy hagyja üresen a mezőt!';
export const IMEI_CHECK_DIGIT_REFUSED =
	'Az IMEI szám utolsó, ellenőrző számjegye nem egyezik: valószínűleg elírás. Javítsa, vagy hagyja üresen a mezőt!';
export const IMEI_INVALID = 'Érvénytelen IMEI szám.';
export const IMEI_LOOKUP_FAILED = 'IMEI lekérdezési hiba.';

export interface ImeiRule {
	/** The form takes a 16-digit IMEISV too. */
	imeisv?: boolean;
}

/** The Luhn sum of the digits, the last one the check digit, is a multiple of 10. */
export function luhnValid(digits: string): boolean {
	let sum = 0;
	for (let i = 0; i < digits.length; i++) {
		let d = digits.charCodeAt(digits.length - 1 - i) - 48;
		if (i % 2 === 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
		sum += d;
	}
	return sum % 10 === 0;
}

/** Why the number cannot go on a document, or null; an empty field is no number. */
export function imeiProblem(text: string, rule: ImeiRule = {}): string | null {
	const t = text.trim();
	if (t === '') return null;
	if (!/^\d+$/.test(t)) return IMEI_DIGITS_ONLY;
	if (rule.imeisv && t.length === IMEISV_LENGTH) return null;
	if (t.length !== IMEI_LENGTH) return rule.imeisv ? IMEISV_LENGTH_REFUSED : IMEI_LENGTH_REFUSED;
	return luhnValid(t) ? null : IMEI_CHECK_DIGIT_REFUSED;
}

/** What the IMEI field keeps of a typed or pasted text: its digits, as many as the field
 *  holds. `dropped` tells that something other than blanks and dashes was thrown away, which
 *  the cashier is told. */
export function imeiDigits(text: string): { digits: string; dropped: boolean } {
	return {
		digits: text.replace(/\D/g, '').slice(0, IMEI_FIELD_LENGTH),
		dropped: /[^\d\s-]/.test(text)
	};
}

/** Why a number is not looked up: null when it is long enough, or empty (nothing to say). */
export function imeiTooShort(text: string): string | null {
	const n = text.trim().length;
	if (n === 0 || n >= IMEI_LENGTH) return null;
	return `Az IMEI szám legalább ${IMEI_LENGTH} számjegy, ez csak ${n}: rövidebbet nem keresünk.`;
}

export type ImeiHint = { hint: string; error: string };

/** What a lookup answer says of the number: valid or not, with the hint lines to show. */
export function imeiVerdict(answer: ImeiLookupResult | null | undefined): ImeiHint & { valid: boolean } {
	if (!answer || answer.is_valid === false) return { valid: false, hint: '', error: IMEI_INVALID };
	return {
		valid: true,
		hint: answer.status === 'found' ? 'Eszköz adatai kitöltve.' : 'Az IMEI érvényes. Az adatokat kézzel is kiegészítheti.',
		error: ''
	};
}

export interface ImeiCheck {
	/** The trimmed number that was asked about. */
	imei: string;
	/** As the rule or the backend said; null when the backend could not be asked. */
	valid: boolean | null;
	answer: ImeiLookupResult | null;
	hint: string;
	error: string;
}

/** Null, and nothing asked, for a number too short to be an IMEI. One the rule refuses is
 *  not asked about either: the backend would only say the same. */
export function checkImei(imei: string, rule: ImeiRule = {}): Promise<ImeiCheck> | null {
	const trimmed = imei.trim();
	if (trimmed.length < IMEI_LENGTH) return null;
	const problem = imeiProblem(trimmed, rule);
	if (problem) return Promise.resolve({ imei: trimmed, valid: false, answer: null, hint: '', error: problem });
	return (async () => {
		let answer: ImeiLookupResult | null;
		try {
			answer = ((await withTimeLimit(lookupImei(trimmed), SERVER)) ?? null) as ImeiLookupResult | null;
		} catch (err) {
			console.error('lookup_imei failed:', err);
			return { imei: trimmed, valid: null, answer: null, hint: '', error: IMEI_LOOKUP_FAILED };
		}
		const { valid, hint, error } = imeiVerdict(answer);
		return { imei: trimmed, valid, answer, hint, error };
	})();
}
