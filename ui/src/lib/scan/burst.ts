// A keyboard-wedge scanner types its code a few milliseconds a key and ends it with Enter; a
// person's keys come further apart. The clock tells the two apart by the keys' own times.

/** Keys of one scan come at most this far apart; a person's come further apart. */
export const SCANNER_KEY_GAP_MS = 30;
/** Shorter runs are a person's: a quick pair of keys and Enter is no scan. */
export const MIN_SCAN_LENGTH = 4;

export class BurstClock {
	#code = '';
	#at = -Infinity;

	/** The characters of the burst under way ('' when none). */
	get code(): string {
		return this.#code;
	}

	/** Whether a key at `at` would go on the burst before it. */
	running(at: number): boolean {
		return this.#code !== '' && at - this.#at <= SCANNER_KEY_GAP_MS;
	}

	/** A character key at `at` (ms): true when it goes on the burst before it, false when it
	 *  starts one. */
	char(key: string, at: number): boolean {
		const on = this.running(at);
		this.#code = on ? this.#code + key : key;
		this.#at = at;
		return on;
	}

	/** Enter at `at`: the scanned code when it closes a burst, else null; the burst ends. */
	enter(at: number): string | null {
		const code = this.running(at) && this.#code.length >= MIN_SCAN_LENGTH ? this.#code : null;
		this.reset();
		return code;
	}

	reset(): void {
		this.#code = '';
		this.#at = -Infinity;
	}
}
