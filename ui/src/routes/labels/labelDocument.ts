// The label document: every copy of the queue as one HTML text, for the label printer (one
// label a page) or an A4 sheet of 24.
import { formatMoney } from '$lib/moneyFormat';
import { html, trusted, type SafeHtml } from '$lib/documents/html';
import { code128Svg } from './code128';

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

export function barcodeOptions(s: Pick<LabelPrintSettings, 'widthMm' | 'heightMm' | 'isShelfTag' | 'showSku'>) {
	return {
		barHeight: s.heightMm <= 25 ? 24 : s.isShelfTag ? 32 : 36,
		moduleWidth: s.widthMm <= 40 ? 1.4 : 1.8,
		showText: s.showSku,
		fontSize: 9
	};
}

/** What the label's barcode carries: the SKU, else the entry's id. */
export function labelCode(item: Pick<LabelQueueItem, 'sku' | 'id'>): string {
	return item.sku || item.id;
}

// A code the bars cannot carry leaves the area empty: the page has told the cashier why.
function barcode(item: LabelQueueItem, s: LabelPrintSettings): SafeHtml {
	if (!s.showBarcode) return trusted('');
	return trusted(code128Svg(labelCode(item), barcodeOptions(s)) ?? '');
}

function label(item: LabelQueueItem, s: LabelPrintSettings): SafeHtml {
	const size = `width:${s.widthMm}mm;height:${s.heightMm}mm`;
	const price = formatMoney(item.price);
	const brand = s.showBrand && item.brand ? item.brand : '';
	if (s.isShelfTag) {
		return html`<div class="label shelf-label" style="${size}"><div class="shelf-header">${
			s.showStoreName ? html`<span class="store-badge">${s.storeNameText}</span>` : ''
		}${brand ? html`<span class="brand-tag">${brand}</span>` : ''}</div><div class="shelf-title">${item.name}</div><div class="shelf-main-row"><div class="shelf-price-box">${
			s.showPrice ? html`<span class="price-big">${price}</span>` : ''
		}</div><div class="shelf-barcode-box">${barcode(item, s)}</div></div></div>`;
	}
	if (s.templateId === '40x20') {
		return html`<div class="label compact-label" style="${size}"><div class="compact-title">${item.name}</div><div class="compact-barcode-row"><div class="compact-barcode">${barcode(item, s)}</div>${
			s.showPrice ? html`<div class="compact-price">${price}</div>` : ''
		}</div></div>`;
	}
	return html`<div class="label standard-label" style="${size}"><div class="label-top-row">${
		s.showStoreName ? html`<span class="store-name">${s.storeNameText}</span>` : ''
	}${brand ? html`<span class="brand-name">${brand}</span>` : ''}</div><div class="product-name">${item.name}</div><div class="barcode-wrap">${barcode(item, s)}</div><div class="label-bottom-row">${
		s.showSku ? html`<span class="sku-text">${item.sku}</span>` : html`<span></span>`
	}${s.showPrice ? html`<span class="price-tag">${price}</span>` : ''}</div></div>`;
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
.barcode-wrap { display: flex; justify-content: center; width: 100%; flex: 1; min-height: 10mm; overflow: hidden; }
.barcode-wrap svg { max-height: 100%; width: auto; }
.label-bottom-row { display: flex; justify-content: space-between; align-items: flex-end; font-size: 7.5pt; line-height: 1; margin-top: 1mm; }
.sku-text { font-family: monospace; font-weight: 600; color: #4b5563; }
.price-tag { font-size: 11pt; font-weight: 900; color: #000000; }
.compact-label { padding: 1mm 1.5mm; }
.compact-title { font-size: 7pt; font-weight: 700; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; line-height: 1.1; }
.compact-barcode-row { display: flex; justify-content: space-between; align-items: center; gap: 2mm; flex: 1; }
.compact-barcode { flex: 1; height: 11mm; }
.compact-barcode svg { width: 100%; height: 100%; }
.compact-price { font-size: 8.5pt; font-weight: 900; white-space: nowrap; }
.shelf-label { padding: 2mm 3mm; }
.shelf-header { display: flex; justify-content: space-between; font-size: 8pt; font-weight: 700; }
.shelf-title { font-size: 10pt; font-weight: 800; line-height: 1.2; max-height: 2.4em; overflow: hidden; display: -webkit-box; -webkit-line-clamp: 2; -webkit-box-orient: vertical; margin: 1mm 0; }
.shelf-main-row { display: flex; justify-content: space-between; align-items: flex-end; gap: 3mm; }
.shelf-price-box { align-self: baseline; }
.price-big { font-size: 18pt; font-weight: 900; letter-spacing: -0.5px; }
.shelf-barcode-box { width: 32mm; height: 12mm; display: flex; align-items: center; justify-content: flex-end; }
.shelf-barcode-box svg { max-height: 100%; width: auto; }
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
