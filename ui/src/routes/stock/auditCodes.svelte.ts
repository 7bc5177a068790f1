// What names an item of the open audit: the SKU of its inventory line, the product's codes
// in the local catalog and its name. Used by the quick filter and by every scan.
import { findByCode } from '$lib/catalogCodes';
import { searchProducts } from '$lib/posApi';
import type { StockAuditItem } from '$lib/catalogRecords';
import type { StockPage } from './stockPage.svelte';
import { itemSku, lineSkus, productCodes, productItem } from './auditRules';

export class AuditCodes {
	#codes = $derived.by(() => productCodes(this.page.productList));
	#lineSku = $derived.by(() => lineSkus(this.page.inventory));

	constructor(
		private page: StockPage,
		private items: () => StockAuditItem[]
	) {}

	/** The SKU of the item's inventory line: its variant's, else its product's. */
	sku(item: StockAuditItem): string | undefined {
		return itemSku(this.#lineSku, item);
	}

	/** Whether the lower-cased search text is part of the item's name, SKU or codes. */
	matches(item: StockAuditItem, s: string): boolean {
		if (item.product_name.toLowerCase().includes(s)) return true;
		if (this.sku(item)?.toLowerCase().includes(s)) return true;
		for (const code of this.#codes.get(item.product_id) ?? []) if (code.includes(s)) return true;
		return false;
	}

	/** A scanned code names its variant or product exactly: a variant's SKU or barcode counts
	 *  that colour, a product's SKU or barcode the product's own item. Only a code that names none
	 *  is taken as part of a name, so a scan never counts the wrong product. */
	async find(code: string, context: string): Promise<StockAuditItem | undefined> {
		const items = this.items();
		const t = code.toLowerCase();
		const line = items.find((i) => this.sku(i)?.toLowerCase() === t);
		if (line) return line;
		const hit = findByCode(this.page.productList, t, (p) => items.some((i) => i.product_id === p.id));
		if (hit?.variantId != null) {
			const colour = items.find((i) => i.product_id === hit.product.id && i.variant_id === hit.variantId);
			if (colour) return colour;
		}
		const named = hit && productItem(items, hit.product.id);
		if (named) return named;
		const byName = items.find((i) => i.product_name.toLowerCase().includes(t));
		if (byName) return byName;
		try {
			const found = await searchProducts(code);
			if (Array.isArray(found)) {
				for (const p of found) {
					const item = productItem(items, p?.id);
					if (item) return item;
				}
			}
		} catch (err) {
			console.error(context, err);
		}
		return undefined;
	}
}
