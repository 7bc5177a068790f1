// A page never waits for ever on the till's core or the backend: past its limit a call fails
// with a text that says who did not answer and how long the page waited, whatever still
// happens behind it.

/** Who a page waits for, as its time-out text names them: the till's own core, or the
 *  backend (also when the core only passes the backend's answer on). */
export const TILL = 'A kassza';
export const SERVER = 'A szerver';
export type Party = typeof TILL | typeof SERVER;

/** How long a page waits unless a call needs longer. */
export const WAIT_MS = 15_000;

/** What a page says of one who did not answer within `ms`, e.g. "A szerver 15 másodpercen belül
 *  nem válaszolt.": the cashier learns who to look at and how long the page waited. */
export function noAnswerText(who: Party, ms: number): string {
	const seconds = String(Math.round(ms / 100) / 10).replace('.', ',');
	return `${who} ${seconds} másodpercen belül nem válaszolt.`;
}

/** The server's text at the usual wait. */
export const TIMEOUT_TEXT = noAnswerText(SERVER, WAIT_MS);

/**
 * `work` given `ms` to settle, else the call fails with `who`'s text. Work that takes the
 * signal (a request) is broken off then; a promise (a command of the core) runs on unheard.
 */
export function withTimeLimit<T>(
	work: Promise<T> | ((stop: AbortSignal) => Promise<T>),
	who: Party,
	ms: number = WAIT_MS
): Promise<T> {
	const stop = new AbortController();
	const running = typeof work === 'function' ? work(stop.signal) : work;
	let timer: ReturnType<typeof setTimeout> | undefined;
	const limit = new Promise<never>((_, reject) => {
		timer = setTimeout(() => {
			// The text first: the work's own failure on the abort must not win the race.
			reject(new Error(noAnswerText(who, ms)));
			stop.abort();
		}, ms);
	});
	return Promise.race([running, limit]).finally(() => clearTimeout(timer));
}
