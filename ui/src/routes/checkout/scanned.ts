// A product scanned at the checkout goes into the basket, as the phone's scan would: the
// colour its code names, else the product. Scans keep their order and wait while a dialog is
// shown; none goes in once the payment has begun.
import { get } from 'svelte/store';
import { findByCode } from '$lib/catalogCodes';
import { scannedLine } from '$lib/companion/scanRouting';
import { getProductVariants } from '$lib/posApi';
import { refuseScan } from '$lib/scan/keyboardScan';
import { ScanQueue } from '$lib/scan/scanQueue';
import type { Product, Variant } from '$lib/sale/saleCatalog';
import { cart, type NewCartItem } from '$lib/stores/cart';
import { products } from '$lib/stores/products';

export const paidRefusal = (code: string) => `Beolvasás elutasítva (${code}): a fizetés már elindult, a kosár nem változhat.`;
export const unknownCode = (code: string) => `Ismeretlen cikk: ${code}`;

async function lineOf(code: string): Promise<NewCartItem | null> {
	// After a reload on this page the catalog may not be loaded yet.
	if (get(products).products.length === 0) await products.loadProducts();
	const list = get(products).products as unknown as Product[];
	const rawCode = code.trim().toLowerCase();
	const hit = findByCode(list, rawCode);
	if (!hit) return null;
	return scannedLine(hit, rawCode, async (id) => (await getProductVariants(id)) as Variant[]);
}

export class CheckoutScans {
	#queue = new ScanQueue();

	/** `paying`: the payment has begun or is recorded, and the basket is no longer to change. */
	constructor(private paying: () => boolean) {}

	take(code: string): Promise<void> {
		if (this.paying()) {
			refuseScan(paidRefusal(code));
			return Promise.resolve();
		}
		return this.#queue
			.push(lineOf(code), (line) => {
				if (this.paying()) refuseScan(paidRefusal(code));
				else if (!line) refuseScan(unknownCode(code));
				else cart.addItem(line);
			})
			.catch((err) => {
				console.error('Failed to add scanned item at checkout:', err);
				refuseScan(unknownCode(code));
			});
	}
}
