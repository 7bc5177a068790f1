// The label document: every copy of the queue as one HTML text, for the label printer (one
// label a page) or an A4 sheet of 24.
import { formatMoney } from '$lib/moneyFormat';
import { html, trusted, type SafeHtml } from '$lib/documents/html';
import { barcodeRefusal, barcodeText, code128Modules, code128Svg, code128Values, GLYPH_EM } from './code128';

export type TemplateKind = 'product' | 'compact' | 'shelf' | 'a4';

export interface LabelTemplate {
	id: string;
	widthMm: number;
	heightMm: number;
	kind: TemplateKind;
	name: string;
	description: string;
	option: string;
}

export const labelTemplates: LabelTemplate[] = [
	{
		id: '50x30',
		widthMm: 50,
		heightMm: 30,
		kind: 'product',
		name: 'Standard Termékcímke (50 × 30 mm)',
		description: 'Leggyakoribb bolti kiskereskedelmi tekercses címke',
		option: '50 × 30 mm (Standard bolti címke)'
	},
	{
		id: '60x40',
		widthMm: 60,
		heightMm: 40,
		kind: 'product',
		name: 'Részletes Termékcímke (60 × 40 mm)',
		description: 'Nagyobb termékekhez, részletes adatokkal és nagy vonalkóddal',
		option: '60 × 40 mm (Részletes termékcímke)'
	},
	{
		id: '40x20',
		widthMm: 40,
		heightMm: 20,
		kind: 'compact',
		name: 'Kompakt Kiegészítő címke (40 × 20 mm)',
		description: 'Kábelekhez, adapterekhez és apró tartozékokhoz',
		option: '40 × 20 mm (Kompakt kiegészítő címke)'
	},
	{
		id: '70x35',
		widthMm: 70,
		heightMm: 35,
		kind: 'shelf',
		name: 'Polccímke / Árcímke (70 × 35 mm)',
		description: 'Kiemelt óriás ármegjelenítés polc élre és állványra',
		option: '70 × 35 mm (Polccímke / Nagy árcímke)'
	},
	{
		id: 'a4_24',
		widthMm: 70,
		heightMm: 37,
		kind: 'a4',
		name: 'A4 Etikett Ív (24 db / lap - 3 × 8)',
		description: 'Standard irodai A4 öntapadó etikett papír (Avery 3474 / Tanex)',
		option: 'A4 Etikett Ív (24 db / lap - 3×8 rács)'
	}
];

export const A4_TEMPLATE = 'a4_24';

export const A4_PAGE = { widthMm: 210, heightMm: 297 } as const;

export interface SheetLayout {
	columns: number;
	rows: number;
	perSheet: number;
	/** Above the first row and left of the first column. */
	topMm: number;
	leftMm: number;
}

/**
 * Labels of w × h laid edge to edge in the middle of the A4 page, as the die-cut sheet has
 * them (70 × 37: 3 × 8, 0.5 mm above and below): a margin or gap of the document's own would
 * push columns off the page and walk rows off their labels.
 */
export function sheetLayout(labelWidthMm: number, labelHeightMm: number): SheetLayout {
	const columns = Math.floor(A4_PAGE.widthMm / labelWidthMm);
	const rows = Math.floor(A4_PAGE.heightMm / labelHeightMm);
	return {
		columns,
		rows,
		perSheet: columns * rows,
		topMm: (A4_PAGE.heightMm - rows * labelHeightMm) / 2,
		leftMm: (A4_PAGE.widthMm - columns * labelWidthMm) / 2
	};
}

export interface LabelQueueItem {
	id: string;
	name: string;
	sku: string;
	price: number;
	brand: string;
	quantity: number;
}

export interface LabelPrintSettings {
	templateId: string;
	widthMm: number;
	heightMm: number;
	dpi: number;
	showStoreName: boolean;
	showBrand: boolean;
	showPrice: boolean;
	showSku: boolean;
	showBarcode: boolean;
	isShelfTag: boolean;
	storeNameText: string;
}

export function defaultSettings(): LabelPrintSettings {
	return {
		templateId: '50x30',
		widthMm: 50,
		heightMm: 30,
		dpi: 203,
		showStoreName: true,
		showBrand: true,
		showPrice: true,
		showSku: true,
		showBarcode: true,
		isShelfTag: false,
		storeNameText: 'Dorvo'
	};
}

/** Copies of one entry: a quantity of 0 or not a number prints once. */
export function copiesOf(item: Pick<LabelQueueItem, 'quantity'>): number {
	const n = Number(item.quantity);
	return Number.isFinite(n) && n >= 1 ? Math.floor(n) : 1;
}

/** The narrowest bar a 203 dpi label printer prints cleanly: two of its dots. */
export const MIN_BAR_MM = 0.25;
// Wider bars than this only make a short code sprawl; scanners gain nothing past it.
const MAX_BAR_MM = 0.5;
const QUIET_MODULES = 10;
const TEXT_LINE_MM = 2;

/** Where a label's barcode goes: its width and height, and the white beside it (the label's
 *  padding or gap) that counts toward the quiet zone the scanner needs. */
export interface BarcodeBox {
	widthMm: number;
	heightMm: number;
	sideMm: number;
}

export function barcodeBox(s: Pick<LabelPrintSettings, 'templateId' | 'widthMm' | 'heightMm' | 'isShelfTag'>): BarcodeBox {
	const sheet = s.templateId === A4_TEMPLATE;
	const compact = !s.isShelfTag && s.templateId === '40x20';
	// The label's side padding: the bars take the whole width inside it.
	const side = sheet ? 4 : s.isShelfTag ? 3 : compact ? 1.5 : 2;
	const widthMm = s.widthMm - 2 * side;
	if (s.isShelfTag) return { widthMm, heightMm: 12, sideMm: side };
	if (compact) return { widthMm, heightMm: 11, sideMm: side };
	// What the padding, the store row, two name lines and the price row leave.
	const top = sheet ? 3 : 1.5;
	return { widthMm, heightMm: Math.floor((s.heightMm - 2 * top - 15.1) * 2) / 2, sideMm: side };
}

/** The widest module (narrowest bar) in mm that fits `modules` and their quiet zones in the box,
 *  the box's side white standing in for as much of the quiet zone as it covers. */
export function fitModule(modules: number, box: BarcodeBox): { moduleMm: number; quietMm: number } {
	let m = (box.widthMm + 2 * box.sideMm) / (modules + 2 * QUIET_MODULES);
	if (QUIET_MODULES * m < box.sideMm) m = box.widthMm / modules;
	m = Math.floor(Math.min(m, MAX_BAR_MM) * 1000) / 1000;
	return { moduleMm: m, quietMm: Math.max(0, QUIET_MODULES * m - box.sideMm) };
}

const mmText = (mm: number) => (Math.floor(mm * 100) / 100).toFixed(2).replace('.', ',');

type BarcodeFit = { moduleMm: number; quietMm: number; refusal: null } | { moduleMm: number | null; refusal: string };

/** How the code's bars fit the label, or why it gets none: a character they cannot carry, or
 *  bars too thin for the printer to print and a scanner to read. */
export function barcodeFit(code: string, s: Pick<LabelPrintSettings, 'templateId' | 'widthMm' | 'heightMm' | 'isShelfTag'>): BarcodeFit {
	const refusal = barcodeRefusal(code);
	if (refusal) return { moduleMm: null, refusal };
	const fit = fitModule(code128Modules(code128Values(code)).length, barcodeBox(s));
	if (fit.moduleMm >= MIN_BAR_MM) return { ...fit, refusal: null };
	return {
		moduleMm: fit.moduleMm,
		refusal: `A „${barcodeText(code)}” kód túl hosszú ehhez a címkéhez (a legvékonyabb vonal ${mmText(fit.moduleMm)} mm lenne, legalább 0,25 mm kell): vonalkód helyett szövegként kerül rá.`
	};
}

export function barcodeOptions(s: LabelPrintSettings, fit: { moduleMm: number; quietMm: number }) {
	const box = barcodeBox(s);
	return {
		barHeight: box.heightMm - (s.showSku ? TEXT_LINE_MM + 1 : 0),
		moduleWidth: fit.moduleMm,
		quietZone: fit.quietMm,
		showText: s.showSku,
		fontSize: TEXT_LINE_MM,
		unit: 'mm'
	};
}

/** What the label's barcode carries: the SKU, else the entry's id. */
export function labelCode(item: Pick<LabelQueueItem, 'sku' | 'id'>): string {
	return item.sku || item.id;
}

const PT_MM = 25.4 / 72;
const CODE_LINE = 1.15;

/** The largest size in pt, 8 at most and 5 at least, at which the code's text wraps into the
 *  box: a long code takes more lines of smaller type rather than running into the price. */
function codeTextPt(length: number, box: Pick<BarcodeBox, 'widthMm' | 'heightMm'>): number {
	for (let pt = 8; pt > 5; pt -= 0.5) {
		const perLine = Math.max(1, Math.floor(box.widthMm / (pt * PT_MM * GLYPH_EM)));
		if (Math.ceil(length / perLine) * pt * PT_MM * CODE_LINE <= box.heightMm) return pt;
	}
	return 5;
}

// The code is printed once, where the bars go: as the line under them, or as its text in their
// place when it gets none (the page has told the cashier why) or the bars are switched off.
function barcode(item: LabelQueueItem, s: LabelPrintSettings): SafeHtml {
	if (!s.showBarcode && !s.showSku) return trusted('');
	const code = labelCode(item);
	const fit = barcodeFit(code, s);
	if (s.showBarcode && fit.refusal === null) return trusted(code128Svg(code, barcodeOptions(s, fit)) ?? '');
	const text = barcodeText(code);
	return html`<span class="barcode-none" style="font-size:${codeTextPt([...text].length, barcodeBox(s))}pt">${text}</span>`;
}

/** The heading of a standard label and a shelf tag, which the preview shows as printed: the
 *  store's name while its switch is on, and the entry's brand ('' for none). */
export function labelHeading(item: Pick<LabelQueueItem, 'brand'>, s: LabelPrintSettings): { store: string; brand: string } {
	return { store: s.showStoreName ? s.storeNameText : '', brand: s.showBrand && item.brand ? item.brand : '' };
}

/** The label's size in inches, as print dialogs name their papers: 60 × 40 mm is 2.36×1.57. */
export function inchSize(widthMm: number, heightMm: number): string {
	return `${(widthMm / 25.4).toFixed(2)}×${(heightMm / 25.4).toFixed(2)}`;
}

function label(item: LabelQueueItem, s: LabelPrintSettings): SafeHtml {
	const size = `width:${s.widthMm}mm;height:${s.heightMm}mm`;
	const price = formatMoney(item.price);
	const { store, brand } = labelHeading(item, s);
	if (s.isShelfTag) {
		// The price beside the name leaves the bars the label's whole width.
		return html`<div class="label shelf-label" style="${size}"><div class="shelf-header">${
			store ? html`<span class="store-badge">${store}</span>` : ''
		}${brand ? html`<span class="brand-tag">${brand}</span>` : ''}</div><div class="shelf-main-row"><div class="shelf-title">${item.name}</div><div class="shelf-price-box">${
			s.showPrice ? html`<span class="price-big">${price}</span>` : ''
		}</div></div><div class="shelf-barcode-box">${barcode(item, s)}</div></div>`;
	}
	if (s.templateId === '40x20') {
		// The price beside the name leaves the bars the label's whole width.
		return html`<div class="label compact-label" style="${size}"><div class="compact-top-row"><div class="compact-title">${item.name}</div>${
			s.showPrice ? html`<div class="compact-price">${price}</div>` : ''
		}</div><div class="compact-barcode-row"><div class="compact-barcode">${barcode(item, s)}</div></div></div>`;
	}
	return html`<div class="label standard-label" style="${size}"><div class="label-top-row">${
		store ? html`<span class="store-name">${store}</span>` : ''
	}${brand ? html`<span class="brand-name">${brand}</span>` : ''}</div><div class="product-name">${item.name}</div><div class="barcode-wrap">${barcode(item, s)}</div><div class="label-bottom-row"><span></span>${
		s.showPrice ? html`<span class="price-tag">${price}</span>` : ''
	}</div></div>`;
}

const BASE_CSS = `
* { box-sizing: border-box; margin: 0; padding: 0; }
body { font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, Arial, sans-serif; background: #fff; color: #000; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
.label { position: relative; display: flex; flex-direction: column; justify-content: space-between; padding: 1.5mm 2mm; background: #fff; overflow: hidden; }
.standard-label, .compact-label, .shelf-label { border: 1px dashed #d1d5db; }
.label-top-row { display: flex; justify-content: space-between; align-items: center; font-size: 7pt; line-height: 1; font-weight: 700; letter-spacing: 0.5px; text-transform: uppercase; margin-bottom: 1mm; }
.store-name { font-weight: 800; color: #000; }
.brand-name { font-weight: 600; color: #374151; }
.product-name { font-size: 8.5pt; font-weight: 700; line-height: 1.15; max-height: 2.3em; overflow: hidden; display: -webkit-box; -webkit-line-clamp: 2; -webkit-box-orient: vertical; margin-bottom: 1mm; color: #111827; }
.barcode-wrap { display: flex; justify-content: center; align-items: center; width: 100%; flex: 1; min-height: 10mm; overflow: hidden; }
.barcode-none { max-width: 100%; font-family: monospace; font-weight: 700; line-height: ${CODE_LINE}; word-break: break-all; overflow-wrap: anywhere; text-align: center; }
.label-bottom-row { display: flex; justify-content: space-between; align-items: flex-end; font-size: 7.5pt; line-height: 1; margin-top: 1mm; }
.price-tag { flex: none; white-space: nowrap; font-size: 11pt; font-weight: 900; color: #000000; }
.compact-label { padding: 1mm 1.5mm; }
.compact-top-row { display: flex; justify-content: space-between; align-items: baseline; gap: 2mm; }
.compact-title { flex: 1; min-width: 0; font-size: 7pt; font-weight: 700; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; line-height: 1.1; }
.compact-barcode-row { display: flex; justify-content: center; align-items: center; flex: 1; }
.compact-barcode { max-width: 100%; height: 11mm; display: flex; align-items: center; justify-content: center; overflow: hidden; }
.compact-price { flex: none; font-size: 8.5pt; font-weight: 900; white-space: nowrap; }
.shelf-label { padding: 2mm 3mm; }
.shelf-header { display: flex; justify-content: space-between; font-size: 8pt; font-weight: 700; }
.shelf-title { flex: 1; min-width: 0; font-size: 10pt; font-weight: 800; line-height: 1.2; max-height: 2.4em; overflow: hidden; display: -webkit-box; -webkit-line-clamp: 2; -webkit-box-orient: vertical; margin: 1mm 0; }
.shelf-main-row { display: flex; justify-content: space-between; align-items: center; gap: 3mm; }
.shelf-price-box { flex: none; white-space: nowrap; }
.price-big { font-size: 18pt; font-weight: 900; letter-spacing: -0.5px; }
.shelf-barcode-box { width: 100%; flex: none; height: 12mm; display: flex; align-items: center; justify-content: center; overflow: hidden; }
`;

// A sheet ends at its last row, short of the page's foot, and only a following sheet breaks the
// page: a sheet as tall as the page, or a break after the last one, prints an empty page.
// Labels keep their text 4 mm from their edges, where a printer's unprintable margin lies.
function a4Css(w: number, h: number): string {
	const { columns, rows, topMm, leftMm } = sheetLayout(w, h);
	return `
@page { size: A4 portrait; margin: 0; }
.a4-page { width: ${A4_PAGE.widthMm}mm; height: ${rows * h + topMm}mm; padding: ${topMm}mm 0 0 ${leftMm}mm; margin: 0 auto; overflow: hidden; }
.a4-page + .a4-page { page-break-before: always; break-before: page; }
.a4-grid { display: grid; grid-template-columns: repeat(${columns}, ${w}mm); grid-auto-rows: ${h}mm; gap: 0; }
.a4-grid .label { border: 0.5px solid #e5e7eb; border-radius: 2mm; padding: 3mm 4mm; }
`;
}

// A body held to one label's height with its overflow hidden prints the first label only:
// the body keeps the label's width and grows a page per label.
function rollCss(w: number, h: number): string {
	return `
@page { size: ${w}mm ${h}mm; margin: 0; }
html, body { width: ${w}mm; margin: 0; padding: 0; }
.roll-label-container { page-break-after: always; break-after: page; page-break-inside: avoid; break-inside: avoid; width: ${w}mm; height: ${h}mm; max-width: ${w}mm; max-height: ${h}mm; display: flex; align-items: center; justify-content: center; overflow: hidden; }
.roll-label-container .label { border: none !important; }
@media print {
  html, body { width: ${w}mm !important; margin: 0 !important; padding: 0 !important; background: #fff !important; }
}
`;
}

function printCss(w: number, h: number): string {
	return `
@media print {
  .print-toolbar { display: none !important; }
  .roll-label-container { width: ${w}mm !important; height: ${h}mm !important; max-width: ${w}mm !important; max-height: ${h}mm !important; margin: 0 !important; padding: 0 !important; page-break-after: always !important; break-after: page !important; page-break-inside: avoid !important; break-inside: avoid !important; overflow: hidden !important; box-shadow: none !important; border: none !important; }
  .label { border: none !important; width: ${w}mm !important; height: ${h}mm !important; box-sizing: border-box !important; }
}
`;
}

// Prints itself when opened in a window of its own; the label window and a browser close after.
const PRINT_SCRIPT = `<script>
window.addEventListener('load', function () {
  setTimeout(function () {
    window.addEventListener('afterprint', function () { setTimeout(function () { window.close(); }, 200); });
    window.print();
    setTimeout(function () { window.close(); }, 60000);
  }, 400);
});
</script>`;

export function buildLabelHtml(queue: LabelQueueItem[], s: LabelPrintSettings): string {
	const labels: SafeHtml[] = [];
	for (const item of queue) {
		const n = copiesOf(item);
		for (let i = 0; i < n; i++) labels.push(label(item, s));
	}
	const sheet = s.templateId === A4_TEMPLATE;
	let body: SafeHtml;
	if (sheet) {
		const perSheet = sheetLayout(s.widthMm, s.heightMm).perSheet;
		const pages: SafeHtml[] = [];
		for (let i = 0; i < labels.length; i += perSheet) {
			pages.push(html`<div class="a4-page"><div class="a4-grid">${labels.slice(i, i + perSheet)}</div></div>`);
		}
		body = html`${pages}`;
	} else {
		body = html`${labels.map((l) => html`<div class="roll-label-container">${l}</div>`)}`;
	}
	const css = BASE_CSS + (sheet ? a4Css(s.widthMm, s.heightMm) : rollCss(s.widthMm, s.heightMm)) + printCss(s.widthMm, s.heightMm);
	return html`<!DOCTYPE html><html lang="hu"><head><meta charset="UTF-8"><title>Címkenyomtatás - ${s.storeNameText}</title><style>${trusted(css)}</style></head><body>${trusted(PRINT_SCRIPT)}${body}</body></html>`.text;
}
