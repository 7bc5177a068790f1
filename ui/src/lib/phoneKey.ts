// A phone number as the till compares it, the core's rule (src/db/phone_key.hpp): the blanks
// and marks between the digits dropped, "+" read as "00" and the national "06" as "0036", so
// 06 30 111 0001 and +36-30-111-0001 are one number.

const MARKS = /[ \-/().]/g;

export function phoneKey(text: string): string {
	const digits = text.replace(MARKS, '').replaceAll('+', '00');
	return digits.startsWith('06') ? '003' + digits.slice(1) : digits;
}

/** Digits and the marks written between them, at least one digit: a filter typed as a phone. */
export function looksLikePhone(text: string): boolean {
	return /[0-9]/.test(text) && /^[0-9 +\-/().]*$/.test(text);
}

/** Whether the phone holds the number typed, however either was written. */
export function phoneHolds(phone: string | null | undefined, typed: string): boolean {
	return looksLikePhone(typed) && phoneKey(phone ?? '').includes(phoneKey(typed));
}
