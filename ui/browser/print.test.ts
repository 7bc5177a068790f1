// A document printed from a page of the loopback host: the core has no window there, so the
// print module falls back to the browser's own print. The module is bundled from its source
// and loaded into the till's page, which talks to the real core through the shell object.
import { build } from 'esbuild';
import { fileURLToPath } from 'node:url';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startTill, type Till } from './till';

let till: Till;
let context: BrowserContext;
let page: Page;
const warnings: string[] = [];

async function printModule(): Promise<string> {
	const entry = fileURLToPath(new URL('../src/lib/printService.ts', import.meta.url));
	// The root layout renders the store into #pos-print-root; a bundle of its own carries its
	// own store, so it renders the container the same way.
	const glue = `
		import * as print from ${JSON.stringify(entry)};
		print.activePrintDocument.subscribe((html) => {
			document.getElementById('pos-print-root')?.remove();
			if (html === null) return;
			const root = document.createElement('div');
			root.id = 'pos-print-root';
			root.innerHTML = html;
			document.body.appendChild(root);
		});
		window.__print = print;`;
	const out = await build({
		stdin: { contents: glue, resolveDir: fileURLToPath(new URL('.', import.meta.url)), loader: 'ts' },
		bundle: true,
		write: false,
		format: 'iife',
		platform: 'browser',
		logLevel: 'silent'
	});
	return out.outputFiles[0].text;
}

beforeAll(async () => {
	till = await startTill();
	// The page's policy admits only its own scripts; the bundle is one of ours for this test.
	context = await till.browser.newContext({ bypassCSP: true, viewport: { width: 1280, height: 800 } });
	page = await context.newPage();
	page.on('console', (m) => {
		if (m.type() === 'warning') warnings.push(m.text());
	});
	await page.goto(till.address);
	await page.waitForURL(`${till.origin}/login`);
	await page.addScriptTag({ content: await printModule() });
});

afterAll(async () => {
	await context?.close();
	await till?.stop();
});

const label =
	'<!doctype html><html><head><style>html, body { margin: 0; font: 9pt sans-serif }' +
	' @media print { body { color: #000 } }</style></head><body><div class="label">iPhone 15 – 349 990 Ft</div></body></html>';

describe('printing a document from a page', () => {
	it('falls back to the browser print with the document placed and the label page sized', async () => {
		const seen = await page.evaluate(async (html) => {
			const w = window as any;
			const seenAtPrint: Record<string, unknown>[] = [];
			// Headless Chromium holds the page in print mode after a real print() call.
			window.print = () => {
				const root = document.getElementById('pos-print-root');
				seenAtPrint.push({
					text: root?.querySelector('.label')?.textContent,
					style: document.getElementById('pos-print-page-style')?.textContent,
					width: document.documentElement.style.getPropertyValue('--print-page-width'),
					rewritten: root?.innerHTML.includes('#pos-print-root { margin: 0')
				});
			};
			await w.__print.printDocument(html, { widthMm: 50, heightMm: 30 });
			return seenAtPrint;
		}, label);
		expect(seen).toEqual([
			{
				text: 'iPhone 15 – 349 990 Ft',
				style: '@page { size: 50mm 30mm !important; margin: 0 !important; }',
				width: '50mm',
				rewritten: true
			}
		]);
		// The core answered through the loopback host that it has no window to print.
		await expect.poll(() => warnings.join('\n')).toContain("print_window needs the till's window; this host has none");
		// After printing the container and the page size go.
		await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
		expect(await page.locator('#pos-print-root').count()).toBe(0);
		expect(await page.evaluate(() => document.getElementById('pos-print-page-style'))).toBeNull();
	});

	it('prints the document alone, on a page of the label size', async () => {
		await page.evaluate(async (html) => {
			window.print = () => {}; // printed below through Chromium's own PDF of the page
			await (window as any).__print.printDocument(html, { widthMm: 50, heightMm: 30 });
		}, label);
		const pdf = (await page.pdf({ preferCSSPageSize: true, printBackground: true })).toString('latin1');
		const boxes = [...pdf.matchAll(/\/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\]/g)];
		expect(boxes).toHaveLength(1);
		expect(Number(boxes[0][1])).toBeCloseTo((50 / 25.4) * 72, 0);
		expect(Number(boxes[0][2])).toBeCloseTo((30 / 25.4) * 72, 0);
		await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
	});
});
