import { describe, expect, it } from 'vitest';
import {
	A4_PAGE,
	barcodeFit,
	MIN_BAR_MM,
	buildLabelHtml,
	defaultSettings,
	labelTemplates,
	sheetLayout,
	type LabelQueueItem
} from './labelDocument';

const entry = (f: Partial<LabelQueueItem> = {}): LabelQueueItem => ({
	id: 'p1',
	name: 'Szilikon tok – Kék',
	sku: 'TOK-KEK',
	price: 2990,
	brand: 'Prémium',
	quantity: 1,
	...f
});

const parse = (html: string) => new DOMParser().parseFromString(html, 'text/html');

describe('buildLabelHtml', () => {
	it.each([
		[1, [1]],
		[24, [24]],
		[25, [24, 1]],
		[30, [24, 6]],
		[48, [24, 24]],
		[49, [24, 24, 1]]
	])('prints %i copies on the A4 sheet as pages of %j', (copies, perPage) => {
		const sheet = { ...defaultSettings(), templateId: 'a4_24', widthMm: 70, heightMm: 37 };
		const doc = parse(buildLabelHtml([entry({ quantity: copies - 1 || 1 }), ...(copies > 1 ? [entry({ id: 'p2', sku: 'B' })] : [])], sheet));
		const pages = [...doc.querySelectorAll('.a4-page')];
		expect(pages.map((p) => p.querySelectorAll('.a4-grid > .label').length)).toEqual(perPage);
		expect(pages).toHaveLength(Math.ceil(copies / 24));
		expect(doc.querySelectorAll('.roll-label-container')).toHaveLength(0);
	});

	it('puts each roll copy in a container of its own, in queue order', () => {
		const doc = parse(buildLabelHtml([entry({ quantity: 2 }), entry({ id: 'p2', name: 'Kábel', quantity: 0 })], defaultSettings()));
		const names = [...doc.querySelectorAll('.roll-label-container .product-name')].map((n) => n.textContent);
		expect(names).toEqual(['Szilikon tok – Kék', 'Szilikon tok – Kék', 'Kábel']);
		expect(doc.querySelector('style')!.textContent).toContain('@page { size: 50mm 30mm; margin: 0; }');
	});

	it.each([
		['50x30', false, 'standard-label'],
		['40x20', false, 'compact-label'],
		['70x35', true, 'shelf-label'],
		['50x30', true, 'shelf-label']
	])('template %s with shelf %s draws the %s layout', (templateId, isShelfTag, cls) => {
		const doc = parse(buildLabelHtml([entry()], { ...defaultSettings(), templateId, isShelfTag }));
		expect(doc.querySelector('.label')!.classList.contains(cls)).toBe(true);
	});

	it('escapes every text of the entry and the store name', () => {
		const evil = `<img src=x onerror="alert(1)">'&`;
		const html = buildLabelHtml([entry({ name: evil, sku: evil, brand: evil })], { ...defaultSettings(), storeNameText: evil });
		const doc = parse(html);
		expect(doc.querySelector('img')).toBeNull();
		expect(doc.querySelector('.product-name')!.textContent).toBe(evil);
		expect(doc.title).toBe(`Címkenyomtatás - ${evil}`);
		expect(html).toContain('&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&#039;&amp;');
	});

	it('follows the switches', () => {
		const doc = parse(
			buildLabelHtml([entry()], { ...defaultSettings(), showStoreName: false, showPrice: false, showBarcode: false, showSku: false })
		);
		for (const sel of ['.store-name', '.price-tag', '.barcode-wrap svg', '.sku-text']) expect(doc.querySelector(sel)).toBeNull();
		expect(doc.querySelector('.brand-name')!.textContent).toBe('Prémium');
	});

	it.each(['50x30', '40x20', '70x35', 'a4_24'])('on %s draws no bars for a code they cannot carry, and keeps the rest', (templateId) => {
		const queue = [entry({ id: 'p1', sku: 'TOK-004-KÉK' }), entry({ id: 'p2', sku: 'TOK-004-KEK' })];
		const doc = parse(buildLabelHtml(queue, { ...defaultSettings(), templateId, isShelfTag: templateId === '70x35' }));
		const labels = [...doc.querySelectorAll('.label')];
		expect(labels.map((l) => l.querySelectorAll('svg').length)).toEqual([0, 1]);
		expect(labels[0].textContent).toMatch(/Szilikon tok – Kék.*2990\sFt/);
	});

	// The bottom row beside the price held a copy of the code, which a long one pushed off the label.
	it.each([
		['bars with their line', { sku: 'CAB-1' }, {}, 'svg text'],
		['its text for a code the bars cannot carry', { sku: 'X'.repeat(40) }, {}, '.barcode-none'],
		['its text with the bars switched off', { sku: 'CAB-1' }, { showBarcode: false }, '.barcode-none']
	])('prints the code once, where the bars go: %s', (_, item, switches, where) => {
		const doc = parse(buildLabelHtml([entry(item)], { ...defaultSettings(), ...switches }));
		expect(doc.querySelector(`.barcode-wrap ${where}`)!.textContent).toBe(item.sku);
		expect(doc.querySelector('.label-bottom-row')!.textContent).toBe('2990\u00a0Ft');
	});

	it('barcodes the id when the SKU is empty', () => {
		const doc = parse(buildLabelHtml([entry({ sku: '', id: 'pid-77' })], defaultSettings()));
		expect(doc.querySelector('.barcode-wrap text')!.textContent).toBe('pid-77');
	});
});

describe('sheetLayout', () => {
	it('lays the A4 template 3 × 8 edge to edge, as its die-cut sheet', () => {
		expect(sheetLayout(70, 37)).toEqual({ columns: 3, rows: 8, perSheet: 24, topMm: 0.5, leftMm: 0 });
	});

	it.each(labelTemplates.map((t) => [t.id, t.widthMm, t.heightMm]))('%s: every column and row fits A4, and no more would', (_, w, h) => {
		const { columns, rows, topMm, leftMm } = sheetLayout(w as number, h as number);
		expect(2 * leftMm + columns * (w as number)).toBeLessThanOrEqual(A4_PAGE.widthMm);
		expect(2 * topMm + rows * (h as number)).toBeLessThanOrEqual(A4_PAGE.heightMm);
		expect((columns + 1) * (w as number)).toBeGreaterThan(A4_PAGE.widthMm);
		expect((rows + 1) * (h as number)).toBeGreaterThan(A4_PAGE.heightMm);
		expect(Math.min(topMm, leftMm)).toBeGreaterThanOrEqual(0);
	});

	it('gives the sheet columns of the label width and never a break after the last sheet', () => {
		const css = parse(buildLabelHtml([entry({ quantity: 30 })], { ...defaultSettings(), templateId: 'a4_24', widthMm: 70, heightMm: 37 }))
			.querySelector('style')!.textContent!;
		expect(css).toContain('grid-template-columns: repeat(3, 70mm); grid-auto-rows: 37mm; gap: 0;');
		expect(css).toMatch(/@page \{ size: A4 portrait; margin: 0; \}/);
		expect(css).not.toMatch(/\.a4-page \{[^}]*break-after/);
		const height = Number(/\.a4-page \{[^}]*height: ([\d.]+)mm/.exec(css)![1]);
		expect(height).toBeLessThan(A4_PAGE.heightMm);
	});
});

describe('barcodeFit', () => {
	const on = (templateId: string, isShelfTag = templateId === '70x35') => {
		const t = labelTemplates.find((x) => x.id === templateId)!;
		return { ...defaultSettings(), templateId, widthMm: t.widthMm, heightMm: t.heightMm, isShelfTag };
	};
	const letters = (n: number) => 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'.repeat(2).slice(0, n);

	// The narrowest bar in mm of a short SKU, a 13-digit one and a mixed one (its six digits in
	// set C: as few symbols as the 13 digits), and the longest code of letters the template draws.
	it.each([
		['50x30', 0.454, 0.349, 0.349, 13],
		['60x40', 0.5, 0.419, 0.419, 16],
		['40x20', 0.363, 0.279, 0.279, 9],
		['70x35', 0.5, 0.489, 0.489, 20],
		['a4_24', 0.5, 0.489, 0.489, 19]
	])('on %s bars are %d mm for a short SKU, %d for 13 digits, %d mixed; %i letters fit', (id, short, digits, mixed, longest) => {
		const s = on(id);
		expect(barcodeFit('CAB-1', s).moduleMm).toBe(short);
		expect(barcodeFit('5999123456789', s).moduleMm).toBe(digits);
		expect(barcodeFit('TOK-000123', s).moduleMm).toBe(mixed);
		expect(barcodeFit(letters(longest), s).refusal).toBeNull();
		const over = barcodeFit(letters(longest + 1), s);
		expect(over.moduleMm).toBeLessThan(MIN_BAR_MM);
		expect(over.refusal).toMatch(/^A „[A-Z]+” kód túl hosszú ehhez a címkéhez \(a legvékonyabb vonal 0,2\d mm lenne, legalább 0,25 mm kell\): vonalkód helyett szövegként kerül rá\.$/);
	});

	it('fits bars and quiet zones in the box, the label padding standing in for part of the quiet zone', () => {
		const padding: Record<string, number> = { '50x30': 2, '60x40': 2, '40x20': 1.5, '70x35': 3, a4_24: 4 };
		for (const t of labelTemplates) {
			const doc = parse(buildLabelHtml([entry({ sku: '5999123456789' })], on(t.id)));
			const svg = doc.querySelector('svg')!;
			const width = Number(svg.getAttribute('width')!.replace('mm', ''));
			expect(width).toBeLessThanOrEqual(t.widthMm - 2);
			const firstBar = Number(svg.querySelector('rect')!.getAttribute('x'));
			const module = Number(svg.querySelector('rect')!.getAttribute('width')) / 2;
			expect(firstBar + padding[t.id]).toBeGreaterThanOrEqual(10 * module - 1e-9);
		}
	});

	it.each(['50x30', '40x20', '70x35', 'a4_24'])('on %s prints a code too long for bars as its text', (id) => {
		const code = letters(40);
		const doc = parse(buildLabelHtml([entry({ sku: code })], on(id)));
		expect(doc.querySelector('svg')).toBeNull();
		expect(doc.querySelector('.barcode-none')!.textContent).toBe(code);
	});
});
