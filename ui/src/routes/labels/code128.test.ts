import { describe, expect, it } from 'vitest';
import JsBarcode from 'jsbarcode';
import { barcodeRefusal, CODE_B, CODE_C, code128Modules, code128Svg, code128Values, PATTERNS, START_B, START_C, STOP } from './code128';

const bits = (text: string) =>
	code128Modules(code128Values(text))
		.map((bar) => (bar ? '1' : '0'))
		.join('');

/** Another encoder's modules for the same text, as a scanner would read them. */
function reference(text: string, format = 'CODE128B'): string {
	const out: { encodings?: { data: string }[] } = {};
	JsBarcode(out, text, { format });
	return out.encodings!.map((e) => e.data).join('');
}

describe('code128Values', () => {
	it.each([
		['abc', [104, 65, 66, 67, 90, 106]],
		['', [104, 51, 33, 45, 48, 44, 37, 63, 106]], // SAMPLE
		['   ', [104, 51, 33, 45, 48, 44, 37, 63, 106]],
		[' A1 ', [104, 33, 17, (104 + 33 + 17 * 2) % 103, 106]],
		// Digits two a symbol in set C: from the start, in the middle, at the end, odd runs.
		['0123456789', [105, 1, 23, 45, 67, 89, 73, 106]],
		['12', [105, 12, (105 + 12) % 103, 106]],
		['1234A', [105, 12, 34, 100, 33, 102, 106]],
		['5999123456789', [104, 21, 99, 99, 91, 23, 45, 67, 89, 78, 106]],
		['X12345678Y', [104, 56, 99, 12, 34, 56, 78, 100, 57, 65, 106]],
		['AB12345', [104, 33, 34, 17, 99, 23, 45, 7, 106]],
		// Four digits between letters cost as much in C as in B, and three never pay: B stays.
		['AB1234CD', [104, 33, 34, 17, 18, 19, 20, 35, 36, 46, 106]],
		['TOK-KEK-001', [104, 52, 47, 43, 13, 43, 37, 43, 13, 16, 16, 17, 13, 106]]
	])('%j gives %j', (text, values) => {
		expect(code128Values(text)).toEqual(values);
	});
});

describe('code128Modules', () => {
	it.each(['abc', 'SAMPLE', 'TOK-KEK-001', 'iPhone 15 Pro/256', '~{|}`_^]\\[@?>=<;:', '!"#$%&\'()*+,-./012 345 678 9'])(
		'%j, which set C would not shorten, matches another encoder bar for bar',
		(text) => {
			expect(bits(text)).toBe(reference(text));
		}
	);

	it.each(['0123456789', '5999123456789', 'X12345678Y', '1234A', 'AB12345', '!"#$%&\'()*+,-./0123456789 9', '123456789012345678901234567890123456'])(
		'%j takes no more modules than another encoder switching sets on its own',
		(text) => {
			expect(bits(text).length).toBe(reference(text, 'CODE128').length);
			expect(bits(text).length).toBeLessThan(reference(text).length);
		}
	);

	it('draws every one of the 103 data values as 11 modules and the stop as 13', () => {
		const all = Array.from({ length: 103 }, (_, v) => v);
		expect(code128Modules(all)).toHaveLength(103 * 11);
		expect(code128Modules([106])).toHaveLength(13);
	});
});

describe('code128Svg', () => {
	const rects = (svg: string | null) => [...svg!.matchAll(/<rect x="([\d.]+)" y="0" width="([\d.]+)" height="([\d.]+)"/g)];

	it('is sized from the modules, the quiet zone and the text line', () => {
		const svg = code128Svg('abc', { moduleWidth: 2, barHeight: 48, fontSize: 11 });
		const modules = 6 * 11 + 2; // five symbols of 11 and the stop of 13
		const width = modules * 2 + 2 * 20;
		expect(svg).toContain(`viewBox="0 0 ${width} ${48 + 11 + 4}"`);
		expect(svg).toContain('preserveAspectRatio="xMidYMid meet"');
		expect(rects(svg)[0].slice(1)).toEqual(['20', '4', '48']); // start B opens with a double bar
		expect(svg).toContain(`<text x="${width / 2}" y="59"`);
	});

	it('leaves the text line out on request and keeps the bar height', () => {
		const svg = code128Svg('abc', { showText: false, barHeight: 24 });
		expect(svg).not.toContain('<text');
		expect(svg).toMatch(/viewBox="0 0 [\d.]+ 24"/);
	});

	it('escapes markup in the text line', () => {
		const svg = code128Svg(`Tok "Kek" <b>&'`);
		expect(svg).toContain('Tok &quot;Kek&quot; &lt;b&gt;&amp;&apos;');
		expect(svg).not.toContain('<b>');
	});

	it('draws SAMPLE for an empty text', () => {
		expect(code128Svg('  ')).toContain('>SAMPLE</text>');
	});

	// In mm, as the labels draw it: the line under the bars stays inside the drawing, however long.
	it.each([
		['CAB-1', 'font-size="2" letter-spacing="1"'],
		['5999123456789012345678901234567890123456', 'letter-spacing="0" textLength='],
		['59991234567890123456789012345678901234567890123456', 'letter-spacing="0" textLength=']
	])('in mm holds the text line of %s to its width and height', (code, spacing) => {
		const svg = code128Svg(code, { unit: 'mm', moduleWidth: 0.25, quietZone: 0, barHeight: 9, fontSize: 2 })!;
		const [, width, height] = /viewBox="0 0 ([\d.]+) ([\d.]+)"/.exec(svg)!.map(Number);
		expect(height).toBe(12);
		expect(svg).toContain(spacing);
		const fixed = /font-size="([\d.]+)"[^>]*textLength="([\d.]+)"/.exec(svg);
		if (fixed) {
			expect(Number(fixed[2])).toBeLessThanOrEqual(width);
			expect(Number(fixed[1])).toBeLessThanOrEqual(2);
		}
	});
});

/** Reads a drawing as a scanner would: bar and space widths from the rectangles, 11 modules a
 *  symbol, each looked up in the pattern table, the check value verified. */
function scan(svg: string): string {
	const quiet = Number(/<rect x="([\d.]+)"/.exec(svg)![1]);
	const width = Number(/viewBox="0 0 ([\d.]+)/.exec(svg)![1]);
	const rects = [...svg.matchAll(/<rect x="([\d.]+)" y="0" width="([\d.]+)"/g)].map((m) => [Number(m[1]), Number(m[2])]);
	const module = rects[0][1] / 2; // both starts open with a bar of two modules
	const bars = new Array(Math.round((width - 2 * quiet) / module)).fill('0');
	for (const [x, w] of rects) for (let k = 0; k < Math.round(w / module); k++) bars[Math.round((x - quiet) / module) + k] = '1';
	const bits = bars.join('');
	const widths = (chunk: string) => chunk.match(/1+|0+/g)!.map((run) => run.length).join('');
	const values: number[] = [];
	for (let at = 0; at + 13 < bits.length; at += 11) values.push(PATTERNS.indexOf(widths(bits.slice(at, at + 11))));
	expect(PATTERNS[STOP]).toBe(widths(bits.slice(-13)));
	const [start, ...data] = values;
	const check = data.pop()!;
	expect([START_B, START_C]).toContain(start);
	expect(data).not.toContain(-1);
	expect(data.reduce((sum, v, i) => sum + v * (i + 1), start) % 103).toBe(check);
	let setC = start === START_C;
	let text = '';
	for (const v of data) {
		if (setC && v === CODE_B) setC = false;
		else if (!setC && v === CODE_C) setC = true;
		else text += setC ? String(v).padStart(2, '0') : String.fromCharCode(v + 32);
	}
	return text;
}

describe('what a label may carry', () => {
	const drawn = [
		'TOK-004-KEK',
		'iPhone 15 Pro/256 GB',
		' A1 ',
		'~{|}`_^]\\[@?>=<;:',
		'!"#$%&\'()*+,-./0123456789',
		'x',
		'5999123456789',
		'00',
		'0000A0000',
		'123456789012345678901234567890123456'
	];

	it.each(drawn)('%j scans back as exactly its trimmed text', (text) => {
		expect(barcodeRefusal(text)).toBeNull();
		for (const moduleWidth of [1.4, 1.8, 2]) expect(scan(code128Svg(text, { moduleWidth })!)).toBe(text.trim());
	});

	it.each([
		['TOK-004-KÉK', 'É'],
		['fólia ŐSZ', 'ó, Ő'],
		['KAB\t1', 'U+0009'],
		['KAB\n1', 'U+000A'],
		['A\u0000B', 'U+0000'],
		['A\u007fB', 'U+007F'],
		['A\u00a0B', 'U+00A0'], // no-break space: would scan as a plain space
		['A\u00adB', 'U+00AD'],
		['A\u200bB', 'U+200B'],
		['KE\u0301K', 'U+0301'], // É written as E and a combining accent
		['10€', '€'],
		['TOK📱', '📱'],
		['ÉÉ-é', 'É, é']
	])('%j draws no bars and names %s', (text, named) => {
		expect(code128Svg(text)).toBeNull();
		expect(code128Svg(text, { showText: false })).toBeNull();
		expect(() => code128Values(text)).toThrow(RangeError);
		expect(barcodeRefusal(text)).toBe(`A „${text.trim()}” kód nem rajzolható vonalkódként (nem kódolható karakter: ${named}).`);
	});
});
