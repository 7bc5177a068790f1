// The page bars' summary of what a page shows, shared by the sale and stock lists.
import { formatNumber } from '$lib/moneyFormat';

/** "first–last / total db" for page `page` (from 1) of `total` rows, `pageSize` to a page. */
export function pageRangeSummary(page: number, total: number, pageSize: number): string {
	const first = (page - 1) * pageSize + 1;
	const last = Math.min(page * pageSize, total);
	return `${formatNumber(first)}–${formatNumber(last)} / ${formatNumber(total)} db`;
}
