// One press, one change: a control that makes or changes a record takes the guard before its
// first await, and a press that comes while the guard is held is not taken, so a double click
// cannot send the same change twice.
export class PressGuard {
	busy = $state(false);

	/** Runs the action unless another is running: its answer, undefined when this press was not taken. */
	async run<T>(action: () => Promise<T>): Promise<T | undefined> {
		if (this.busy) return undefined;
		this.busy = true;
		try {
			return await action();
		} finally {
			this.busy = false;
		}
	}
}

/** The same, one guard a record: a press on one row's control is not held up by another row's. */
export class KeyedPressGuard {
	#running = $state<Record<string, boolean>>({});

	/** Each record's flag, for a view that reads them by key: false once its action has ended. */
	get running(): Readonly<Record<string, boolean>> {
		return this.#running;
	}

	busy(key: string): boolean {
		return this.#running[key] === true;
	}

	async run<T>(key: string, action: () => Promise<T>): Promise<T | undefined> {
		if (this.#running[key]) return undefined;
		this.#running[key] = true;
		try {
			return await action();
		} finally {
			this.#running[key] = false;
		}
	}
}
