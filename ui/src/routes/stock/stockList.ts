// Rules of the stock list: low stock, the filter, paging.
import type { InventoryItem } from '$lib/catalogRecords';
import { pageRangeSummary } from '$lib/paging';

export const LOW_STOCK_LIMIT = 5;
export const PAGE_SIZE = 50;

export const isLow = (line: InventoryItem) => line.quantity <= LOW_STOCK_LIMIT;

/** One lower-case text per line, built once per load so that typing stays fast on big lists. */
export function searchKeys(lines: InventoryItem[]): string[] {
	// A text field cannot hold a line break, so no query matches across the two parts.
	return lines.map((l) => `${l.product_name}\n${l.sku}`.toLowerCase());
}

export function matchingLines(lines: InventoryItem[], keys: string[], query: string): InventoryItem[] {
	const q = query.trim().toLowerCase();
	if (!q) return lines;
	const out: InventoryItem[] = [];
	for (let i = 0; i < lines.length; i++) if (keys[i].includes(q)) out.push(lines[i]);
	return out;
}

export const pageCount = (matching: number) => Math.max(1, Math.ceil(matching / PAGE_SIZE));

/** Chip numbers of the page bar; null stands for "…". */
export function pageChips(current: number, pages: number): (number | null)[] {
	if (pages <= 5) return Array.from({ length: pages }, (_, i) => i + 1);
	const chips: (number | null)[] = [1];
	if (current > 2) chips.push(null);
	for (let p = Math.max(2, current - 1); p <= Math.min(pages - 1, current + 1); p++) chips.push(p);
	if (current < pages - 1) chips.push(null);
	chips.push(pages);
	return chips;
}

export const pageSummary = (page: number, matching: number) => pageRangeSummary(page, matching, PAGE_SIZE);

export const formatChange = (n: number) => (n > 0 ? `+${n}` : String(n));
