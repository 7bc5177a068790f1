// Basket line names: product names from machine translation carry packaging remarks and
// leftover language tags; the variant is appended only when it says something new.

const END_TAG = '(?:en|pl)';
const MAGSAFE_END = '(?:-el| technológiával)?';

const CLEANUPS: [RegExp, string][] = [
	[new RegExp(`\\s*\\((?:buborékfólia|dobozos|bliszteres|bliszter|blister)[^)]*\\)\\s*${END_TAG}?`, 'giu'), ''],
	[
		new RegExp(`(tok|kábel|készülék|telefon|számára|csomag|darab|üveg|fólia|töltő|adapter)${END_TAG}$`, 'iu'),
		'$1'
	],
	[new RegExp(`hoz${END_TAG}$`, 'iu'), 'hoz'],
	[new RegExp(`hez${END_TAG}$`, 'iu'), 'hez'],
	[new RegExp(`höz-?${END_TAG}$`, 'iu'), 'höz'],
	[new RegExp(`-el${END_TAG}$`, 'iu'), '-el'],
	// A tag standing alone is cut; one glued to an ordinary word is part of it ("Screen").
	[new RegExp(`\\s+${END_TAG}$`, 'iu'), ''],
	[new RegExp(`,\\s*amely\\s+kompatibilis\\s+a\\s+MagSafe${MAGSAFE_END}`, 'giu'), ' MagSafe'],
	[new RegExp(`amely\\s+kompatibilis\\s+a\\s+MagSafe${MAGSAFE_END}`, 'giu'), 'MagSafe'],
	[/MagSafe-kompatibilis\s+tok/giu, 'MagSafe tok'],
	[new RegExp(`kompatibilis\\s+a\\s+MagSafe${MAGSAFE_END}`, 'giu'), 'MagSafe'],
	[/\s+(?:telefonhoz|készülékhez|számára)(?:-[a-z]+)?$/iu, ''],
	[/[\s\-_.]+$/u, '']
];

export function cleanProductName(name: string | null | undefined): string {
	if (!name) return '';
	let text = name.trim();
	for (const [pattern, replacement] of CLEANUPS) text = text.replace(pattern, replacement);
	return text.trim();
}

const DEFAULT_VARIANT_NAMES = new Set([
	'alapértelmezett',
	'default',
	'alapértelmezett variáció',
	'standard',
	'alap',
	'normál'
]);

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

export function formatCartItemName(productName: string, variantName?: string | null): string {
	const clean = cleanProductName(productName);
	const variant = variantName?.trim() ?? '';
	if (
		!variant ||
		DEFAULT_VARIANT_NAMES.has(variant.toLowerCase()) ||
		variant.toLowerCase() === clean.toLowerCase()
	) {
		return clean || variant;
	}
	const whole = new RegExp(`(?<![\\p{L}\\p{N}])${escapeRegExp(variant)}(?![\\p{L}\\p{N}])`, 'iu');
	if (whole.test(clean)) return clean;
	// A colour named after its product ("Tok iPhone 15 – Kék") says the product already.
	const lead = clean && new RegExp(`^${escapeRegExp(clean)}(?![\\p{L}\\p{N}])`, 'iu');
	if (lead && lead.test(variant)) return variant;
	return clean ? `${clean} - ${variant}` : variant;
}
