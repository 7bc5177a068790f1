import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
	activePrintDocument,
	CLEANUP_AFTER_MS,
	openHtmlDocument,
	printDocument,
	printOnlyStyles,
	rewritePrintStyles,
	saveAndOpenPdfFile
} from './printService';
import { dialogRequest, resolveDialog } from './dialogRequest';
import { codedRefusal, mockShell, removeShell } from './testing/mockShell';

const pageStyle = () => document.getElementById('pos-print-page-style');
const prop = (name: string) => document.documentElement.style.getPropertyValue(name);

afterEach(() => {
	window.dispatchEvent(new Event('afterprint'));
	removeShell();
	vi.useRealTimers();
});

describe('style rewriting', () => {
	it.each([
		['html, body {', '#pos-print-root {'],
		['HTML ,\n\tBODY  {', '#pos-print-root {'],
		['body,html{', '#pos-print-root {'],
		['body {', '#pos-print-root {'],
		['Body{', '#pos-print-root {'],
		['@media print { body { margin: 0 } }', '@media print { #pos-print-root { margin: 0 } }'],
		['@media print {\n  body .total { font-size: 9pt }', '@media print {\n  #pos-print-root .total { font-size: 9pt }'],
		['@media print { body.sheet {', '@media print { #pos-print-root.sheet {'],
		['tbody { border: 0 }', 'tbody { border: 0 }'],
		['tbody, html {', 'tbody, html {'],
		['.nobody {', '.nobody {'],
		['@media print { tbody td {', '@media print { tbody td {'],
		['@media print { bodywork {', '@media print { bodywork {'],
		['<body class="a">', '<body class="a">']
	])('%j becomes %j', (css, out) => {
		expect(rewritePrintStyles(css)).toBe(out);
	});

	it('rewrites a whole invoice document, leaving its table rules', () => {
		const doc =
			'<html><head><style>html, body { margin: 0 } tbody tr { height: 4mm }' +
			' @media print { body { font-size: 10pt } }</style></head><body><table><tbody></tbody></table></body></html>';
		const out = rewritePrintStyles(doc);
		expect(out).toContain('#pos-print-root { margin: 0 }');
		expect(out).toContain('@media print { #pos-print-root { font-size: 10pt } }');
		expect(out).toContain('tbody tr { height: 4mm }');
		expect(out).toContain('<body><table>');
	});
});

describe('print-only styles', () => {
	const report =
		'<html><head><style>h1 { font-size: 15px } table { font-size: 9px }</style>' +
		'<STYLE media="(min-width: 1mm)">h2 { color: red }</STYLE></head>' +
		'<body><h1>Z jelentés</h1><table><tr><td>1</td></tr></table></body></html>';

	it('puts every rule of a document under print, keeping its own media', () => {
		const out = printOnlyStyles(report);
		expect(out).toContain('<style>@media print {\nh1 { font-size: 15px } table { font-size: 9px }\n}</style>');
		expect(out).toContain('<STYLE media="(min-width: 1mm)">@media print {\nh2 { color: red }\n}</STYLE>');
		expect(out).toContain('<body><h1>Z jelentés</h1>');
		expect(printOnlyStyles('<p>no styles</p>')).toBe('<p>no styles</p>');
	});

	it("leaves the page's own headings and tables alone while the document waits in the container", async () => {
		vi.useFakeTimers();
		mockShell({ print_window: () => null });
		vi.spyOn(window, 'focus').mockImplementation(() => {});
		const page = document.createElement('main');
		page.innerHTML = '<h1>Visszáru</h1><table><tr><td>x</td></tr></table>';
		document.body.appendChild(page);
		const root = document.createElement('div');
		root.id = 'pos-print-root';
		document.body.appendChild(root);
		const stop = activePrintDocument.subscribe((html) => (root.innerHTML = html ?? ''));
		try {
			const sizes = () => [page.querySelector('h1')!, page.querySelector('td')!].map((el) => getComputedStyle(el).fontSize);
			const before = sizes();
			const done = printDocument(report);
			await vi.advanceTimersByTimeAsync(250);
			await done;
			// No afterprint: the document stays for minutes, its sheets in the page.
			expect(root.querySelectorAll('style')).toHaveLength(2);
			expect(sizes()).toEqual(before);
			const rules = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules]);
			expect(rules.map((r) => (r as CSSMediaRule).media?.mediaText)).toEqual(['print', 'print']);
		} finally {
			stop();
			root.remove();
			page.remove();
		}
	});
});

describe('printDocument', () => {
	let invoke: ReturnType<typeof mockShell>;
	let seenAtPrint: { doc: string | null; style: string | null; width: string };
	beforeEach(() => {
		vi.useFakeTimers();
		vi.spyOn(window, 'focus').mockImplementation(() => {}); // jsdom has no focus of its own
		invoke = mockShell({
			print_window: () => {
				seenAtPrint = { doc: get(activePrintDocument), style: pageStyle()?.textContent ?? null, width: prop('--print-page-width') };
				return null;
			}
		});
	});

	async function print(html: string, size?: { widthMm: number; heightMm: number }) {
		const done = printDocument(html, size);
		await vi.advanceTimersByTimeAsync(250);
		await done;
	}

	it('places the rewritten document, waits for the layout, then asks the core', async () => {
		const done = printDocument('<style>body{color:red}</style><p>Számla</p>');
		expect(get(activePrintDocument)).toBe('<style>@media print {\n#pos-print-root {color:red}\n}</style><p>Számla</p>');
		await vi.advanceTimersByTimeAsync(249);
		expect(invoke).not.toHaveBeenCalled();
		await vi.advanceTimersByTimeAsync(1);
		await done;
		expect(invoke).toHaveBeenCalledWith('print_window', {});
	});

	it('sizes the page for a sized document and clears the size for the next one', async () => {
		await print('<p>A4 címkeív</p>', { widthMm: 210, heightMm: 297 });
		expect(seenAtPrint.style).toBe('@page { size: 210mm 297mm !important; margin: 0 !important; }');
		expect(seenAtPrint.width).toBe('210mm');
		expect(prop('--print-page-height')).toBe('297mm');
		expect(document.querySelectorAll('#pos-print-page-style')).toHaveLength(1);

		await print('<p>Számla</p>');
		expect(seenAtPrint.style).toBeNull();
		expect(seenAtPrint.width).toBe('');
		expect(prop('--print-page-height')).toBe('');
	});

	it.each([
		[{ widthMm: 0, heightMm: 297 }],
		[{ widthMm: 210, heightMm: 0 }]
	])('treats %j as unsized', async (size) => {
		await print('<p>x</p>', size);
		expect(seenAtPrint.style).toBeNull();
	});

	it('empties the container after the afterprint event, once', async () => {
		await print('<p>x</p>', { widthMm: 50, heightMm: 30 });
		expect(get(activePrintDocument)).toBe('<p>x</p>');
		window.dispatchEvent(new Event('afterprint'));
		expect(get(activePrintDocument)).toBeNull();
		expect(pageStyle()).toBeNull();
		expect(prop('--print-page-width')).toBe('');
		// The timer went with it: a later document is not emptied by the old deadline.
		activePrintDocument.set('later');
		await vi.advanceTimersByTimeAsync(CLEANUP_AFTER_MS);
		expect(get(activePrintDocument)).toBe('later');
		activePrintDocument.set(null);
	});

	it('empties the container 180,000 ms after the request when no afterprint comes', async () => {
		await print('<p>x</p>', { widthMm: 50, heightMm: 30 });
		await vi.advanceTimersByTimeAsync(CLEANUP_AFTER_MS - 1);
		expect(get(activePrintDocument)).toBe('<p>x</p>');
		await vi.advanceTimersByTimeAsync(1);
		expect(get(activePrintDocument)).toBeNull();
		expect(pageStyle()).toBeNull();
		expect(CLEANUP_AFTER_MS).toBe(180_000);
	});

	it("keeps a second print's document when the first one's deadline passes", async () => {
		await print('<p>1</p>');
		await vi.advanceTimersByTimeAsync(CLEANUP_AFTER_MS - 1000);
		await print('<p>2</p>');
		await vi.advanceTimersByTimeAsync(2000);
		expect(get(activePrintDocument)).toBe('<p>2</p>');
	});

	it('falls back to the web view print when the core cannot print the window', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		invoke.mockRejectedValueOnce('print_window needs the till\'s window; this host has none');
		const webPrint = vi.spyOn(window, 'print').mockImplementation(() => {});
		await print('<p>x</p>');
		expect(webPrint).toHaveBeenCalledOnce();
		expect(warn).toHaveBeenCalledWith(expect.any(String), "print_window needs the till's window; this host has none");
		expect(get(activePrintDocument)).toBe('<p>x</p>');
		expect(invoke).not.toHaveBeenCalledWith('open_html_document', expect.anything());
	});

	it('opens the document as the caller passed it when both prints fail, and empties at once', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const html = '<style>body { margin: 0 }</style><p>Műszakzárás</p>';
		invoke.mockRejectedValueOnce('no window');
		vi.spyOn(window, 'print').mockImplementation(() => {
			throw new Error('print blocked');
		});
		await print(html, { widthMm: 210, heightMm: 297 });
		expect(invoke).toHaveBeenLastCalledWith('open_html_document', { html, filenamePrefix: 'dokumentum' });
		expect(get(activePrintDocument)).toBeNull();
		expect(pageStyle()).toBeNull();
	});
});

describe('openHtmlDocument', () => {
	let createObjectURL: ReturnType<typeof vi.fn>;
	beforeEach(() => {
		createObjectURL = vi.fn(() => 'blob:dorvo/1');
		(URL as unknown as { createObjectURL: unknown }).createObjectURL = createObjectURL;
		vi.spyOn(console, 'warn').mockImplementation(() => {});
	});

	it("answers the core's path", async () => {
		const invoke = mockShell({ open_html_document: () => '/tmp/Kasszazaras-1.html' });
		expect(await openHtmlDocument('<p>x</p>', 'Kasszazaras')).toBe('/tmp/Kasszazaras-1.html');
		expect(invoke).toHaveBeenCalledWith('open_html_document', { html: '<p>x</p>', filenamePrefix: 'Kasszazaras' });
	});

	it('opens the document in a new browsing context when the core is not there', async () => {
		const open = vi.spyOn(window, 'open').mockImplementation(() => ({}) as Window);
		expect(await openHtmlDocument('<p>x</p>')).toBeNull();
		expect(open).toHaveBeenCalledWith('blob:dorvo/1', '_blank');
		const blob = createObjectURL.mock.calls[0][0] as Blob;
		expect(blob.type).toBe('text/html;charset=utf-8');
		const text = await new Promise<string>((resolve) => {
			const reader = new FileReader();
			reader.onload = () => resolve(reader.result as string);
			reader.readAsText(blob);
		});
		expect(text).toBe('<p>x</p>');
	});

	it('downloads the file under the prefix when no window may open', async () => {
		mockShell({
			open_html_document: () => {
				throw 'disk full';
			}
		});
		vi.spyOn(window, 'open').mockImplementation(() => null);
		const clicked: { href: string; download: string }[] = [];
		vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
			clicked.push({ href: this.href, download: this.download });
		});
		expect(await openHtmlDocument('<p>x</p>', 'Címkék')).toBeNull();
		expect(clicked).toEqual([{ href: 'blob:dorvo/1', download: 'Címkék.html' }]);
		expect(document.querySelector('a[download]')).toBeNull();
	});
});

describe('a document saved but not opened', () => {
	const SAVED = 'A fájl elmentve: /tmp/Kasszazaras-1.html, de nem sikerült megnyitni: kilépési kód 3';
	const refuse = () => {
		throw codedRefusal(SAVED, 'saved_not_opened');
	};
	let shown: string[];
	let stop: () => void;
	beforeEach(() => {
		shown = [];
		// Each alert is answered once shown, as the cashier closes it.
		stop = dialogRequest.subscribe((d) => {
			if (!d) return;
			shown.push(d.message);
			queueMicrotask(() => resolveDialog(true));
		});
	});
	afterEach(() => stop());

	it('tells where the HTML document was saved and opens no second copy in the web view', async () => {
		mockShell({ open_html_document: refuse });
		const open = vi.spyOn(window, 'open').mockImplementation(() => null);
		expect(await openHtmlDocument('<p>x</p>', 'Kasszazaras')).toBeNull();
		expect(shown).toEqual([SAVED]);
		expect(open).not.toHaveBeenCalled();
		open.mockRestore();
	});

	it('rejects a PDF with the text that says where it was saved, without a download', async () => {
		mockShell({ save_and_open_pdf: refuse });
		const open = vi.spyOn(window, 'open').mockImplementation(() => null);
		await expect(saveAndOpenPdfFile(new Uint8Array([37]), 'jegy-1.pdf')).rejects.toMatchObject({
			message: SAVED,
			code: 'saved_not_opened'
		});
		expect(open).not.toHaveBeenCalled();
		open.mockRestore();
	});
});
