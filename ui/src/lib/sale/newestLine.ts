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
