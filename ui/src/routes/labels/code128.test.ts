import { describe, expect, it } from 'vitest';
import JsBarcode from 'jsbarcode';
import { code128Modules, code128Svg, code128Values } from './code128';

const bits = (text: string) =>
	code128Modules(code128Values(text))
		.map((bar) => (bar ? '1' : '0'))
		.join('');

/** Another encoder's modules for the same text, as a scanner would read them. */
function reference(text: string): string {
	const out: { encodings?: { data: string }[] } = {};
	JsBarcode(out, text, { format: 'CODE128B' });
	return out.encodings!.map((e) => e.data).join('');
}

describe('code128Values', () => {
	it.each([
		['abc', [104, 65, 66, 67, 90, 106]],
		['', [104, 51, 33, 45, 48, 44, 37, 63, 106]], // SAMPLE
		['   ', [104, 51, 33, 45, 48, 44, 37, 63, 106]],
		[' A1 ', [104, 33, 17, (104 + 33 + 17 * 2) % 103, 106]],
		['é~', [104, 0, 94, (104 + 0 + 94 * 2) % 103, 106]]
	])('%j gives %j', (text, values) => {
		expect(code128Values(text)).toEqual(values);
	});
});

describe('code128Modules', () => {
	it.each(['abc', 'SAMPLE', 'TOK-KEK-001', 'iPhone 15 Pro/256', '~{|}`_^]\\[@?>=<;:', '!"#$%&\'()*+,-./0123456789 9'])(
		'%j matches another encoder bar for bar',
		(text) => {
			expect(bits(text)).toBe(reference(text));
		}
	);

	it('draws every one of the 103 data values as 11 modules and the stop as 13', () => {
		const all = Array.from({ length: 103 }, (_, v) => v);
		expect(code128Modules(all)).toHaveLength(103 * 11);
		expect(code128Modules([106])).toHaveLength(13);
	});
});

describe('code128Svg', () => {
	const rects = (svg: string) => [...svg.matchAll(/<rect x="([\d.]+)" y="0" width="([\d.]+)" height="([\d.]+)"/g)];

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

	it('shows a non-ASCII character unchanged in the text and escapes markup', () => {
		const svg = code128Svg(`Tok "Kék" <b>&'`);
		expect(svg).toContain('Tok &quot;Kék&quot; &lt;b&gt;&amp;&apos;');
		expect(svg).not.toContain('<b>');
	});

	it('draws SAMPLE for an empty text', () => {
		expect(code128Svg('  ')).toContain('>SAMPLE</text>');
	});
});
