import { expect, vi } from 'vitest';

/** The answer of a held connection: none, until the request's signal aborts it. */
export function untilAborted(init: RequestInit): Promise<Response> {
	return new Promise<Response>((_, reject) =>
		init.signal!.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))
	);
}

/** A fetch like a held connection: nothing comes back until the request's signal aborts it. */
export function holdingFetch() {
	return vi.fn((_url: string, init: RequestInit) => untilAborted(init));
}

/** Under fake timers: `pending` is still open a millisecond before `ms`, and fails with
 *  `text` at `ms`. */
export async function expectGivesUpAt(pending: Promise<unknown>, ms: number, text: string) {
	const settled = vi.fn();
	pending.catch(settled);
	await vi.advanceTimersByTimeAsync(ms - 1);
	expect(settled).not.toHaveBeenCalled();
	await vi.advanceTimersByTimeAsync(1);
	await expect(pending).rejects.toThrow(text);
}
