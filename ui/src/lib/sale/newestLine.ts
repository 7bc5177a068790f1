import type { CartItem } from '$lib/stores/cart';

/** A basket line's identity: the product with its variant, as the cart merges them. */
export const lineKey = (line: Pick<CartItem, 'product_id' | 'variant_id'>): string =>
	`${line.product_id}:${line.variant_id}`;

/** The line that a change of the basket brought in or raised (a repeated scan raises the line
 *  it merged into), the last one when several did; null when lines only went or went down. */
export function newestLine(before: readonly CartItem[], after: readonly CartItem[]): string | null {
	const had = new Map(before.map((line) => [lineKey(line), line.quantity]));
	for (let i = after.length - 1; i >= 0; i--) {
		const key = lineKey(after[i]);
		const was = had.get(key);
		if (was === undefined || after[i].quantity > was) return key;
	}
	return null;
}

/**
 * Keeps the basket's newest line in view inside `box`, the list that scrolls (an action: its
 * parameter is the basket's lines). The line stays followed while the list's room changes (a
 * customer attached, the loyalty panel opened) until the cashier scrolls away from it.
 */
export function newestInView(box: HTMLElement, items: readonly CartItem[]) {
	let drawn: readonly CartItem[] = [];
	let followed: string | null = null;
	// Where this list last put itself: a scroll event that finds it there is its own (its
	// event may come after the room has changed again), not the cashier's.
	let placed = box.scrollTop;

	const lineBox = (key: string) => box.querySelector<HTMLElement>(`[data-line="${key}"]`);

	// Only this list scrolls: scrollIntoView would move the page's parts too.
	function reveal(key: string) {
		const el = lineBox(key);
		if (!el) return;
		const room = box.getBoundingClientRect();
		const r = el.getBoundingClientRect();
		// Whole pixels: a fraction left over would leave the line's edge under the totals.
		if (r.bottom > room.bottom) box.scrollTop += Math.ceil(r.bottom - room.bottom);
		else if (r.top < room.top) box.scrollTop -= Math.ceil(room.top - r.top);
		placed = box.scrollTop;
	}

	function scrolled() {
		const el = followed ? lineBox(followed) : null;
		if (!el || box.scrollTop === placed) return;
		const room = box.getBoundingClientRect();
		const r = el.getBoundingClientRect();
		if (r.top < room.top - 1 || r.bottom > room.bottom + 1) followed = null;
	}

	function show(next: readonly CartItem[]) {
		const key = newestLine(drawn, next);
		drawn = next;
		if (!key) return;
		followed = key;
		// After the list has drawn the line.
		queueMicrotask(() => reveal(key));
	}

	box.addEventListener('scroll', scrolled);
	const watch = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => followed && reveal(followed));
	watch?.observe(box);
	show(items);
	return {
		update: show,
		destroy() {
			box.removeEventListener('scroll', scrolled);
			watch?.disconnect();
		}
	};
}
