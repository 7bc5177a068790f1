// Scans on their way to where they count (the basket, the audit): each goes in after the ones
// before it, and none while a dialog is shown, so that a colour chosen for one scan comes before
// the scans made while the chooser was open, and a scan made while any dialog is up waits for it
// instead of being lost or answering it.

/** Marks a dialog that holds no scan: the phone-scanner pairing, where scans are watched as
 *  they go in. */
export const SCANS_THROUGH = 'data-scans-through';
const HOLDING = `[role="dialog"]:not([${SCANS_THROUGH}]), [role="alertdialog"]:not([${SCANS_THROUGH}])`;

/** Any dialog on the page that holds scans: the page's own, the layout's alert, an open
 *  customer picker or notification panel. */
export function dialogShown(root: ParentNode = document): boolean {
	return root.querySelector(HOLDING) !== null;
}

/** Resolves once no dialog holds scans. */
export function untilNoDialog(): Promise<void> {
	if (!dialogShown()) return Promise.resolve();
	return new Promise((resolve) => {
		const watch = new MutationObserver(() => {
			if (dialogShown()) return;
			watch.disconnect();
			resolve();
		});
		watch.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['role'] });
	});
}

export interface ScanQueueOptions {
	/** Resolves when the basket may take the next scan. */
	clear?: () => Promise<void> | void;
	/** How many scans wait for their turn (the one being applied not counted). */
	onWaiting?: (count: number) => void;
}

export class ScanQueue {
	#tail: Promise<void> = Promise.resolve();
	#waiting = 0;
	#clear: () => Promise<void> | void;
	#onWaiting: (count: number) => void;

	constructor(options: ScanQueueOptions = {}) {
		this.#clear = options.clear ?? untilNoDialog;
		this.#onWaiting = options.onWaiting ?? (() => {});
	}

	get waiting(): number {
		return this.#waiting;
	}

	/**
	 * Queues one scan. What it has to look up (`prepared`) is asked at once, beside the scans
	 * before it; `apply` runs once they are all in and, when `gated`, no dialog is shown. A
	 * scan whose apply opens a dialog holds the ones after it until its promise settles.
	 */
	push<T>(prepared: Promise<T>, apply: (value: T) => void | Promise<void>, gated = true): Promise<void> {
		const previous = this.#tail;
		this.#count(1);
		let counted = true;
		const start = () => {
			if (counted) this.#count(-1);
			counted = false;
		};
		const done = (async () => {
			try {
				const value = await prepared;
				await previous;
				if (gated) await this.#clear();
				start();
				await apply(value);
			} finally {
				start();
			}
		})();
		this.#tail = done.catch(() => {});
		return done;
	}

	#count(change: number): void {
		this.#waiting += change;
		this.#onWaiting(this.#waiting);
	}
}
