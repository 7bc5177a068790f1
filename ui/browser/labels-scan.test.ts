// Every label template printed as the printer gets it (a PDF through the till's direct print,
// or the A4 sheet as Chromium prints the window), rasterised in black and white at a label
// printer's 203 and 300 dpi, and read back by zbar's decoder: a short SKU, a 13-digit one, a
// mixed one and the longest code of letters the template still draws.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { printers, queueCodes, stockForLabels, till, usePrintingTill } from './labelStock';
import { pdfPageCodes } from './pdfReader';

const letters = (n: number) => 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'.slice(0, n);
const COMMON = ['CAB-1', '5999123456789', 'TOK-000123'];
// The longest code of letters each template draws; one more is refused (the page's own tests).
const LONGEST: Record<string, number> = { '50x30': 13, '60x40': 16, '40x20': 9, '70x35': 20, a4_24: 19 };

let work: string;

beforeAll(() => {
	work = mkdtempSync(join(tmpdir(), 'dorvo-scan-'));
});
usePrintingTill([['Label_Zebra']], { labelPrinter: 'Label_Zebra' });
beforeAll(() => {
	const skus = [...COMMON, ...new Set(Object.values(LONGEST))].map((c) => (typeof c === 'number' ? letters(c) : c));
	stockForLabels(till, skus.map((sku, i) => ({ sku, name: `Termék ${i}`, price: 12990 })));
});

afterAll(() => {
	if (work) rmSync(work, { recursive: true, force: true });
});

/** The codes zbar reads on each page of the PDF at the resolution, in black and white. */
function scanPages(pdf: Buffer, dpi: number, name: string): string[][] {
	const file = join(work, `${name}.pdf`);
	writeFileSync(file, pdf);
	return pdfPageCodes(file, { dpi, mono: true, only: 'code128' });
}

async function queue(codes: string[], templateId: string) {
	await queueCodes(till, codes, templateId);
	expect(await till.page.locator('.queue [role=alert]').count()).toBe(0);
}

describe('printed labels scan back as their codes', () => {
	it.each(['50x30', '60x40', '40x20', '70x35'])('on the %s roll', async (templateId) => {
		const codes = [...COMMON, letters(LONGEST[templateId])];
		await queue(codes, templateId);
		await till.page.getByRole('button', { name: `Nyomtatás indítása (${codes.length} db)` }).click();
		const pdf = await printers.Label_Zebra.nextJob();
		for (const dpi of [203, 300]) expect(scanPages(pdf, dpi, templateId), `${dpi} dpi`).toEqual(codes.map((c) => [c]));
	});

	it('on the A4 sheet', async () => {
		const codes = [...COMMON, letters(LONGEST.a4_24)];
		await queue(codes, 'a4_24');
		const { page } = till;
		// The loopback host has no window to print: hold the print container and print it here.
		await page.evaluate(() => (window.print = () => {}));
		await page.getByRole('button', { name: `Nyomtatás indítása (${codes.length} db)` }).click();
		await expect.poll(() => page.locator('#pos-print-root .a4-grid .label').count()).toBe(codes.length);
		const pdf = await page.pdf({ preferCSSPageSize: true });
		for (const dpi of [203, 300]) {
			const [sheet] = scanPages(pdf, dpi, 'a4');
			expect(sheet.sort(), `${dpi} dpi`).toEqual([...codes].sort());
		}
	});
});
