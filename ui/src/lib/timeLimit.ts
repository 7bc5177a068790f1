// A page never waits for ever on the core or the backend: past its limit a call fails with a
// text the page can show, whatever still happens behind it.

export function withTimeLimit<T>(work: Promise<T>, ms: number, text: string): Promise<T> {
	let timer: ReturnType<typeof setTimeout> | undefined;
	const limit = new Promise<never>((_, reject) => {
		timer = setTimeout(() => reject(new Error(text)), ms);
	});
	return Promise.race([work, limit]).finally(() => clearTimeout(timer));
}

/** What a page says of one who did not answer within `ms`, e.g. "A szerver 15 másodpercen belül
 *  nem válaszolt.": the cashier learns who to look at and how long the page waited. */
export function noAnswerText(who: string, ms: number): string {
	const seconds = String(Math.round(ms / 100) / 10).replace('.', ',');
	return `${who} ${seconds} másodpercen belül nem válaszolt.`;
}
