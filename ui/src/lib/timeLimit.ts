// A page never waits for ever on the core or the backend: past its limit a call fails with a
// text the page can show, whatever still happens behind it.

export function withTimeLimit<T>(work: Promise<T>, ms: number, text: string): Promise<T> {
	let timer: ReturnType<typeof setTimeout> | undefined;
	const limit = new Promise<never>((_, reject) => {
		timer = setTimeout(() => reject(new Error(text)), ms);
	});
	return Promise.race([work, limit]).finally(() => clearTimeout(timer));
}
