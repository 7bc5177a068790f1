const huf = new Intl.NumberFormat('hu-HU', {
	style: 'currency',
	currency: 'HUF',
	minimumFractionDigits: 0,
	maximumFractionDigits: 0,
	// -0.4 rounds to zero forints, which carries no sign
	signDisplay: 'negative'
});

/** Whole forints, grouped, sign after the number ("12 345 Ft"). */
export function formatMoney(amount: number | null | undefined): string {
	const value = typeof amount === 'number' && Number.isFinite(amount) ? amount : 0;
	return huf.format(value);
}

/** Cash is paid to 5 Ft: 1 and 2 go down, 3 and 4 up, 6 and 7 down, 8 and 9 up. */
export function roundToFive(amount: number | null | undefined): number {
	if (!amount || amount <= 0) return 0;
	return Math.round(amount / 5) * 5;
}

/** What cash rounding adds to (or takes from) the whole-forint amount; -2 .. +2. */
export function cashRoundingDifference(amount: number | null | undefined): number {
	if (!amount || amount <= 0) return 0;
	return roundToFive(amount) - Math.round(amount);
}
