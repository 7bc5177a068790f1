// What a scanned or typed code names in the local catalog, the same on every page that takes
// scans: a product by its barcode or SKU, else a colour by its SKU, else a colour by its
// barcode (ignoring case). Only a code that names none of these goes to the central catalog.
// The lower-cased codes are made once per loaded list: a 50,000-product catalog is looked up
// on every scan.

/** A colour (variant) as the product list carries it: only those with codes of their own. */
export interface ColourCode {
	id: number;
	sku?: string | null;
	name?: string | null;
	barcode?: string | null;
}

export interface CodedProduct {
	sku?: string | null;
	barcode?: string | null;
	variants?: ColourCode[] | null;
}

export type CodeKind = 'barcode' | 'sku' | 'colour-sku' | 'colour-barcode';

export interface CodeHit<P> {
	product: P;
	/** The colour the code named; null when it named the product itself. */
	variantId: number | null;
	by: CodeKind;
}

interface ColourKeys {
	id: number;
	sku: string;
	barcode: string;
}

interface Codes {
	sku: string[];
	barcode: string[];
	/** Positions of the products that have colours, with their colours' codes. */
	coloured: { at: number; colours: ColourKeys[] }[];
}

const lower = (s: unknown) => (typeof s === 'string' ? s.toLowerCase() : '');

const cache = new WeakMap<readonly CodedProduct[], Codes>();

function codesOf(products: readonly CodedProduct[]): Codes {
	let codes = cache.get(products);
	if (codes) return codes;
	codes = { sku: [], barcode: [], coloured: [] };
	for (let i = 0; i < products.length; i++) {
		const p = products[i];
		codes.sku.push(lower(p.sku));
		codes.barcode.push(lower(p.barcode));
		if (Array.isArray(p.variants) && p.variants.length > 0) {
			codes.coloured.push({
				at: i,
				colours: p.variants.map((v) => ({ id: v.id, sku: lower(v.sku), barcode: lower(v.barcode) }))
			});
		}
	}
	cache.set(products, codes);
	return codes;
}

/** The colours' SKUs, names and barcodes of a product, lower-cased, for a text search. */
export function colourText(p: CodedProduct): string {
	if (!Array.isArray(p.variants) || p.variants.length === 0) return '';
	// A line break never comes from the one-line search field, so no match spans two colours.
	return p.variants.map((v) => [v.sku, v.name, v.barcode].map(lower).join('\n')).join('\n');
}

/**
 * What `code` names, in this order: a product whose barcode or SKU it is (the first in the
 * list's order), a colour whose SKU it is, a colour whose barcode it is. `keep` (given the
 * product and its position) narrows the products that may be named.
 */
export function findByCode<P extends CodedProduct>(
	products: readonly P[],
	code: string,
	keep: (product: P, at: number) => boolean = () => true
): CodeHit<P> | null {
	const key = code.trim().toLowerCase();
	if (!key) return null;
	const codes = codesOf(products);
	for (let i = 0; i < products.length; i++) {
		if (codes.barcode[i] !== key && codes.sku[i] !== key) continue;
		if (keep(products[i], i)) return { product: products[i], variantId: null, by: codes.barcode[i] === key ? 'barcode' : 'sku' };
	}
	for (const field of ['sku', 'barcode'] as const) {
		for (const { at, colours } of codes.coloured) {
			const colour = colours.find((c) => c[field] === key);
			if (colour && keep(products[at], at)) {
				return { product: products[at], variantId: colour.id, by: field === 'sku' ? 'colour-sku' : 'colour-barcode' };
			}
		}
	}
	return null;
}

/** The variant a hit names among the product's variants as fetched; none when it named the
 *  product, or the colour is gone. */
export function hitVariant<V extends { id: number }>(hit: { variantId: number | null }, variants: readonly V[] | null): V | null {
	if (hit.variantId == null || !variants) return null;
	return variants.find((v) => v.id === hit.variantId) ?? null;
}
