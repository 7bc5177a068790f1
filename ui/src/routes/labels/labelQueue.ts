// The print queue of the labels page: entries merged by product, the quantity tools, the
// picker's filter and the choice of the label printer.
import type { InventoryItem } from '$lib/catalogRecords';
import type { SystemPrinter } from '$lib/records';
import { copiesOf, type LabelQueueItem } from './labelDocument';

export type { SystemPrinter };

export const MAX_COPIES = 9999;

/** The product's pid, else its SKU, else its id as text. */
export function itemIdentity(item: InventoryItem): string {
	if (item.product_pid) return item.product_pid;
	if (item.sku) return item.sku;
	return String(item.product_id);
}

export function addToQueue(queue: LabelQueueItem[], item: InventoryItem, copies = 1): LabelQueueItem[] {
	const id = itemIdentity(item);
	const at = queue.findIndex((e) => e.id === id || (item.sku !== '' && item.sku === e.sku));
	if (at >= 0) {
		return queue.map((e, i) =>
			i === at ? { ...e, quantity: Math.min(MAX_COPIES, (Number(e.quantity) || 0) + copies) } : e
		);
	}
	return [
		...queue,
		{ id, name: item.product_name, sku: item.sku, price: item.price, brand: 'Prémium', quantity: copies }
	];
}

/** The queue without entry `index`, and the preview index that stays inside it. */
export function removeAt(queue: LabelQueueItem[], index: number, preview: number) {
	const next = queue.filter((_, i) => i !== index);
	return { queue: next, preview: preview >= next.length ? Math.max(0, next.length - 1) : preview };
}

/** The queue entry an inventory row stands for, or -1. */
export function queuedIndex(queue: LabelQueueItem[], item: InventoryItem): number {
	const id = itemIdentity(item);
	return queue.findIndex((e) => e.id === id || (item.sku !== '' && item.sku === e.sku));
}

export function labelCount(queue: LabelQueueItem[]): number {
	return queue.reduce((n, e) => n + copiesOf(e), 0);
}

/** Every entry as many copies as the stock of its SKU, at least one. */
export function copiesByStock(queue: LabelQueueItem[], inventory: InventoryItem[]): LabelQueueItem[] {
	const stock = new Map<string, number>();
	for (const item of inventory) if (!stock.has(item.sku)) stock.set(item.sku, item.quantity);
	return queue.map((e) => ({ ...e, quantity: Math.min(MAX_COPIES, Math.max(1, stock.get(e.sku) ?? 1)) }));
}

export function setAllCopies(queue: LabelQueueItem[], n: number): LabelQueueItem[] {
	return queue.map((e) => ({ ...e, quantity: n }));
}

/** Items whose name or SKU contains the text, ignoring case; a blank text keeps all. */
export function filterInventory(inventory: InventoryItem[], search: string): InventoryItem[] {
	const q = search.trim().toLowerCase();
	if (!q) return inventory;
	return inventory.filter(
		(i) => i.product_name.toLowerCase().includes(q) || (i.sku ?? '').toLowerCase().includes(q)
	);
}

/** Rows the picker draws at most: a shop's whole stock would slow every keystroke. */
export const PICKER_ROWS = 300;

const count = new Intl.NumberFormat('hu-HU');

/** The line under a picker list cut at `PICKER_ROWS`, or null when every match is shown. */
export function moreMatchesText(matches: number): string | null {
	const more = matches - PICKER_ROWS;
	return more > 0 ? `… és még ${count.format(more)} találat — szűkítse a keresést` : null;
}

/** The item a link from the stock page names: by SKU when given, else by product id. */
export function linkedItem(
	inventory: InventoryItem[],
	sku: string | null,
	product: string | null
): InventoryItem | undefined {
	return inventory.find(
		(i) => (sku !== null && i.sku === sku) || (product !== null && String(i.product_id) === product)
	);
}

/** Whether the printer may be given the label size: the shop's chosen label printer, or one
 *  whose model or paper says it prints labels (the core's own rule). A name or a maker says
 *  nothing: the office laser may be a Brother too. */
export function isLabelPrinter(printer: SystemPrinter | undefined, chosen: string): boolean {
	return printer !== undefined && ((chosen !== '' && printer.name === chosen) || printer.is_label_printer === true);
}

/** The printer labels go to, and the one the card names: the shop's chosen label printer while
 *  it is listed, else the first that says it is one; none until the cashier picks one. */
export function pickLabelPrinter(printers: SystemPrinter[], chosen = ''): SystemPrinter | undefined {
	return printers.find((p) => chosen !== '' && p.name === chosen) ?? printers.find((p) => isLabelPrinter(p, ''));
}

/** The quantity box keeps 1 … 9999. */
export function clampCopies(value: unknown): number {
	const n = Math.floor(Number(value));
	if (!Number.isFinite(n) || n < 1) return 1;
	return Math.min(MAX_COPIES, n);
}

/**
 * The quantity box's text after a keystroke or on leaving it: the copies to use and the text
 * it then shows, which is always that count. While typing, a box that holds nothing usable
 * yet (emptied to type anew) is left alone and the count stays; leaving it makes it 1.
 */
export function readCopiesField(raw: string, leaving: boolean): { copies: number | null; text: string } {
	const typed = raw.trim() === '' ? Number.NaN : Number(raw);
	if (!leaving && !(typed >= 1)) return { copies: null, text: raw };
	const copies = clampCopies(typed);
	return { copies, text: String(copies) };
}
