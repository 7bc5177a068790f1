// Holds a count's save back until the counting pauses: at most one save per item for every
// pause, and the last value entered is the one saved.
export class DelayedSaves {
	#pending = new Map<number, ReturnType<typeof setTimeout>>();

	constructor(private delayMs: number) {}

	cancel(id: number): void {
		clearTimeout(this.#pending.get(id));
		this.#pending.delete(id);
	}

	cancelAll(): void {
		for (const timer of this.#pending.values()) clearTimeout(timer);
		this.#pending.clear();
	}

	/** Runs `save` once the delay passes with no other save asked for the same id. */
	later(id: number, save: () => void): void {
		this.cancel(id);
		this.#pending.set(
			id,
			setTimeout(() => {
				this.#pending.delete(id);
				save();
			}, this.delayMs)
		);
	}
}
