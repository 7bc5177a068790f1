const huf = new Intl.NumberFormat('hu-HU', {
	style: 'currency',
	currency: 'HUF',
	minimumFractionDigits: 0,
	maximumFractionDigits: 0,
	// -0.4 rounds to zero forints, which carries no sign
	signDisplay: 'negative'
});

// Notes and coins are named as printed on them, grouped from four digits on ("1 000 Ft").
const hufFace = new Intl.NumberFormat('hu-HU', {
	style: 'currency',
	currency: 'HUF',
	maximumFractionDigits: 0,
	useGrouping: 'always'
});

/** The most any amount of the till may be (the core refuses a sale above it). */
export const MAX_AMOUNT = 10_000_000_000;

/** Whole forints, halves up: every amount the till charges, stores and pays back. */
export function wholeForints(amount: number): number {
	// Math.round(-0.4) is -0, which would print with a sign.
	return Math.round(amount) || 0;
}

// Nothing to show counts as 0 Ft.
const wholeOrZero = (amount: number | null | undefined): number =>
	typeof amount === 'number' && Number.isFinite(amount) ? wholeForints(amount) : 0;

/** Whole forints, grouped, sign after the number ("12 345 Ft"). */
export function formatMoney(amount: number | null | undefined): string {
	return huf.format(wholeOrZero(amount));
}

// The short labels below are written with plain spaces, as the buttons and count rows that
// show them always were; ICU's no-break spaces would change their text.
const plainSpaces = (text: string): string => text.replace(/\u00a0/g, ' ');

/** A banknote's or coin's face value ("1 000 Ft", "500 Ft"). */
export function formatDenomination(value: number): string {
	return plainSpaces(hufFace.format(value));
}

/** An amount with its sign either way ("+2 Ft", "-2 Ft"); zero is "0 Ft", with none. */
export function signedMoney(amount: number | null | undefined): string {
	const whole = wholeOrZero(amount);
	return whole > 0 ? `+${formatMoney(whole)}` : formatMoney(whole);
}

/** The cash rounding badge ("+2 Ft", "-2 Ft", "0 Ft"). */
export function formatRounding(diff: number): string {
	return plainSpaces(signedMoney(diff));
}

/** An amount shown as taken off ("-2 000 Ft"); nothing taken off is "0 Ft", never "-0 Ft". */
export function minusMoney(amount: number | null | undefined): string {
	// Rounded before the sign turns, so halves go up as they do everywhere else.
	return signedMoney(-wholeOrZero(amount));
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

const numberFormats = new Map<string, Intl.NumberFormat>();

function numberFormat(min: number, max: number): Intl.NumberFormat {
	const key = `${min}-${max}`;
	let f = numberFormats.get(key);
	if (!f) {
		f = new Intl.NumberFormat('hu-HU', { minimumFractionDigits: min, maximumFractionDigits: max, signDisplay: 'negative' });
		numberFormats.set(key, f);
	}
	return f;
}

/** A number as the pages show it: decimal comma, grouped like money ("12 345,5"); `decimals`
 *  fixes the decimals shown, else up to two are shown as needed. Nothing to show is "–". */
export function formatNumber(value: number | null | undefined, decimals?: number): string {
	if (typeof value !== 'number' || !Number.isFinite(value)) return '–';
	return (decimals === undefined ? numberFormat(0, 2) : numberFormat(decimals, decimals)).format(value);
}

/** A value given in percent ("12,5%"), with `formatNumber`'s decimals. */
export function formatPercent(value: number | null | undefined, decimals?: number): string {
	const text = formatNumber(value, decimals);
	return text === '–' ? text : `${text}%`;
}
