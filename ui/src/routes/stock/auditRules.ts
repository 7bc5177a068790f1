// Rules of stock-taking that need no page: the figures of an audit, what a typed or scanned
// count becomes, which items a filter keeps, what a code names, and the report's content.
import type { InventoryItem, Product, StockAuditItem } from '$lib/catalogRecords';

export type AuditFilter = 'all' | 'pending' | 'diff' | 'matched';
export type ItemEdge = 'pending' | 'surplus' | 'deficit' | 'matching';

export interface PhoneScan {
	barcode: string;
	counted?: unknown;
	counted_quantity?: unknown;
	note?: unknown;
}

export interface AuditFigures {
	total: number;
	counted: number;
	pending: number;
	progress: number;
	differing: number;
	surplus: number;
	deficit: number;
	matching: number;
	/** Pieces found above, and missing below, what the system expects, as the rows show them. */
	surplusUnits: number;
	deficitUnits: number;
}

/** Counts, notes and marks are kept by item (`id`): each colour of a product is an item. */
export function auditFigures(items: StockAuditItem[], counts: Map<number, number | null>): AuditFigures {
	let counted = 0;
	let surplus = 0;
	let deficit = 0;
	let surplusUnits = 0;
	let deficitUnits = 0;
	for (const item of items) {
		const c = counts.get(item.id);
		if (c == null) continue;
		counted++;
		const d = c - item.expected_quantity;
		if (d > 0) (surplus++, (surplusUnits += d));
		else if (d < 0) (deficit++, (deficitUnits -= d));
	}
	const total = items.length;
	return {
		total,
		counted,
		pending: Math.max(0, total - counted),
		progress: total === 0 ? 0 : Math.round((counted / total) * 100),
		differing: surplus + deficit,
		surplus,
		deficit,
		matching: counted - surplus - deficit,
		surplusUnits,
		deficitUnits
	};
}

/** The line under the differences figure (which counts the items): the pieces, in the
 *  rows' own words. */
export function differenceText(f: AuditFigures): string {
	if (f.surplus === 0 && f.deficit === 0) return 'Nincs eltérés';
	const parts: string[] = [];
	if (f.surplus > 0) parts.push(`+${f.surplusUnits} db többlet`);
	if (f.deficit > 0) parts.push(`-${f.deficitUnits} db hiány`);
	return parts.join(' · ');
}

/** How an item's count stands against what the system expects. */
export function itemEdge(count: number | null | undefined, expected: number): ItemEdge {
	if (count == null) return 'pending';
	if (count > expected) return 'surplus';
	if (count < expected) return 'deficit';
	return 'matching';
}

/** Whether a filter keeps an item with this count. */
export function keptBy(filter: AuditFilter, count: number | null | undefined, expected: number): boolean {
	switch (filter) {
		case 'pending':
			return count == null;
		case 'diff':
			return count != null && count !== expected;
		case 'matched':
			return count != null && count === expected;
		default:
			return true;
	}
}

/** Whole number of at least 0 from the count field; none for an empty field. */
export function typedCount(text: string | number | null | undefined): number | null {
	if (text === '' || text == null) return null;
	const n = Math.trunc(Number(text));
	return Number.isFinite(n) ? Math.max(0, n) : 0;
}

/** The count a phone scan sets: its own figure when it brings one, else one more. */
export function phoneCount(current: number | null | undefined, scan: PhoneScan): number {
	const given = typeof scan.counted_quantity === 'number' ? scan.counted_quantity : scan.counted;
	if (typeof given === 'number' && Number.isFinite(given) && given !== 0) {
		return Math.max(0, Math.trunc(given));
	}
	return current == null ? 1 : current + 1;
}

/** Codes of each product, lower-cased: the SKU and barcode of the local catalog. They name
 *  the product, not one of its variants. */
export function productCodes(catalog: Product[]): Map<number, Set<string>> {
	const codes = new Map<number, Set<string>>();
	const add = (id: number, code: unknown) => {
		if (typeof code !== 'string' || code === '') return;
		let set = codes.get(id);
		if (!set) codes.set(id, (set = new Set()));
		set.add(code.toLowerCase());
	};
	for (const p of catalog) (add(p.id, p.sku), add(p.id, p.barcode));
	return codes;
}

export interface LineSkus {
	byVariant: Map<number, string>;
	byProduct: Map<number, string>;
}

/** The SKU of each inventory line: by variant, and by product for a line without one. */
export function lineSkus(inventory: InventoryItem[]): LineSkus {
	const byVariant = new Map<number, string>();
	const byProduct = new Map<number, string>();
	for (const line of inventory) {
		if (!line.sku) continue;
		if (line.variant_id != null) byVariant.set(line.variant_id, line.sku);
		byProduct.set(line.product_id, line.sku);
	}
	return { byVariant, byProduct };
}

/** The SKU of the item's inventory line: its variant's, else its product's. */
export function itemSku(skus: LineSkus, item: StockAuditItem): string | undefined {
	if (item.variant_id != null) return skus.byVariant.get(item.variant_id);
	return skus.byProduct.get(item.product_id);
}

/** A product's own item when a code names the product and not one of its variants: the
 *  item without a variant, else the one of its first variant. */
export function productItem<T extends Pick<StockAuditItem, 'product_id' | 'variant_id'>>(
	items: T[],
	productId: unknown
): T | undefined {
	let best: T | undefined;
	for (const i of items) {
		if (i.product_id !== productId) continue;
		if (!best || (best.variant_id ?? -Infinity) > (i.variant_id ?? -Infinity)) best = i;
	}
	return best;
}

/** The short form of an audit's pid that the page shows. */
export const shortPid = (pid: string) => pid.slice(0, 8);
