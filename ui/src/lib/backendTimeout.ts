// The pages wait for the backend, or the till's core, at most this long, then say who did not
// answer and how long they waited.
import { noAnswerText, withTimeLimit } from './timeLimit';

export const BACKEND_CALL_TIMEOUT_MS = 15_000;

/** Who a page waited for, as its time-out text names them. */
export const SERVER = 'A szerver';
export const TILL = 'A kassza';

export const TIMEOUT_TEXT = noAnswerText(SERVER, BACKEND_CALL_TIMEOUT_MS);

/** Rejects with the server's time-out text when `call` has not settled in time; the call itself runs on. */
export const withTimeout = <T>(call: Promise<T>, ms = BACKEND_CALL_TIMEOUT_MS): Promise<T> =>
	withTimeLimit(call, ms, noAnswerText(SERVER, ms));

/** The same for a command of the till's own core, which names the till. */
export const withTillTimeout = <T>(call: Promise<T>, ms = BACKEND_CALL_TIMEOUT_MS): Promise<T> =>
	withTimeLimit(call, ms, noAnswerText(TILL, ms));
