// The repairs and warranty pages wait for the backend at most this long, then show why.
export const BACKEND_CALL_TIMEOUT_MS = 15_000;

export const TIMEOUT_TEXT = 'A szerver 15 másodpercen belül nem válaszolt.';

/** Rejects with TIMEOUT_TEXT when `call` has not settled in time; the call itself runs on. */
export function withTimeout<T>(call: Promise<T>, ms = BACKEND_CALL_TIMEOUT_MS): Promise<T> {
	return new Promise<T>((resolve, reject) => {
		const timer = setTimeout(() => reject(new Error(TIMEOUT_TEXT)), ms);
		call.then(
			(value) => {
				clearTimeout(timer);
				resolve(value);
			},
			(err) => {
				clearTimeout(timer);
				reject(err);
			}
		);
	});
}
