// The Hungarian tax number as it goes on an invoice: the eight-digit base number, the VAT code
// and the county code (12345676-2-42), or the base number alone. The base number's last digit
// checks the seven before it (weights 9, 7, 3, 1, 9, 7, 3), so most typos are caught here.

export const TAX_NUMBER_FORM =
	'Az adószám formája 12345676-2-42 (törzsszám, áfakód, megyekód) vagy a 8 számjegyű törzsszám.';
export const TAX_NUMBER_CHECK_DIGIT =
	'Az adószám törzsszámának 8. számjegye nem egyezik az ellenőrző számjeggyel: valószínűleg elírás.';
export const TAX_NUMBER_VAT_CODE = 'Az adószám középső számjegye (áfakód) csak 1–5 lehet.';
export const TAX_NUMBER_COUNTY = 'Az adószám utolsó két számjegye nem létező megyekód (02–20, 22–44 vagy 51).';

const WEIGHTS = [9, 7, 3, 1, 9, 7, 3];

export function baseNumberValid(base: string): boolean {
	const sum = WEIGHTS.reduce((s, w, i) => s + w * Number(base[i]), 0);
	return (10 - (sum % 10)) % 10 === Number(base[7]);
}

// The county directorates (02 to 20), Budapest's (22 to 44) and the one for major cases (51).
const countyValid = (code: number) => (code >= 2 && code <= 20) || (code >= 22 && code <= 44) || code === 51;

/** Why the number cannot go on an invoice, or null; an empty one is no number. */
export function taxNumberProblem(text: string): string | null {
	const t = text.trim();
	if (t === '') return null;
	const m = /^(\d{8})(?:-(\d)-(\d{2}))?$/.exec(t);
	if (!m) return TAX_NUMBER_FORM;
	if (!baseNumberValid(m[1])) return TAX_NUMBER_CHECK_DIGIT;
	if (m[2] === undefined) return null;
	if (m[2] < '1' || m[2] > '5') return TAX_NUMBER_VAT_CODE;
	return countyValid(Number(m[3])) ? null : TAX_NUMBER_COUNTY;
}
