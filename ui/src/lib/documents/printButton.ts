// The print button of a document built by a page. Shown in a frame of a page, it asks the page
// to print (the page decides whether to obey); opened on its own it prints itself.
import { trusted, type SafeHtml } from './html';
import { PRINT_BUTTON_SCRIPT } from './printButtonScript.js';

export const PRINT_MESSAGE_TYPE = 'POS_TRIGGER_PRINT';

export const PRINT_BUTTON_ID = 'pos-doc-print';
export const CLOSE_BUTTON_ID = 'pos-doc-close';

/** The script's exact text: the page's content policy admits it by its hash. */
export { PRINT_BUTTON_SCRIPT };

export function printButtonScript(): SafeHtml {
	return trusted(`<script>${PRINT_BUTTON_SCRIPT}</script>`);
}

/** The bar's two buttons. */
export function printButtons(): SafeHtml {
	return trusted(
		`<button type="button" id="${PRINT_BUTTON_ID}" class="doc-print">🖨️ Nyomtatás / Mentés PDF-ként</button>` +
			`<button type="button" id="${CLOSE_BUTTON_ID}" class="doc-close">Bezárás</button>`
	);
}

/** A print request from a window; only the caller decides which source to believe. */
export function isPrintRequest(data: unknown): boolean {
	return typeof data === 'object' && data !== null && (data as { type?: unknown }).type === PRINT_MESSAGE_TYPE;
}

/** Obeyed only from the page's own preview frame: any other window (another frame, a popup,
 *  a script of the page) gets no say over what is printed. */
export function isPrintRequestFrom(event: MessageEvent, frame: HTMLIFrameElement | null | undefined): boolean {
	return !!frame && frame.contentWindow !== null && event.source === frame.contentWindow && isPrintRequest(event.data);
}
