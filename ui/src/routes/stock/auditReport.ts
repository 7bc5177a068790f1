// The PDF report of an audit: the backend draws it from the audit's figures, the till
// saves it and opens it.
import { saveAndOpenPdf } from '$lib/posApi';
import { BACKEND_CALL_TIMEOUT_MS, TIMEOUT_TEXT } from '$lib/backendTimeout';
import { LOCAL_BACKEND_URL, resolveBackendConnection } from '$lib/catalogService';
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
	const { url, headers } = await resolveBackendConnection(LOCAL_BACKEND_URL);
	// The time-out covers the report's bytes too: a backend may stall in the middle of them.
	const stop = new AbortController();
	const timer = setTimeout(() => stop.abort(), BACKEND_CALL_TIMEOUT_MS);
	let bytes: number[];
	try {
		const res = await fetch(`${url}/api/stock/audits/pdf`, {
			method: 'POST',
			headers,
			body: JSON.stringify(reportBody(detail)),
			signal: stop.signal
		});
		if (!res.ok) throw new Error(`HTTP ${res.status}`);
		bytes = Array.from(new Uint8Array(await res.arrayBuffer()));
	} catch (err) {
		throw stop.signal.aborted ? new Error(TIMEOUT_TEXT) : err;
	} finally {
		clearTimeout(timer);
	}
	return saveAndOpenPdf(bytes, `stock-audit-${detail.audit.pid.slice(0, 8)}.pdf`);
}
