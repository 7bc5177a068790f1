// A keyboard-wedge scanner types into whatever field has the focus. In a dialog's field (a
// price, a customer's name) its code does not belong: a burst of keys closer together than a
// person types, closed by Enter, is taken back out of the field and handed on as a scan.

/** Keys of one scan come at most this far apart; a person's come further apart. */
export const SCANNER_KEY_GAP_MS = 30;
/** Shorter runs are left to the field: a person's quick pair of keys is no scan. */
export const MIN_SCAN_LENGTH = 4;

type Field = HTMLInputElement | HTMLTextAreaElement;

interface Burst {
	field: Field;
	/** The field as it was before the burst's first key. */
	value: string;
	start: number | null;
	end: number | null;
	code: string;
	at: number;
}

function selection(field: Field): [number | null, number | null] {
	try {
		return [field.selectionStart, field.selectionEnd];
	} catch {
		return [null, null]; // a number field has no selection
	}
}

export class FieldBurst {
	#burst: Burst | null = null;

	/**
	 * A keydown in `field` at `now` (ms). Answers the scanned code when the key is the Enter
	 * that closes a scanner's burst: the field then holds again what it held before the burst,
	 * and the caller keeps the Enter from the dialog.
	 */
	key(field: Field, key: string, now: number): string | null {
		const burst = this.#burst;
		const running = burst != null && burst.field === field && now - burst.at <= SCANNER_KEY_GAP_MS;
		if (key === 'Enter') {
			this.#burst = null;
			if (!running || burst.code.length < MIN_SCAN_LENGTH) return null;
			restore(burst);
			return burst.code;
		}
		if (key.length !== 1) {
			this.#burst = null;
		} else if (running) {
			burst.code += key;
			burst.at = now;
		} else {
			const [start, end] = selection(field);
			this.#burst = { field, value: field.value, start, end, code: key, at: now };
		}
		return null;
	}
}

function restore(burst: Burst): void {
	const { field } = burst;
	field.value = burst.value;
	if (burst.start != null && burst.end != null) {
		try {
			field.setSelectionRange(burst.start, burst.end);
		} catch {
			// no selection to put back
		}
	}
	// The dialog's own state follows the field.
	field.dispatchEvent(new Event('input', { bubbles: true }));
}
