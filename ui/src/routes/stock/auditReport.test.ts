// The audit's PDF report: the backend's answer saved, its failures and a stalled backend shown.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { StockAuditDetail } from '$lib/catalogRecords';

const saved = vi.hoisted(() => vi.fn());
const settings = vi.hoisted((): Record<string, string> => ({ api_url: 'http://shop.test', backend_token: 't' }));
vi.mock('$lib/posApi', () => ({ saveAndOpenPdf: saved, getSetting: async (key: string) => settings[key] ?? null }));

import { saveAuditReport } from './auditReport';
import { refusalStatus } from '$lib/backendConnection';
import { TIMEOUT_TEXT } from '$lib/timeLimit';
import { untilAborted } from '$lib/testing/silentBackend';

const detail = {
	audit: { pid: 'a1b2c3d4e5f6', started_at: '2026-12-01T08:00:00Z', finished_at: null, notes: null, discrepancy_items: 0 },
	items: []
} as unknown as StockAuditDetail;

/** A fetch that answers `answer`, or, given none, only ever gives up when its signal aborts. */
function backend(answer?: Response) {
	const fetch = vi.fn((_url: string, init: RequestInit) => (answer ? Promise.resolve(answer) : untilAborted(init)));
	vi.stubGlobal('fetch', fetch);
	return fetch;
}

beforeEach(() => {
	saved.mockReset();
	saved.mockResolvedValue('/home/kata/stock-audit-a1b2c3d4.pdf');
});
afterEach(() => {
	vi.unstubAllGlobals();
	vi.useRealTimers();
});

describe('the audit report', () => {
	it('saves the backend’s PDF under the audit’s name', async () => {
		const fetch = backend(new Response(new Uint8Array([37, 80, 68, 70]), { status: 200 }));
		await expect(saveAuditReport(detail)).resolves.toBe('/home/kata/stock-audit-a1b2c3d4.pdf');
		expect(fetch.mock.calls[0][0]).toBe('http://shop.test/api/stock/audits/pdf');
		expect(saved).toHaveBeenCalledWith([37, 80, 68, 70], 'stock-audit-a1b2c3d4.pdf');
	});

	it('fails with the status of a refusal, saving nothing', async () => {
		backend(new Response('no', { status: 502 }));
		const failure = await saveAuditReport(detail).catch((err: unknown) => err);
		expect([String(failure), refusalStatus(failure)]).toEqual(['HTTP 502', 502]);
		expect(saved).not.toHaveBeenCalled();
	});

	it('gives up on a backend that does not answer, with the time-out text', async () => {
		vi.useFakeTimers();
		backend();
		const report = saveAuditReport(detail);
		const outcome = expect(report).rejects.toThrow(TIMEOUT_TEXT);
		await vi.advanceTimersByTimeAsync(15_000);
		await outcome;
		expect(saved).not.toHaveBeenCalled();
	});
});
