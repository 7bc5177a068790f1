// The telephone numbers the cashier types for a customer: a Hungarian one (+36, 06 or the
// number alone) or an international one (+ or 00 and the country code). Which lengths and
// prefixes a country has is libphonenumber's metadata, not a rule kept here.
import { parsePhoneNumberFromString } from 'libphonenumber-js/max';

/** Longer than any number written out with its blanks and brackets. */
export const PHONE_MAX_LENGTH = 32;

export const PHONE_MISSING = 'Kérjük, adja meg a telefonszámot!';
export const PHONE_INVALID =
	'Érvénytelen telefonszám. Magyar (pl. +36 30 123 4567 vagy 06 30 123 4567) vagy nemzetközi (+ és országkód) számot adjon meg.';

// Digits and the marks people write between them; the library would pick a number out of
// any text ("hívjon: 06 30..."), which no phone field should take.
const WRITTEN_AS_NUMBER = /^\+?\(?[0-9][0-9 ()./-]*$/;

export function isPhoneNumber(text: string): boolean {
	const t = text.trim();
	if (t.length > PHONE_MAX_LENGTH || !WRITTEN_AS_NUMBER.test(t)) return false;
	return parsePhoneNumberFromString(t, 'HU')?.isValid() ?? false;
}

/** Why the number cannot be taken, or null. An empty one is refused only when required. */
export function phoneProblem(text: string | null | undefined, required = true): string | null {
	const t = (text ?? '').trim();
	if (t === '') return required ? PHONE_MISSING : null;
	return isPhoneNumber(t) ? null : PHONE_INVALID;
}
