// Code 128 drawn as SVG: shelf and product labels carry the SKU in it, so any shop scanner
// reads it without setup. Digit runs go in code set C (two digits a symbol), the rest in set B,
// switching where that gives the fewest symbols: fewer symbols are wider bars on the label.

/** Bar and space widths of each symbol value, bar first; the stop carries its final bar. */
export const PATTERNS = [
	'212222', '222122', '222221', '121223', '121322', '131222', '122213', '122312', '132212', '221213',
	'221312', '231212', '112232', '122132', '122231', '113222', '123122', '123221', '223211', '221132',
	'221231', '213212', '223112', '312131', '311222', '321122', '321221', '312212', '322112', '322211',
	'212123', '212321', '232121', '111323', '131123', '131321', '112313', '132113', '132311', '211313',
	'231113', '231311', '112133', '112331', '132131', '113123', '113321', '133121', '313121', '211331',
	'231131', '213113', '213311', '213131', '311123', '311321', '331121', '312113', '312311', '332111',
	'314111', '221411', '431111', '111224', '111422', '121124', '121421', '141122', '141221', '112214',
	'112412', '122114', '122411', '142112', '142211', '241211', '221114', '413111', '241112', '134111',
	'111242', '121142', '121241', '114212', '124112', '124211', '411212', '421112', '421211', '212141',
	'214121', '412121', '111143', '111341', '131141', '114113', '114311', '411113', '411311', '113141',
	'114131', '311141', '411131', '211412', '211214', '211232', '2331112'
];

export const START_B = 104;
export const START_C = 105;
export const STOP = 106;
/** Switch to set C (from B) and to set B (from C). */
export const CODE_C = 99;
export const CODE_B = 100;

export interface Code128Options {
	barHeight?: number;
	moduleWidth?: number;
	showText?: boolean;
	fontSize?: number;
	quietZone?: number;
	color?: string;
	/** A length unit such as "mm": the drawing is then exactly that size, its numbers in the
	 *  unit, rather than scaled to its box. */
	unit?: string;
}

/** The text the drawing encodes: trimmed, "SAMPLE" for nothing. */
export function barcodeText(text: string | null | undefined): string {
	const t = (text ?? '').trim();
	return t === '' ? 'SAMPLE' : t;
}

const drawable = (code: number) => code >= 32 && code <= 126;

/** How a character the bars cannot carry is named to the cashier: itself when it shows,
 *  else its code point, since a tab or a no-break space would look like nothing or a space. */
function charName(ch: string): string {
	const code = ch.codePointAt(0) ?? 0;
	return /^[\p{L}\p{N}\p{P}\p{S}]$/u.test(ch) ? ch : `U+${code.toString(16).toUpperCase().padStart(4, '0')}`;
}

/** The characters of the encoded text that code set B has no value for, each once. */
export function undrawableChars(text: string | null | undefined): string[] {
	return [...new Set([...barcodeText(text)].filter((ch) => !drawable(ch.codePointAt(0) ?? 0)))];
}

/** Why the text gets no barcode, or null when it can be drawn. Any other character in the
 *  bars would scan as another code, which could sell or count the wrong product. */
export function barcodeRefusal(text: string | null | undefined): string | null {
	const bad = undrawableChars(text);
	if (bad.length === 0) return null;
	return `A „${barcodeText(text)}” kód nem rajzolható vonalkódként (nem kódolható karakter: ${bad.map(charName).join(', ')}).`;
}

const isDigit = (ch: string | undefined) => ch !== undefined && ch >= '0' && ch <= '9';

/** The data values of `chars` in the fewest symbols, with the set to start in: for each
 *  position and set, the cheapest way on (a character in B, a digit pair in C, or a switch). */
function shortestValues(chars: string[]): { start: number; data: number[] } {
	const n = chars.length;
	const inf = Number.MAX_SAFE_INTEGER;
	// cost[set][i]: symbols for chars[i..] when set (0 = B, 1 = C) is current.
	const cost = [new Array<number>(n + 1).fill(0), new Array<number>(n + 1).fill(0)];
	const stay = (set: number, i: number) =>
		set === 0 ? 1 + cost[0][i + 1] : isDigit(chars[i]) && isDigit(chars[i + 1]) ? 1 + cost[1][i + 2] : inf;
	for (let i = n - 1; i >= 0; i--) {
		const b = stay(0, i);
		const c = stay(1, i);
		cost[0][i] = Math.min(b, c === inf ? inf : 1 + c);
		cost[1][i] = Math.min(c, 1 + b);
	}
	let set = cost[1][0] < cost[0][0] ? 1 : 0;
	const start = set === 1 ? START_C : START_B;
	const data: number[] = [];
	for (let i = 0; i < n; ) {
		if (stay(set, i) > cost[set][i]) {
			set = 1 - set;
			data.push(set === 1 ? CODE_C : CODE_B);
		}
		if (set === 0) {
			data.push((chars[i].codePointAt(0) ?? 0) - 32);
			i += 1;
		} else {
			data.push(Number(chars[i] + chars[i + 1]));
			i += 2;
		}
	}
	return { start, data };
}

/** Start, the data values, check, stop; throws for a text that has no drawing. */
export function code128Values(text: string): number[] {
	const refusal = barcodeRefusal(text);
	if (refusal) throw new RangeError(refusal);
	const { start, data } = shortestValues([...barcodeText(text)]);
	const check = data.reduce((sum, v, i) => sum + v * (i + 1), start) % 103;
	return [start, ...data, check, STOP];
}

/** Modules of the symbol, true for a bar. */
export function code128Modules(values: number[]): boolean[] {
	const modules: boolean[] = [];
	for (const v of values) {
		[...PATTERNS[v]].forEach((w, i) => {
			for (let k = 0; k < Number(w); k++) modules.push(i % 2 === 0);
		});
	}
	return modules;
}

function escapeSvgText(text: string): string {
	return text
		.replace(/&/g, '&amp;')
		.replace(/</g, '&lt;')
		.replace(/>/g, '&gt;')
		.replace(/"/g, '&quot;')
		.replace(/'/g, '&apos;');
}

const num = (n: number) => String(Math.round(n * 1000) / 1000);

// A monospace glyph is 0.6 em wide; a little more allows for a face that is not quite.
export const GLYPH_EM = 0.62;

/** The text line's size and spacing. In a drawing of a fixed size a line wider than the drawing
 *  would be cut at both ends: it loses its spacing, then shrinks and is held to the width. */
function textFit(text: string, width: number, fontSize: number, fixed: boolean): string {
	const n = [...text].length;
	const natural = `font-size="${num(fontSize)}" letter-spacing="1"`;
	if (!fixed || n * (GLYPH_EM * fontSize + 1) <= width) return natural;
	const room = width * 0.96;
	const size = Math.min(fontSize, room / (n * GLYPH_EM));
	return `font-size="${num(size)}" letter-spacing="0" textLength="${num(Math.min(room, n * GLYPH_EM * size))}" lengthAdjust="spacingAndGlyphs"`;
}

/** The drawing, or null when the text cannot be drawn (see `barcodeRefusal`). */
export function code128Svg(text: string | null | undefined, options: Code128Options = {}): string | null {
	if (barcodeRefusal(text)) return null;
	const shown = barcodeText(text);
	const barHeight = options.barHeight ?? 48;
	const moduleWidth = options.moduleWidth ?? 2;
	const showText = options.showText ?? true;
	const fontSize = options.fontSize ?? 11;
	const quiet = options.quietZone ?? 10 * moduleWidth;
	const color = options.color ?? '#000000';

	const modules = code128Modules(code128Values(shown));
	const width = modules.length * moduleWidth + 2 * quiet;
	// A drawing of a fixed size leaves its text line the room the line takes, and no more.
	const height = barHeight + (showText ? (options.unit ? fontSize * 1.5 : fontSize + 4) : 0);

	const rects: string[] = [];
	for (let i = 0; i < modules.length; ) {
		if (!modules[i]) {
			i++;
			continue;
		}
		let end = i;
		while (end < modules.length && modules[end]) end++;
		rects.push(
			`<rect x="${num(quiet + i * moduleWidth)}" y="0" width="${num((end - i) * moduleWidth)}" height="${num(barHeight)}"/>`
		);
		i = end;
	}
	const label = showText
		? `<text x="${num(width / 2)}" y="${num(barHeight + fontSize)}" text-anchor="middle" font-family="monospace, Courier, sans-serif" ${textFit(shown, width, fontSize, options.unit !== undefined)} font-weight="600" fill="${color}">${escapeSvgText(shown)}</text>`
		: '';
	const size = options.unit
		? `width="${num(width)}${options.unit}" height="${num(height)}${options.unit}" style="display:block"`
		: 'width="100%" height="100%" style="display:block;max-width:100%"';
	return (
		`<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${num(width)} ${num(height)}" ${size} preserveAspectRatio="xMidYMid meet">` +
		`<g fill="${color}">${rects.join('')}</g>${label}</svg>`
	);
}
