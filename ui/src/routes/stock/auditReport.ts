// The PDF report of an audit: the backend draws it from the audit's figures, the till
// saves it and opens it.
import { saveAndOpenPdf } from '$lib/posApi';
import { backendRequest } from '$lib/backendConnection';
import { LOCAL_BACKEND_URL } from '$lib/backendUrls';
import type { StockAuditDetail } from '$lib/catalogRecords';

/** What the backend's PDF report of an audit is made from; an uncounted item has no
 *  difference. */
export function reportBody(detail: StockAuditDetail) {
	const { audit, items } = detail;
	return {
		pid: audit.pid,
		started_at: audit.started_at,
		finished_at: audit.finished_at,
		notes: audit.notes,
		discrepancy_items: audit.discrepancy_items,
		items: items.map((i) => ({
			product_name: i.product_name,
			expected_quantity: i.expected_quantity,
			counted_quantity: i.counted_quantity ?? null,
			difference: i.counted_quantity == null ? null : (i.difference ?? null)
		}))
	};
}

/** Has the report drawn, saves it and answers where it was saved. */
export async function saveAuditReport(detail: StockAuditDetail): Promise<string> {
	const call = { method: 'POST', body: reportBody(detail), fallbackUrl: LOCAL_BACKEND_URL };
	const bytes = await backendRequest('/api/stock/audits/pdf', call, async (res) =>
		Array.from(new Uint8Array(await res.arrayBuffer()))
	);
	return saveAndOpenPdf(bytes, `stock-audit-${detail.audit.pid.slice(0, 8)}.pdf`);
}
