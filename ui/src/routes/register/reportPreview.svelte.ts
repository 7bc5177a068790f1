// The X or Z report shown in the page's preview dialog, printed once its frame has loaded when
// the cashier asked for a print.
import { openHtmlDocument, printDocument } from '$lib/printService';
import { buildShiftReportHtml } from '$lib/register/shiftReport';
import type { ShiftSummary } from '$lib/register/records';
import type { ReportKind } from '$lib/register/registerMath';
import { reportTitle } from './registerView';

export class ReportPreview {
	open = $state(false);
	html = $state('');
	title = $state('');
	#printWhenLoaded = false;

	show(s: ShiftSummary, kind: ReportKind, print: boolean): void {
		this.html = buildShiftReportHtml(s, kind);
		this.title = reportTitle(s, kind);
		this.#printWhenLoaded = print;
		this.open = true;
	}

	close(): void {
		this.open = false;
	}

	/** The frame's load: the asked-for print goes out once. */
	loaded(): void {
		if (!this.#printWhenLoaded || !this.html) return;
		this.#printWhenLoaded = false;
		void printDocument(this.html);
	}

	print(): void {
		this.open = false;
		void printDocument(this.html);
	}

	openInBrowser(): void {
		void openHtmlDocument(this.html, 'Kasszazaras');
	}
}
