// Printable documents are built from text templates. Every inserted value is escaped unless it
// is markup this module built itself, so data can never carry markup into a document.

export class SafeHtml {
	constructor(readonly text: string) {}
	toString(): string {
		return this.text;
	}
}

const ESCAPES: Record<string, string> = {
	'&': '&amp;',
	'<': '&lt;',
	'>': '&gt;',
	'"': '&quot;',
	"'": '&#039;'
};

/** A missing value becomes empty text. */
export function escapeHtml(value: unknown): string {
	if (value === null || value === undefined) return '';
	return String(value).replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

function insert(value: unknown): string {
	if (value instanceof SafeHtml) return value.text;
	if (Array.isArray(value)) return value.map(insert).join('');
	if (value === false) return '';
	return escapeHtml(value);
}

/** Template tag: interpolations are escaped; SafeHtml and arrays of it go in as they are. */
export function html(strings: TemplateStringsArray, ...values: unknown[]): SafeHtml {
	let out = strings[0];
	for (let i = 0; i < values.length; i++) out += insert(values[i]) + strings[i + 1];
	return new SafeHtml(out);
}

/** Fixed markup written by this program (style sheets, scripts). Never pass data here. */
export const trusted = (text: string): SafeHtml => new SafeHtml(text);

type Part = SafeHtml | string | null | undefined | false;

const given = (p: Part): p is SafeHtml | string =>
	p instanceof SafeHtml ? p.text !== '' : typeof p === 'string' && p.trim() !== '';

/** The parts that hold something, joined by the separator: an empty one leaves no bare
 *  separator behind. Pass a labelled part ("Tel: …") only when its value is given. */
export function joinGiven(parts: Part[], separator = ' • '): (SafeHtml | string)[] {
	return parts.filter(given).flatMap((p, i) => (i === 0 ? [p] : [separator, p]));
}

/** A label and its value ("Tel: 123"), or nothing when the value is blank. */
export const labelled = (label: string, value: string | null | undefined): string | false =>
	typeof value === 'string' && value.trim() !== '' && `${label}${value}`;
