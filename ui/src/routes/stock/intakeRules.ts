// Rules of the rapid intake that need no page: the records it keeps, what a scanned code
// matches, and what is written to the backend for a booking.
import { findByCode } from '$lib/catalogCodes';
import { HOLDING_CATEGORY_ID, type CatalogProduct } from '$lib/catalogService';
import type { InventoryItem, Product } from '$lib/catalogRecords';
import { productItem } from './auditRules';

type Json = any; // eslint-disable-line @typescript-eslint/no-explicit-any

/** Local category whose products go back to the holding category when restocked. */
export const RETURN_TO_HOLDING_CATEGORY = 16;
export const MANUAL_ENTRY = 'Kézi bevitel';

export interface IntakeMatch {
	product_id?: number;
	pid?: string;
	product_name?: string;
	name?: string;
	sku: string;
	current_stock: number;
	/** A backend match: the backend's own stock figure, null when it gave none. */
	server_stock?: number | null;
	price: number;
	store_price?: number;
	image_url?: string | null;
	category_id?: number;
	/** An inventory match: the variant whose line the code named. */
	variant_id?: number | null;
}

export interface IntakeForm {
	name: string;
	sku: string;
	price: string;
	stock: string;
	brand: string;
	category_hint: string;
	description: string;
	images: string[];
	source: string;
	is_ai_translated: boolean;
}

export interface IntakeLogEntry {
	key: number;
	pid?: string;
	productId?: number;
	/** The variant the booking went to; none where the product's first variant took it. */
	variantId?: number;
	name: string;
	sku: string;
	price: number;
	stock: number;
	imageUrl?: string | null;
	time: string;
	isExistingIncrement?: boolean;
	isNewlyCreated?: boolean;
}

export interface EditForm {
	name: string;
	sku: string;
	price: string;
	stock: string;
}

export type IntakeField = 'code' | 'quantity' | 'cardPrice' | 'name' | 'sku' | 'price' | 'stock';

export const emptyForm = (extra: Partial<IntakeForm> = {}): IntakeForm => ({
	name: '',
	sku: '',
	price: '',
	stock: '1',
	brand: '',
	category_hint: '',
	description: '',
	images: [],
	source: '',
	is_ai_translated: false,
	...extra
});

const lower = (s: unknown) => (typeof s === 'string' ? s.toLowerCase() : '');
export const num = (v: unknown, fallback = 0) => {
	const n = typeof v === 'number' ? v : Number(v);
	return Number.isFinite(n) ? n : fallback;
};

/** The most one booking or correction changes a stock by: the core's own bound for a step. */
export const MAX_PIECES = 1_000_000;
export const TOO_MANY_PIECES = 'A készlet egy lépésben legfeljebb 1 000 000 darabbal változhat';

/** What is wrong with booking `n` pieces at once, checked before anything is sent. */
export const piecesProblem = (n: number): string | null => (n > MAX_PIECES ? TOO_MANY_PIECES : null);

/** A typed count: at least 1; 0, blank or not a number count as 1. */
export function pieces(text: string | number | null | undefined): number {
	const n = Math.trunc(Number(text));
	return Number.isFinite(n) && n >= 1 ? n : 1;
}

/** The starting stock of a new product: a whole number of at least 0; blank, 0 or not a
 *  number count as 1. */
export function startingStock(text: string | number | null | undefined): number {
	const typed = Math.trunc(Number(text));
	return !Number.isFinite(typed) || typed === 0 ? 1 : Math.max(0, typed);
}

/** The stock the backend reports for a product, or null when it reports none. */
export function serverStock(product: Json | null | undefined): number | null {
	for (const v of [product?.total_stock, product?.stock_quantity]) {
		if (typeof v === 'number' && Number.isFinite(v)) return v;
	}
	return null;
}

/** What a code names on this till: an inventory line by its SKU, else what the catalog's
 *  codes name (`findByCode`): a colour's line, or the product itself. */
export function localMatch(inventory: InventoryItem[], catalog: Product[], code: string): IntakeMatch | null {
	const wanted = code.toLowerCase();
	if (!wanted) return null;
	const line = inventory.find((l) => lower(l.sku) === wanted);
	if (line) return { ...line, current_stock: line.quantity };
	const hit = findByCode(catalog, wanted);
	if (!hit) return null;
	const colour = hit.variantId == null ? undefined : inventory.find((l) => l.variant_id === hit.variantId);
	if (colour) return { ...colour, current_stock: colour.quantity };
	const p = hit.product;
	return {
		product_id: p.id,
		name: p.name,
		sku: p.sku,
		price: p.price,
		store_price: p.price,
		image_url: p.image_url,
		// The product's own line: the stock a booking without a colour raises.
		current_stock: productItem(inventory, p.id)?.quantity ?? 0
	};
}

/** A backend product found by the code, as a match. */
export function serverMatch(s: Json, code: string): IntakeMatch {
	return {
		product_id: s.id,
		pid: s.pid,
		name: s.name,
		sku: s.sku || code,
		current_stock: num(s.total_stock),
		server_stock: serverStock(s),
		price: num(s.price),
		store_price: num(s.store_price ?? s.price),
		image_url: s.images?.[0]?.url ?? s.image_url ?? null
	};
}

/** The new-product form filled from a central catalog find. */
export function catalogForm(p: CatalogProduct, code: string): IntakeForm {
	return emptyForm({
		name: p.name ?? '',
		brand: p.brand ?? '',
		category_hint: p.category_hint ?? '',
		description: p.description ?? '',
		images: p.image_urls ?? [],
		source: p.source || 'Katalógus',
		is_ai_translated: !!p.is_ai_translated,
		sku: code
	});
}

/** The backend write that raises a matched product's stock from `base` by `n`. */
export function restockBody(match: IntakeMatch, base: number, n: number, storePrice: number | undefined) {
	const body: Record<string, unknown> = { barcode: match.sku, stock_quantity: base + n };
	if (match.pid) body.pid = match.pid;
	if (storePrice !== undefined) body.store_price = storePrice;
	if (match.category_id === RETURN_TO_HOLDING_CATEGORY) {
		body.category_id = HOLDING_CATEGORY_ID;
		body.is_active = false;
	}
	return body;
}

/** The refusal text for a log entry's edit, or null when it may be saved. */
export function editProblem(form: EditForm): string | null {
	const price = Number(form.price);
	const stock = Number(form.stock);
	if (form.price === '' || !Number.isFinite(price) || price < 0) return 'Érvényes eladási ár megadása kötelező!';
	if (form.stock === '' || !Number.isFinite(stock) || stock < 0) return 'Érvényes darabszám megadása kötelező!';
	return piecesProblem(stock);
}

/** What a message adds when the backend's stock could not be read and was left alone. */
export const serverNote = (written: boolean): string =>
	written ? '' : ' – a szerver készlete nem olvasható, ott nem módosult';
