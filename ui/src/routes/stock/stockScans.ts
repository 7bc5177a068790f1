// Scans the scan guard took out of a dialog or a count field on the stock page: each counts in
// the audit open when it was made, or, with none open, goes to the intake as a phone's scan
// does; in the order they came, once no dialog is shown and no audit press runs.
import { ScanQueue } from '$lib/scan/scanQueue';
import type { AuditEditor } from './audit.svelte';

export class StockScans {
	#queue: ScanQueue;

	constructor(
		private audit: AuditEditor,
		private toIntake: (code: string) => Promise<void>
	) {
		this.#queue = new ScanQueue({ clear: () => audit.quiet() });
	}

	take(code: string): Promise<void> {
		const auditPid = this.audit.open?.audit.pid ?? null;
		return this.#queue.push(Promise.resolve(code.trim()), (c) =>
			auditPid != null ? this.audit.countTaken(c, auditPid) : this.toIntake(c)
		);
	}
}
