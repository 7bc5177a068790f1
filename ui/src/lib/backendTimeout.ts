// The pages wait for the backend at most this long, then show why.
import { withTimeLimit } from './timeLimit';

export const BACKEND_CALL_TIMEOUT_MS = 15_000;

export const TIMEOUT_TEXT = 'A szerver 15 másodpercen belül nem válaszolt.';

/** Rejects with TIMEOUT_TEXT when `call` has not settled in time; the call itself runs on. */
export const withTimeout = <T>(call: Promise<T>, ms = BACKEND_CALL_TIMEOUT_MS): Promise<T> =>
	withTimeLimit(call, ms, TIMEOUT_TEXT);
