// Every printed document goes through here: placed in the window's hidden print container
// and printed by the core, else by the web view, else opened outside the program.
import { writable } from 'svelte/store';
import { showAlert } from './dialogRequest';
import { ErrorCode, hasErrorCode } from './errorCodes';
import { errorText } from './errorText';
import { openHtmlDocument as openInCore, printWindow, saveAndOpenPdf } from './posApi';

/** The core's text for a file saved but not opened, or null for any other failure. Such a
 *  file needs no fallback: the cashier is told where it lies. */
export function savedNotOpened(err: unknown): string | null {
	return hasErrorCode(err, ErrorCode.savedNotOpened) ? errorText(err) : null;
}

/** HTML being printed in the window, or null. The root layout renders it into #pos-print-root. */
export const activePrintDocument = writable<string | null>(null);

export interface PageSizeMm {
	widthMm: number;
	heightMm: number;
}

const PAGE_STYLE_ID = 'pos-print-page-style';
const RENDER_WAIT_MS = 250;
export const CLEANUP_AFTER_MS = 180_000;
const ROOT = '#pos-print-root {';

let cleanupTimer: ReturnType<typeof setTimeout> | null = null;
let afterPrint: (() => void) | null = null;

/** Points the document's page-wide rules at the print container instead of the window's page. */
export function rewritePrintStyles(html: string): string {
	return html
		.replace(/\bhtml\s*,\s*body\s*\{/gi, ROOT)
		.replace(/\bbody\s*,\s*html\s*\{/gi, ROOT)
		.replace(/\bbody\s*\{/gi, ROOT)
		.replace(/(@media[^{]*\{\s*)body\b/gi, '$1#pos-print-root');
}

const STYLE_ELEMENT = /(<style\b[^>]*>)([\s\S]*?)(<\/style\s*>)/gi;

/** The container stays in the page until the clean-up (minutes when no afterprint comes): its
 *  style sheets apply to print only, so a document's heading and table rules never restyle
 *  the till's pages on screen. An element's own media attribute still narrows it further. */
export function printOnlyStyles(html: string): string {
	return html.replace(STYLE_ELEMENT, (_, open: string, css: string, close: string) => `${open}@media print {\n${css}\n}${close}`);
}

function clearPageSize() {
	document.getElementById(PAGE_STYLE_ID)?.remove();
	document.documentElement.style.removeProperty('--print-page-width');
	document.documentElement.style.removeProperty('--print-page-height');
}

function applyPageSize(size?: PageSizeMm) {
	if (!size || !size.widthMm || !size.heightMm) {
		clearPageSize();
		return;
	}
	let style = document.getElementById(PAGE_STYLE_ID);
	if (!style) {
		style = document.createElement('style');
		style.id = PAGE_STYLE_ID;
		document.head.appendChild(style);
	}
	style.textContent = `@page { size: ${size.widthMm}mm ${size.heightMm}mm !important; margin: 0 !important; }`;
	document.documentElement.style.setProperty('--print-page-width', `${size.widthMm}mm`);
	document.documentElement.style.setProperty('--print-page-height', `${size.heightMm}mm`);
}

function disarm() {
	if (afterPrint) window.removeEventListener('afterprint', afterPrint);
	afterPrint = null;
	if (cleanupTimer) clearTimeout(cleanupTimer);
	cleanupTimer = null;
}

function cleanUp() {
	disarm();
	clearPageSize();
	activePrintDocument.set(null);
}

// Runs once: after printing, or after three minutes when no afterprint event comes. An earlier
// print's clean-up gives way, so it cannot empty the container under this one.
function armCleanUp() {
	disarm();
	afterPrint = cleanUp;
	window.addEventListener('afterprint', afterPrint);
	cleanupTimer = setTimeout(cleanUp, CLEANUP_AFTER_MS);
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Prints a complete HTML document inside the window; never fails towards the caller. */
export async function printDocument(html: string, size?: PageSizeMm): Promise<void> {
	activePrintDocument.set(printOnlyStyles(rewritePrintStyles(html)));
	applyPageSize(size);
	await wait(RENDER_WAIT_MS);
	armCleanUp();
	try {
		window.focus();
		await printWindow();
	} catch (err) {
		console.warn('[printService] The core could not print the window; using the web view print:', err);
		try {
			window.print();
		} catch (err2) {
			console.warn('[printService] The web view print failed too; opening the document in the default browser:', err2);
			await openHtmlDocument(html);
			cleanUp();
		}
	}
}

/** Saves the document and opens it with the system's default program; the path, or null when
 *  the web view opened or downloaded it instead, or when the document was saved but could not
 *  be opened (the cashier is told where it was saved). */
export async function openHtmlDocument(html: string, prefix = 'dokumentum'): Promise<string | null> {
	try {
		return await openInCore(html, prefix);
	} catch (err) {
		const saved = savedNotOpened(err);
		if (saved) {
			await showAlert(saved);
			return null;
		}
		console.warn('open_html_document invoke failed, using browser fallback:', err);
		const url = URL.createObjectURL(new Blob([html], { type: 'text/html;charset=utf-8' }));
		const opened = window.open(url, '_blank');
		if (!opened) {
			const link = document.createElement('a');
			link.href = url;
			link.download = `${prefix}.html`;
			document.body.appendChild(link);
			link.click();
			link.remove();
		}
		return null;
	}
}

const PDF_URL_LIFETIME_MS = 30_000;

/** Saves a PDF that the backend produced under Downloads and opens it with the system's
 *  default program; answers the saved path, or the file name when the web view downloaded
 *  it instead (no core, or the core failed). A PDF saved but not opened rejects with the
 *  core's text, which says where it was saved. */
export async function saveAndOpenPdfFile(bytes: Uint8Array, filename: string): Promise<string> {
	try {
		const path = await saveAndOpenPdf(Array.from(bytes), filename);
		if (typeof path === 'string' && path !== '') return path;
	} catch (err) {
		if (savedNotOpened(err)) throw err;
		console.warn('Native saveAndOpenPdf not available or failed, falling back to browser download:', err);
	}
	const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'application/pdf' }));
	const link = document.createElement('a');
	link.href = url;
	link.download = filename;
	link.target = '_blank';
	document.body.appendChild(link);
	link.click();
	link.remove();
	window.open(url, '_blank');
	setTimeout(() => URL.revokeObjectURL(url), PDF_URL_LIFETIME_MS);
	return filename;
}
