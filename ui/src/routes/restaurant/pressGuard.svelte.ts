// One press, one change: a control that makes or changes a record takes the guard before its
// first await, and a press that comes while the guard is held is not taken, so a double click
// cannot send the same change twice.
export class PressGuard {
	busy = $state(false);

	/** Runs the action unless another is running; false when this press was not taken. */
	async run(action: () => Promise<unknown>): Promise<boolean> {
		if (this.busy) return false;
		this.busy = true;
		try {
			await action();
			return true;
		} finally {
			this.busy = false;
		}
	}
}
