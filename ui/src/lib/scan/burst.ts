// A keyboard-wedge scanner types its code a few milliseconds a key and ends it with Enter; a
// person's keys come further apart. A scanner over Bluetooth or a busy USB hub delivers its keys
// unevenly, so a run is judged whole by the keys' own times: its middle gap, not its widest.

/** A run's middle gap is at most this for a scan. */
export const SCANNER_KEY_GAP_MS = 30;
/** A person's keys come this far apart or further: a gap this wide ends a run. Narrower ones
 *  (a scanner's single gaps reach 80 ms) keep it together, with room for the browser's
 *  coarsened time stamps. */
export const PERSON_KEY_GAP_MS = 90;
/** Shorter runs are a person's: a quick pair of keys and Enter is no scan. */
export const MIN_SCAN_LENGTH = 4;

function median(values: number[]): number {
	const sorted = [...values].sort((a, b) => a - b);
	const mid = sorted.length >> 1;
	return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

export class BurstClock {
	#code = '';
	#at = -Infinity;
	#gaps: number[] = [];

	/** The characters of the run under way ('' when none). */
	get code(): string {
		return this.#code;
	}

	/** Whether a key at `at` would go on the run before it. */
	running(at: number): boolean {
		return this.#code !== '' && at - this.#at < PERSON_KEY_GAP_MS;
	}

	/** A character key at `at` (ms): true when it goes on the run before it, false when it
	 *  starts one. */
	char(key: string, at: number): boolean {
		const on = this.running(at);
		if (on) {
			this.#code += key;
			this.#gaps.push(at - this.#at);
		} else {
			this.#code = key;
			this.#gaps = [];
		}
		this.#at = at;
		return on;
	}

	/** Enter at `at`: the scanned code when it closes a scan, else null; the run ends. */
	enter(at: number): string | null {
		const scan =
			this.running(at) &&
			this.#code.length >= MIN_SCAN_LENGTH &&
			median([...this.#gaps, at - this.#at]) <= SCANNER_KEY_GAP_MS;
		const code = scan ? this.#code : null;
		this.reset();
		return code;
	}

	reset(): void {
		this.#code = '';
		this.#at = -Infinity;
		this.#gaps = [];
	}
}
