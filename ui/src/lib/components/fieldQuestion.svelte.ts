// The open question of a page's FieldDialog and the promise waiting on its answer: the flow
// that asks awaits the cashier's text, or null when the dialog is put aside.
export class FieldQuestion<Q> {
	/** Open while the dialog asks; null otherwise. The page may replace it (to show a reason). */
	current = $state<Q | null>(null);
	#answer: ((value: string | null) => void) | null = null;

	/** An earlier question still open (another record's flow) counts as cancelled. */
	ask(question: Q): Promise<string | null> {
		this.cancel();
		return new Promise((resolve) => {
			this.#answer = resolve;
			this.current = question;
		});
	}

	#settle(value: string | null): void {
		const answer = this.#answer;
		this.#answer = null;
		this.current = null;
		answer?.(value);
	}

	answer(value: string): void {
		this.#settle(value);
	}

	cancel(): void {
		if (this.#answer) this.#settle(null);
	}
}
