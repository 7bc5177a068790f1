// The ticketing page's text rules: e-mail addresses typed on a Hungarian keyboard, the
// backend's not-found answers, and codes typed by scanners that end in a line break.

export interface SaleLine {
	name: string;
	quantity: number;
}

const listed = (lines: SaleLine[]) => lines.map((l) => `${l.name} × ${l.quantity}`).join(', ');

/** A cart whose sale stopped part-way: what the backend issued, and what it did not and why. */
export function partialSaleText(sold: SaleLine[], unsold: SaleLine[], reason: string): string {
	return (
		`Részben sikertelen értékesítés! Kiadva: ${listed(sold)}. ` +
		`Nem kiadva: ${listed(unsold)}${reason ? ` (${reason})` : ''}. ` +
		'A kosárban csak a ki nem adott jegyek maradtak.'
	);
}

/** A Hungarian keyboard layout set wrong types "&" where "@" was meant. */
export function fixEmail(text: string): string {
	return !text.includes('@') && text.includes('&') ? text.replace('&', '@') : text;
}

/** Good enough to send to: both an "@" and a ".". */
export function looksLikeEmail(text: string): boolean {
	return text.includes('@') && text.includes('.');
}

/** The backend's generic not-found wording, which says nothing to a cashier. */
export function isGenericNotFound(text: string): boolean {
	return (
		text === '' ||
		text === 'Resource was not found' ||
		text === 'not_found' ||
		text.toLowerCase().includes('resource was not found')
	);
}

/** Pairing refusals worded as "no such ticket", for a backend that does not say so by its
 *  status (404). */
export function isPairingNotFound(text: string): boolean {
	const lower = text.toLowerCase();
	return isGenericNotFound(text) || lower.includes('not found') || lower.includes('nem található');
}

export function pairingNotFoundText(code: string): string {
	return `Nem található érvényes jegy ezzel a vonalkóddal: '${code}'. Ellenőrizze a kódot vagy adja el a jegyet az Eladás fülön!`;
}

/** The refused pairing's text as the wristband tab shows it; `notFound` when the backend's
 *  status said there is no such ticket. */
export function pairingErrorText(error: string, code: string, notFound = false): string {
	if (notFound || isPairingNotFound(error)) return pairingNotFoundText(code);
	return error || 'Karszalag hozzárendelése sikertelen.';
}

/** Whether a refused pairing is about the wristband (then its field gets the focus). */
export function isWristbandError(text: string): boolean {
	return /karszalag|mifare|uid/i.test(text);
}

/** A reader's value with its carriage returns and line feeds taken out and trimmed, and
 *  whether it held a line break (the reader's Enter). */
export function scannedValue(value: string): { text: string; ended: boolean } {
	if (!/[\r\n]/.test(value)) return { text: value, ended: false };
	return { text: value.replace(/[\r\n]/g, '').trim(), ended: true };
}

const CATEGORIES: Record<string, { icon: string; label: string }> = {
	single_entry: { icon: '🎟️', label: 'Egyszeri belépő' },
	multi_entry: { icon: '🔁', label: 'Többszöri belépő' },
	timed: { icon: '⏱️', label: 'Idősávos jegy' },
	season: { icon: '⭐', label: 'Bérlet' }
};

export function categoryOf(category: string | null | undefined): { icon: string; label: string } {
	const known = category ? CATEGORIES[category] : undefined;
	return known ?? { icon: '🎫', label: category || 'Normál' };
}

export type Level = 'normal' | 'warning' | 'danger';

export function occupancyLevel(percent: number | null | undefined): Level {
	const p = typeof percent === 'number' && Number.isFinite(percent) ? percent : 0;
	return p >= 95 ? 'danger' : p >= 80 ? 'warning' : 'normal';
}

export function barWidth(percent: number | null | undefined): number {
	const p = typeof percent === 'number' && Number.isFinite(percent) ? percent : 0;
	return Math.min(100, Math.max(0, p));
}

/** Hours and minutes of a date-time in the Hungarian locale; the text itself when unreadable. */
export function timeOfDay(value: string): string {
	const d = new Date(value);
	if (Number.isNaN(d.getTime())) return value;
	return d.toLocaleTimeString('hu-HU', { hour: '2-digit', minute: '2-digit' });
}

/** "♾️ Korlátlan" for an unlimited ticket still valid, else the count with `unit`. */
export function remainingText(remaining: number, status: string, unit: string): string {
	return remaining === 0 && status === 'valid' ? '♾️ Korlátlan' : `${remaining} ${unit}`;
}
