// Every label template printed with codes of 3 to 48 characters, measured in Chromium as the
// label document lays them out: the texts of each label (store and brand, name, code, price)
// and its bars lie inside the label and clear of each other, and the price is whole.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { hookCommands } from './commands';
import { queueCodes, stockForLabels } from './labelStock';
import { signIn, startTill, stopAll, type Till } from './till';

// Unbroken codes, nothing to break a line at but the characters themselves: digits (two to a
// bar symbol, so the long ones still get bars on the wider labels) and letters with digits.
const DIGITS = '599912345678901234567890123456789012345678901234567890';
const MIXED = 'M0W1X2Y3Z4AB5CD6EF7GH8IJ9KLMNOPQRSTUVWQXYZ0123456789';
const CODES = [3, 13, 20, 40, 48].flatMap((n) => [DIGITS.slice(0, n), MIXED.slice(0, n)]);
const NAME = 'Szilikon tok iPhone 15 Pro';
const PRICE = 1249990;
const TEMPLATES = ['50x30', '60x40', '40x20', '70x35', 'a4_24'];

let till: Till;
let rendered: Page;
let printed: string[] = [];

beforeAll(async () => {
	till = await startTill();
	await hookCommands(till.page, ({ cmd, args }) => {
		if (cmd !== 'print_label_direct') return undefined;
		printed.push(String(args.html));
		return { answer: 'Nyomtatás elindítva: teszt' };
	});
	await signIn(till);
	stockForLabels(till, CODES.map((sku) => ({ sku, name: NAME, price: PRICE })));
	rendered = await till.browser.newPage();
	await rendered.emulateMedia({ media: 'print' });
});

afterAll(() => stopAll(till));

interface Part {
	part: string;
	box: [number, number, number, number];
	cut: boolean;
}
interface Measured {
	label: [number, number, number, number];
	parts: Part[];
	price: string;
}

/** Each label's box and the boxes of its parts in mm, the texts' own extents (a text cut off by
 *  its box, or running out of it, shows here as it is laid out). */
function measure(page: Page, root: string): Promise<Measured[]> {
	return page.evaluate((root) => {
		const mm = (px: number) => Math.round((px * 2540) / 96) / 100;
		type Box = [number, number, number, number];
		const union = (rects: DOMRect[]): Box | null => {
			const r = rects.filter((x) => x.width > 0 && x.height > 0);
			if (r.length === 0) return null;
			return [Math.min(...r.map((x) => x.left)), Math.min(...r.map((x) => x.top)), Math.max(...r.map((x) => x.right)), Math.max(...r.map((x) => x.bottom))];
		};
		const textBox = (el: Element): Box | null => {
			if (el instanceof SVGElement) return union([el.getBoundingClientRect()]);
			const range = document.createRange();
			range.selectNodeContents(el);
			const text = union([...range.getClientRects()]);
			// A text cut short on purpose (an ellipsis, a clamp to its lines) shows within its box.
			const style = getComputedStyle(el);
			if (!text || (style.textOverflow !== 'ellipsis' && style.webkitLineClamp === 'none')) return text;
			const own = el.getBoundingClientRect();
			return [Math.max(text[0], own.left), Math.max(text[1], own.top), Math.min(text[2], own.right), Math.min(text[3], own.bottom)];
		};
		const PARTS: [string, string][] = [
			['store', '.store-name, .store-badge'],
			['brand', '.brand-name, .brand-tag'],
			['name', '.product-name, .compact-title, .shelf-title'],
			['code', '.sku-text, .barcode-none, svg text'],
			['bars', 'svg g'],
			['price', '.price-tag, .compact-price, .price-big']
		];
		return [...document.querySelectorAll(`${root} .label`)].map((label) => {
			const l = label.getBoundingClientRect();
			const rel = (b: Box): Box => [mm(b[0] - l.left), mm(b[1] - l.top), mm(b[2] - l.left), mm(b[3] - l.top)];
			const parts: { part: string; box: Box; cut: boolean }[] = [];
			for (const [part, selector] of PARTS) {
				for (const el of label.querySelectorAll(selector)) {
					const b = textBox(el);
					if (!b) continue;
					// A box between it and the label that hides what runs out of it cuts it off.
					let cut = false;
					for (let a = el.parentElement; a && a !== label; a = a.parentElement) {
						if (getComputedStyle(a).overflow === 'visible') continue;
						const r = a.getBoundingClientRect();
						if (b[0] < r.left - 0.5 || b[1] < r.top - 0.5 || b[2] > r.right + 0.5 || b[3] > r.bottom + 0.5) cut = true;
					}
					parts.push({ part, box: rel(b), cut });
				}
			}
			return {
				label: rel([l.left, l.top, l.right, l.bottom]),
				parts,
				price: label.querySelector('.price-tag, .compact-price, .price-big')?.textContent ?? ''
			};
		});
	}, root);
}

// Glyph boxes reach a little past their line; a hair of overlap is no collision.
const HAIR = 0.05;

function problems(labels: Measured[], price: string): string[] {
	const out: string[] = [];
	labels.forEach(({ label, parts, price: shown }, i) => {
		const code = CODES[i];
		if (shown !== price) out.push(`${code}: price reads "${shown}"`);
		for (const { part, box, cut } of parts) {
			if (cut) out.push(`${code}: ${part} ${JSON.stringify(box)} is cut off by its box`);
			if (box[0] < label[0] - HAIR || box[1] < label[1] - HAIR || box[2] > label[2] + HAIR || box[3] > label[3] + HAIR)
				out.push(`${code}: ${part} ${JSON.stringify(box)} leaves the label ${JSON.stringify(label)}`);
		}
		parts.forEach((a, j) => {
			for (const b of parts.slice(j + 1)) {
				const w = Math.min(a.box[2], b.box[2]) - Math.max(a.box[0], b.box[0]);
				const h = Math.min(a.box[3], b.box[3]) - Math.max(a.box[1], b.box[1]);
				// The code under the bars belongs to them.
				if ((a.part === 'bars' && b.part === 'code') || (a.part === 'code' && b.part === 'bars')) {
					if (h > HAIR && w > HAIR && a.box[1] < b.box[1] === (a.part === 'bars')) continue;
				}
				if (w > HAIR && h > HAIR) out.push(`${code}: ${a.part} ${JSON.stringify(a.box)} overlaps ${b.part} ${JSON.stringify(b.box)}`);
			}
		});
	});
	return out;
}

describe('labels keep their layout with long codes', () => {
	it.each(TEMPLATES)('on %s', async (templateId) => {
		await queueCodes(till, CODES, templateId);
		const { page } = till;
		const price = (await page.locator('.picker .price').first().innerText()).trim();
		let labels: Measured[];
		if (templateId === 'a4_24') {
			// The loopback host has no window to print: the sheet stays in the print container.
			await page.evaluate(() => (window.print = () => {}));
			await page.getByRole('button', { name: `Nyomtatás indítása (${CODES.length} db)` }).click();
			await expect.poll(() => page.locator('#pos-print-root .label').count()).toBe(CODES.length);
			await page.emulateMedia({ media: 'print' });
			labels = await measure(page, '#pos-print-root').finally(() => page.emulateMedia({ media: null }));
		} else {
			printed = [];
			await page.getByRole('button', { name: `Nyomtatás indítása (${CODES.length} db)` }).click();
			await expect.poll(() => printed.length).toBe(1);
			// Without its print script, which would print and close the window.
			await rendered.setContent(printed[0].replace(/<script>[\s\S]*?<\/script>/, ''));
			labels = await measure(rendered, 'body');
		}
		expect(labels).toHaveLength(CODES.length);
		expect(problems(labels, price), templateId).toEqual([]);
	});
});
