// The backend's central product catalog: barcode lookup and quick creation. Through the
// core's commands inside the desktop shell, straight to the backend otherwise or when the
// command fails; a creation is followed by a catalog pull so the product reaches the till.
import { resolveBackendConnection } from './backendConnection';
import { isDesktopShell, shellInvoke } from './posApi';

export interface CatalogProduct {
	name: string;
	barcode: string;
	brand?: string | null;
	description?: string | null;
	category_hint?: string | null;
	image_urls?: string[];
	source?: string | null;
	is_ai_translated?: boolean;
}

export interface CatalogLookupResult {
	status: string;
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

const message = (err: unknown): string =>
	err instanceof Error ? err.message : typeof err === 'string' ? err : '';

function pullInBackground(): void {
	shellInvoke('pull_catalog', {}).catch((err) => console.error('Background pull_catalog failed:', err));
}

export async function lookupCatalogBarcode(code: string): Promise<CatalogLookupResult> {
	const barcode = code.trim();
	if (!barcode) return { status: 'invalid_barcode', error: 'Üres vonalkód' };
	if (isDesktopShell()) {
		try {
			const answer = (await shellInvoke('lookup_catalog_barcode', { barcode })) as CatalogLookupResult;
			if (answer && typeof answer.status === 'string' && answer.status) return answer;
		} catch (err) {
			console.error('Native lookup_catalog_barcode failed, trying browser fetch fallback:', err);
		}
	}
	try {
		const { url, headers } = await resolveBackendConnection();
		const res = await fetch(`${url}/api/catalog/lookup`, {
			method: 'POST',
			headers,
			body: JSON.stringify({ barcode })
		});
		if (!res.ok) {
			const body = await res.text();
			return {
				status: 'not_found',
				barcode,
				message: `Központi katalógus lekérdezés hiba (${res.status}): ${body}`
			};
		}
		return (await res.json()) as CatalogLookupResult;
	} catch (err) {
		console.error('Central catalog lookup failed:', err);
		return {
			status: 'not_found',
			barcode,
			message: `Hálózati hiba: ${message(err) || 'Nem sikerült elérni a központi szervert'}`
		};
	}
}

function quickPayload(fields: QuickProductFields): Record<string, unknown> {
	const out: Record<string, unknown> = {
		name: fields.name,
		sku: fields.sku,
		price: fields.price,
		store_price: fields.store_price ?? fields.price,
		brand: fields.brand || null,
		description: fields.description || null,
		category_id: fields.category_id === undefined ? 73 : fields.category_id,
		target_category_id: fields.target_category_id || null,
		stock_quantity: fields.stock_quantity ?? 1,
		is_active: fields.is_active ?? false
	};
	for (const key of Object.keys(out)) if (out[key] === undefined) delete out[key];
	return out;
}

export async function quickCreateProduct(fields: QuickProductFields): Promise<any> {
	const payload = quickPayload(fields);
	if (isDesktopShell()) {
		try {
			const created = await shellInvoke('quick_create_product', { payload });
			pullInBackground();
			return created;
		} catch (err) {
			console.error('Native quick_create_product failed, trying browser fetch fallback:', err);
		}
	}
	const { url, headers } = await resolveBackendConnection();
	const res = await fetch(`${url}/api/products`, {
		method: 'POST',
		headers,
		body: JSON.stringify(payload)
	});
	if (!res.ok) throw new Error(`Termék létrehozása sikertelen: ${await res.text()}`);
	const created = await res.json();
	if (isDesktopShell()) pullInBackground();
	return created;
}
