import { describe, expect, it } from 'vitest';
import type { InventoryItem } from '$lib/catalogRecords';
import { formatChange, isLow, matchingLines, pageChips, pageCount, pageSummary, searchKeys } from './stockList';

const line = (product_name: string, sku: string, quantity = 10) =>
	({ product_id: 1, product_name, sku, quantity }) as InventoryItem;

describe('stock list', () => {
	it('marks 5 pieces as low and 6 as not', () => {
		expect([isLow(line('a', '', 5)), isLow(line('a', '', 6))]).toEqual([true, false]);
	});

	it('filters by a part of the name or SKU, ignoring case and surrounding blanks', () => {
		const lines = [line('iPhone tok', 'TOK-15'), line('Fólia', 'FOL-1'), line('Kábel', '')];
		const keys = searchKeys(lines);
		expect(matchingLines(lines, keys, ' tok-1 ').map((l) => l.product_name)).toEqual(['iPhone tok']);
		expect(matchingLines(lines, keys, 'FÓL').map((l) => l.sku)).toEqual(['FOL-1']);
		expect(matchingLines(lines, keys, '   ')).toBe(lines);
		// Name and SKU are searched apart, never as one joined text.
		expect(matchingLines(lines, keys, 'tokTOK')).toEqual([]);
	});

	it.each([
		[1, 10, [1, 2, null, 10]],
		[5, 10, [1, null, 4, 5, 6, null, 10]],
		[10, 10, [1, null, 9, 10]],
		[2, 5, [1, 2, 3, 4, 5]]
	])('page %i of %i shows the chips %j', (current, pages, chips) => {
		expect(pageChips(current, pages)).toEqual(chips);
	});

	it('pages 51 lines as two, the second holding line 51 alone', () => {
		expect(pageCount(51)).toBe(2);
		expect(pageCount(0)).toBe(1);
		expect(pageSummary(2, 51)).toBe('51–51 / 51 db');
		expect(pageSummary(1, 51)).toBe('1–50 / 51 db');
	});

	it.each([
		[3, '+3'],
		[-2, '-2'],
		[0, '0']
	])('shows a change of %i as %s', (n, text) => {
		expect(formatChange(n)).toBe(text);
	});
});
