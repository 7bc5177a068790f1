// Rules of the settings page that do not need the page itself.

export const PIN_FORMAT_ERROR = 'A PIN 4-8 számjegyű legyen.';
export const PIN_MISMATCH_ERROR = 'A két PIN nem egyezik.';

/** The refusal text for a new PIN and its confirmation, or null when both may go. */
export function pinProblem(pin: string, confirmation: string): string | null {
	if (!/^[0-9]{4,8}$/.test(pin)) return PIN_FORMAT_ERROR;
	if (confirmation !== pin) return PIN_MISMATCH_ERROR;
	return null;
}

/** On unless stored as exactly "false"; a missing value counts as on. */
export const loyaltyEnabled = (stored: unknown): boolean => stored !== 'false';

export const printerName = (stored: unknown): string => (typeof stored === 'string' ? stored : '');

export function syncInterval(stored: unknown): string {
	return typeof stored === 'string' && stored !== '' ? stored : '30';
}

/** The interval field's content as it is stored: decimal text, or "" for an empty field. */
export function intervalText(value: unknown): string {
	if (typeof value === 'number') return Number.isFinite(value) ? String(value) : '';
	if (typeof value === 'string') return value.trim();
	return '';
}
