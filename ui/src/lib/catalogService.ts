// The backend's product endpoints as the pages use them: central catalog lookup, quick
// product creation, product search by code and quick stock/price updates. Lookup and creation
// go through the core when it offers them; search and update always call the backend.
import {
	isDesktopShell,
	lookupCatalogBarcode as lookupInCore,
	pullCatalog,
	quickCreateProduct as createInCore
} from '$lib/posApi';
import { BackendRefusal, backendRequest, bodyMessage, type Refusal } from '$lib/backendConnection';
import { errorText } from '$lib/errorText';
import { ErrorCode, hasErrorCode } from '$lib/errorCodes';

type Json = any; // eslint-disable-line @typescript-eslint/no-explicit-any

/** Backend category of products awaiting the shop's approval. */
export const HOLDING_CATEGORY_ID = 73;

export interface CatalogProduct {
	name?: string;
	barcode?: string;
	brand?: string;
	description?: string;
	category_hint?: string;
	image_urls?: string[];
	source?: string;
	is_ai_translated?: boolean;
}

export interface CatalogLookupResult {
	status: 'found' | 'not_found' | 'invalid_barcode' | string;
	product?: CatalogProduct;
	barcode?: string;
	message?: string;
	error?: string;
}

export interface QuickProductFields {
	name: string;
	sku: string;
	price: number;
	store_price?: number | null;
	brand?: string | null;
	description?: string | null;
	category_id?: number | null;
	target_category_id?: number | null;
	stock_quantity?: number | null;
	is_active?: boolean;
}

/** A POST answered in JSON; a refusal fails in `refused`'s words. */
const postJson = (path: string, body: unknown, refused: (refusal: Refusal) => string): Promise<Json> =>
	backendRequest(path, { method: 'POST', body, refused }, (res) => res.json());

function backgroundPull(): void {
	if (!isDesktopShell()) return;
	pullCatalog().catch((err) => console.error('Background pull_catalog failed:', err));
}

/** The core has no such command: only then may the page do its work. */
export function commandUnavailable(err: unknown): boolean {
	return hasErrorCode(err, ErrorCode.commandNotFound);
}

export async function lookupCatalogBarcode(code: string): Promise<CatalogLookupResult> {
	const barcode = code.trim();
	if (!barcode) return { status: 'invalid_barcode', error: 'Üres vonalkód' };
	if (isDesktopShell()) {
		try {
			const answer = (await lookupInCore(barcode)) as CatalogLookupResult | null;
			if (answer && typeof answer.status === 'string' && answer.status !== '') return answer;
		} catch (err) {
			console.error('Native lookup_catalog_barcode failed, trying browser fetch fallback:', err);
		}
	}
	try {
		return await postJson(
			'/api/catalog/lookup',
			{ barcode },
			(r) => `Központi katalógus lekérdezés hiba (${r.status}): ${r.body}`
		);
	} catch (err) {
		if (err instanceof BackendRefusal) return { status: 'not_found', barcode, message: err.message };
		console.error('Central catalog lookup failed:', err);
		const text = err instanceof Error ? err.message : '';
		return {
			status: 'not_found',
			barcode,
			message: `Hálózati hiba: ${text || 'Nem sikerült elérni a központi szervert'}`
		};
	}
}

/** The product as the backend's quick creation reads it; missing members stay out. */
export function buildQuickProductPayload(fields: QuickProductFields): Record<string, unknown> {
	const payload: Record<string, unknown> = {
		name: fields.name,
		sku: fields.sku,
		price: fields.price,
		store_price: fields.store_price ?? fields.price,
		brand: fields.brand ? fields.brand : null,
		description: fields.description ? fields.description : null,
		category_id: fields.category_id === undefined ? HOLDING_CATEGORY_ID : fields.category_id,
		target_category_id: fields.target_category_id ? fields.target_category_id : null,
		stock_quantity: fields.stock_quantity ?? 1,
		is_active: fields.is_active ?? false
	};
	for (const key of Object.keys(payload)) if (payload[key] === undefined) delete payload[key];
	return payload;
}

/** Creates the product at the backend. The page posts it itself only when the core cannot
 *  (no core, or no such command): any other failure of the command may have reached the
 *  backend already, and posting again would create the product twice. */
export async function quickCreateProduct(fields: QuickProductFields): Promise<Json> {
	const payload = buildQuickProductPayload(fields);
	if (isDesktopShell()) {
		try {
			const created = await createInCore(payload);
			backgroundPull();
			return created;
		} catch (err) {
			if (!commandUnavailable(err)) throw new Error(errorText(err));
			console.error('Native quick_create_product failed, trying browser fetch fallback:', err);
		}
	}
	const created = await postJson('/api/products', payload, (r) => `Termék létrehozása sikertelen: ${r.body}`);
	backgroundPull();
	return created;
}

const sameCode = (value: unknown, code: string) =>
	typeof value === 'string' && value !== '' && value.toLowerCase() === code.toLowerCase();

export async function findServerProductByCode(code: string): Promise<Json | null> {
	const wanted = code.trim();
	if (!wanted) return null;
	try {
		const answer = await backendRequest(`/api/products?search=${encodeURIComponent(wanted)}&limit=5`, {}, (res) =>
			res.json()
		);
		const list: Json[] = Array.isArray(answer)
			? answer
			: Array.isArray(answer?.items)
				? answer.items
				: [];
		return list.find((p) => p && (sameCode(p.sku, wanted) || sameCode(p.barcode, wanted))) ?? null;
	} catch (err) {
		// A refused search finds no product; only a backend out of reach is worth the log.
		if (!(err instanceof BackendRefusal)) console.error('Failed to query server for product barcode:', err);
		return null;
	}
}

export async function quickUpdateServerProduct(body: Record<string, unknown>): Promise<Json> {
	// The backend's own words, where its refusal is a JSON object that has them.
	const answer = await postJson(
		'/api/products/quick-update',
		body,
		(r) => `Készlet frissítése sikertelen: ${bodyMessage(r.body, ['message', 'error', 'detail']) ?? r.body}`
	);
	backgroundPull();
	return answer;
}

export const catalogService = {
	lookupCatalogBarcode,
	quickCreateProduct,
	findServerProductByCode,
	quickUpdateServerProduct
};
