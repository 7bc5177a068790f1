// What a viewer and a scanner make of a PDF: poppler's pdfinfo and pdftotext, and zbar's
// zbarimg over the pages as pdftoppm rasterises them. A missing tool fails the test, never
// passes it unread.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

function run(cmd: string, args: string[]): string {
	const r = spawnSync(cmd, args, { encoding: 'utf8' });
	if (r.error) throw new Error(`${cmd} is missing: run scripts/setup.sh (it installs poppler-utils and zbar-tools)`);
	if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')}: ${r.stderr.trim() || `exit ${r.status}`}`);
	return r.stdout;
}

/** pdfinfo's fields ("Pages", "Page size", "Title", …); throws when it cannot open the file. */
export function pdfInfo(file: string): Record<string, string> {
	const fields: Record<string, string> = {};
	for (const line of run('pdfinfo', [file]).split('\n')) {
		const m = /^([^:]+):\s*(.*)$/.exec(line);
		if (m) fields[m[1]] = m[2];
	}
	return fields;
}

/** The text as pdftotext lays it out, its runs of blanks made one. */
export function pdfText(file: string): string {
	return run('pdftotext', ['-layout', file, '-']).replace(/[ \t]+/g, ' ');
}

export interface CodeScan {
	/** The resolution the pages are rasterised at. */
	dpi?: number;
	/** Black and white with no anti-aliasing, as a label printer prints, instead of grey. */
	mono?: boolean;
	/** The one symbology zbar looks for ("code128"), instead of every one it knows. */
	only?: string;
}

/** Every code zbarimg reads on each page, in page order. */
export function pdfPageCodes(file: string, { dpi = 203, mono = false, only }: CodeScan = {}): string[][] {
	const dir = mkdtempSync(join(tmpdir(), 'dorvo-pdf-'));
	try {
		const colour = mono ? ['-mono', '-aa', 'no', '-aaVector', 'no'] : ['-gray', '-png'];
		run('pdftoppm', ['-r', String(dpi), ...colour, file, join(dir, 'page')]);
		const symbologies = only ? ['-Sdisable', `-S${only}.enable`] : [];
		const pages = readdirSync(dir).sort();
		// zbarimg answers 4 when a page holds no code: that is an answer, not a failure.
		return pages.map((p) => {
			const r = spawnSync('zbarimg', ['-q', '--raw', ...symbologies, join(dir, p)], { encoding: 'utf8' });
			if (r.error) throw new Error('zbarimg is missing: run scripts/setup.sh (it installs zbar-tools)');
			if (r.status !== 0 && r.status !== 4) throw new Error(`zbarimg: ${r.stderr.trim() || `exit ${r.status}`}`);
			return r.stdout.split('\n').filter((l) => l !== '');
		});
	} finally {
		rmSync(dir, { recursive: true, force: true });
	}
}

/** Every code zbarimg reads on the pages, in page order. */
export const pdfCodes = (file: string, scan: CodeScan = {}): string[] => pdfPageCodes(file, scan).flat();
