import { describe, expect, it } from 'vitest';
import type { StockAuditDetail, StockAuditItem } from '$lib/catalogRecords';
import { auditFigures, differenceText, itemEdge, keptBy, productItem, type AuditFilter } from './auditRules';
import { reportBody } from './auditReport';

const item = (id: number, fields: Partial<StockAuditItem> = {}) =>
	({ id, product_id: 1, product_name: 'Tok', expected_quantity: 5, counted_quantity: null, difference: null, note: null, ...fields }) as StockAuditItem;

describe('an item against what the system expects (5)', () => {
	const filters: AuditFilter[] = ['all', 'pending', 'diff', 'matched'];
	it.each([
		{ count: null, edge: 'pending', kept: ['all', 'pending'] },
		{ count: 0, edge: 'deficit', kept: ['all', 'diff'] },
		{ count: 7, edge: 'surplus', kept: ['all', 'diff'] },
		{ count: 5, edge: 'matching', kept: ['all', 'matched'] }
	])('count $count is $edge', ({ count, edge, kept }) => {
		expect(itemEdge(count, 5)).toBe(edge);
		expect(filters.filter((f) => keptBy(f, count, 5))).toEqual(kept);
	});
});

describe('the differences line', () => {
	// Against 5 of each; the figure above the line counts the differing items.
	it.each([
		{ counts: [5, 5], text: 'Nincs eltérés', differing: 0 },
		{ counts: [6, 5], text: '+1 db többlet', differing: 1 },
		{ counts: [4, 3], text: '-3 db hiány', differing: 2 },
		{ counts: [9, 1], text: '+4 db többlet · -4 db hiány', differing: 2 },
		{ counts: [5, 2, 8, 5], text: '+3 db többlet · -3 db hiány', differing: 2 }
	])('$counts: $text', ({ counts, text, differing }) => {
		const items = counts.map((_, i) => item(i + 1));
		const map = new Map(counts.map((c, i) => [i + 1, c] as [number, number]));
		expect(differenceText(auditFigures(items, map))).toBe(text);
		expect(auditFigures(items, map).differing).toBe(differing);
	});

	it('says what the row says for a colour scanned twice against a stock of 4', () => {
		const colours = [item(1, { variant_id: 11, expected_quantity: 4 }), item(2, { variant_id: 12, expected_quantity: 1 })];
		expect(differenceText(auditFigures(colours, new Map([[1, 2]])))).toBe('-2 db hiány');
	});
});

describe("a product's own item", () => {
	it('is the one without a variant, else the first variant, never another product', () => {
		const colours = [item(1, { variant_id: 30 }), item(2, { variant_id: 12 }), item(3, { product_id: 2 })];
		expect(productItem(colours, 1)?.id).toBe(2);
		expect(productItem([...colours, item(4, { variant_id: null })], 1)?.id).toBe(4);
		expect(productItem(colours, 9)).toBeUndefined();
	});
});

describe('the report', () => {
	it('gives an uncounted item no difference, whatever the record holds', () => {
		const detail = {
			audit: { pid: 'abc', started_at: 's', finished_at: 'f', notes: null, discrepancy_items: 1 },
			items: [item(1, { counted_quantity: 3, difference: -2 }), item(2, { difference: -5 })]
		} as unknown as StockAuditDetail;
		expect(reportBody(detail).items.map((i) => [i.counted_quantity, i.difference])).toEqual([
			[3, -2],
			[null, null]
		]);
	});
});
