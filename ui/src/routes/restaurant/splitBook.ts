// The even splits under way, kept in the till's settings so that a reload or a restart of the
// till finds each open order's shares as the waiter left them. One setting holds them all, by
// order id, and only for orders still open.
import { getSetting, saveSetting } from '$lib/posApi';
import { TILL, withTimeLimit } from '$lib/timeLimit';

export const SPLITS_SETTING = 'restaurant_splits';

/** An even split: the shares the order is split into, and the shares paid as this till saw
 *  them (standing in where the backend lists no payments of the order). */
export interface SplitMemory {
	guests: number;
	paid: number;
}

/** What the payment dialog keeps its splits in. */
export interface SplitStore {
	get(order: string): SplitMemory | undefined;
	set(order: string, split: SplitMemory): void;
	delete(order: string): void;
}

const isCount = (v: unknown, least: number) => typeof v === 'number' && Number.isInteger(v) && v >= least;

/** The stored splits; a text that is not one (none yet, or damaged) holds none. */
export function readSplits(text: string | null | undefined): Map<string, SplitMemory> {
	const out = new Map<string, SplitMemory>();
	let parsed: unknown;
	try {
		parsed = JSON.parse(text ?? '');
	} catch {
		return out;
	}
	if (parsed == null || typeof parsed !== 'object' || Array.isArray(parsed)) return out;
	for (const [order, v] of Object.entries(parsed as Record<string, unknown>)) {
		const s = v as Partial<SplitMemory> | null;
		if (s && isCount(s.guests, 1) && isCount(s.paid, 0)) out.set(order, { guests: s.guests!, paid: s.paid! });
	}
	return out;
}

export const writeSplits = (splits: Map<string, SplitMemory>) => JSON.stringify(Object.fromEntries(splits));

/** The page's splits: read from the till, each change written back at once. Reads and writes
 *  go one after another, each on what the till holds then, so a second window's splits stay
 *  (but for two changes made in the same instant). */
export class SplitBook implements SplitStore {
	#held = new Map<string, SplitMemory>();
	/** Changes made here that have not reached the till yet (null: the split was dropped). */
	#pending = new Map<string, SplitMemory | null>();
	#turn: Promise<void> = Promise.resolve();
	readonly #failed: (err: unknown) => void;

	/** `failed`: told of a change the till did not keep. */
	constructor(failed: (err: unknown) => void) {
		this.#failed = failed;
	}

	get(order: string): SplitMemory | undefined {
		return this.#held.get(order);
	}

	set(order: string, split: SplitMemory): void {
		this.#held.set(order, { ...split });
		this.#change(order, { ...split });
	}

	delete(order: string): void {
		this.#held.delete(order);
		this.#change(order, null);
	}

	/** Reads the till's splits again, and drops those of orders no longer open. */
	refresh(open: ReadonlySet<string>): Promise<void> {
		return this.#queue(async () => {
			let stored: Map<string, SplitMemory>;
			try {
				stored = readSplits(await withTimeLimit(getSetting(SPLITS_SETTING), TILL));
			} catch (err) {
				// The splits held stay; the next load asks again.
				console.warn('Restaurant splits could not be read:', err);
				return;
			}
			const kept = new Map([...stored].filter(([order]) => open.has(order)));
			this.#held = new Map(kept);
			for (const [order, split] of this.#pending) {
				if (split) this.#held.set(order, split);
				else this.#held.delete(order);
			}
			if (kept.size === stored.size) return;
			// Housekeeping: a split left behind changes no payment, so a till that cannot write
			// now is not told so at every load.
			await this.#save(kept).catch((err) => console.warn('Restaurant splits could not be tidied:', err));
		});
	}

	/** Every change and read so far has reached the till. */
	settled(): Promise<void> {
		return this.#turn;
	}

	#change(order: string, split: SplitMemory | null): void {
		this.#pending.set(order, split);
		void this.#queue(async () => {
			try {
				const stored = readSplits(await withTimeLimit(getSetting(SPLITS_SETTING), TILL));
				if (split) stored.set(order, split);
				else stored.delete(order);
				await this.#save(stored);
			} finally {
				if (this.#pending.get(order) === split) this.#pending.delete(order);
			}
		});
	}

	async #save(splits: Map<string, SplitMemory>): Promise<void> {
		await withTimeLimit(saveSetting(SPLITS_SETTING, writeSplits(splits)), TILL);
	}

	#queue(step: () => Promise<void>): Promise<void> {
		this.#turn = this.#turn.then(step).catch((err) => this.#failed(err));
		return this.#turn;
	}
}
