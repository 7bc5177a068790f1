/** The core rejects with a plain text; anything else thrown is turned into one. */
export const errorText = (err: unknown): string =>
	typeof err === 'string' ? err : err instanceof Error ? err.message : String(err);
