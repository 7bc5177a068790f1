import { describe, expect, it } from 'vitest';
import type { InventoryItem } from '$lib/catalogRecords';
import type { SystemPrinter } from '$lib/records';
import {
	addToQueue,
	clampCopies,
	copiesByStock,
	filterInventory,
	isLabelPrinter,
	labelCount,
	linkedItem,
	moreMatchesText,
	PICKER_ROWS,
	readCopiesField,
	pickLabelPrinter,
	removeAt
} from './labelQueue';
import type { LabelQueueItem } from './labelDocument';

const item = (f: Partial<InventoryItem>): InventoryItem => ({
	product_id: 1,
	product_pid: 'p1',
	product_name: 'Szilikon tok',
	sku: 'TOK-1',
	price: 2990,
	category_id: 1,
	quantity: 4,
	...f
});

describe('the queue', () => {
	it('merges an item added twice into one entry of two copies', () => {
		const a = item({});
		const q = addToQueue(addToQueue([], a), a);
		expect(q).toEqual([{ id: 'p1', name: 'Szilikon tok', sku: 'TOK-1', price: 2990, brand: 'Prémium', quantity: 2 }]);
	});

	it.each([
		['pid', item({ product_pid: 'p9', sku: 'S' }), 'p9'],
		['sku without a pid', item({ product_pid: '', sku: 'S' }), 'S'],
		['id without either', item({ product_pid: '', sku: '', product_id: 42 }), '42']
	])('identifies an entry by its %s', (_, it_, id) => {
		expect(addToQueue([], it_)[0].id).toBe(id);
	});

	it('merges by SKU when the pid differs', () => {
		const q = addToQueue(addToQueue([], item({ product_pid: 'a' })), item({ product_pid: 'b' }), 3);
		expect(q).toHaveLength(1);
		expect(q[0].quantity).toBe(4);
	});

	it('keeps two products without SKUs apart', () => {
		const q = addToQueue(addToQueue([], item({ product_pid: 'a', sku: '' })), item({ product_pid: 'b', sku: '' }));
		expect(q).toHaveLength(2);
	});

	it('counts a copy for an entry whose quantity is 0 or not a number', () => {
		const q = [{ quantity: 3 }, { quantity: 0 }, { quantity: Number.NaN }] as LabelQueueItem[];
		expect(labelCount(q)).toBe(5);
	});

	it.each([
		[3, 1, 1, 1],
		[3, 2, 2, 1],
		[1, 0, 0, 0]
	])('removing from %i entries at %i with preview %i leaves preview %i', (n, at, preview, after) => {
		const q = Array.from({ length: n }, (_, i) => addToQueue([], item({ product_pid: `p${i}`, sku: `S${i}` }))[0]);
		const r = removeAt(q, at, preview);
		expect(r.queue).toHaveLength(n - 1);
		expect(r.preview).toBe(after);
	});

	it('sets copies by stock, at least one, one for an unknown SKU', () => {
		const inv = [item({ sku: 'A', quantity: 7 }), item({ sku: 'B', quantity: 0 })];
		const q = [{ sku: 'A', quantity: 1 }, { sku: 'B', quantity: 1 }, { sku: 'C', quantity: 9 }] as LabelQueueItem[];
		expect(copiesByStock(q, inv).map((e) => e.quantity)).toEqual([7, 1, 1]);
	});

	it.each([
		['0', 1],
		['abc', 1],
		['12', 12],
		['10000', 9999],
		[2.7, 2]
	])('keeps the quantity box value %j at %i', (v, n) => {
		expect(clampCopies(v)).toBe(n);
	});
});

describe('the quantity box', () => {
	it.each([
		// typed, leaving, copies used (null: the count stays), what the box shows
		['100000', false, 9999, '9999'],
		['100000', true, 9999, '9999'],
		['1e5', false, 9999, '9999'],
		['9999', false, 9999, '9999'],
		['12', false, 12, '12'],
		['2.7', true, 2, '2'],
		[' 7 ', true, 7, '7'],
		['', false, null, ''],
		['0', false, null, '0'],
		['-3', false, null, '-3'],
		['', true, 1, '1'],
		['0', true, 1, '1'],
		['-3', true, 1, '1'],
		['abc', true, 1, '1']
	])('%j (leaving: %s) uses %j and shows %j', (raw, leaving, copies, text) => {
		expect(readCopiesField(raw, leaving)).toEqual({ copies, text });
	});
});

describe('picking', () => {
	const inv = [
		item({ product_id: 1, product_name: 'Szilikon tok Kék', sku: 'TOK-KEK' }),
		item({ product_id: 2, product_name: 'USB-C kábel', sku: 'KAB-1' })
	];

	it.each([
		['', 2],
		['  ', 2],
		['kék', 1],
		['kab', 1],
		['x', 0]
	])('search %j keeps %i items', (q, n) => {
		expect(filterInventory(inv, q)).toHaveLength(n);
	});

	it.each([
		[PICKER_ROWS - 1, null],
		[PICKER_ROWS, null],
		[PICKER_ROWS + 1, '… és még 1 találat — szűkítse a keresést'],
		[1255, '… és még 955 találat — szűkítse a keresést'],
		[12_300, '… és még 12 000 találat — szűkítse a keresést']
	])('%i matches say %j under the list', (n, text) => {
		expect(moreMatchesText(n)?.replace(/\s/g, ' ') ?? null).toBe(text);
	});

	it.each([
		['KAB-1', null, 2],
		[null, '1', 1],
		['nope', '2', 2],
		['nope', null, undefined]
	])('a link with sku %j and product %j finds item %j', (sku, product, id) => {
		expect(linkedItem(inv, sku, product)?.product_id).toBe(id);
	});
});

describe('the label printer', () => {
	const printer = (name: string, is_default = false, is_label_printer = false): SystemPrinter => ({
		name,
		is_default,
		status: '',
		is_label_printer
	});
	// An office laser of a maker that makes label printers too, the default; a queue named for
	// labels; a label printer that says nothing of itself; one whose model or paper says so.
	const shop = [printer('Brother_HL_L2350DW', true), printer('Label_A4_only'), printer('Godex_G500'), printer('QL_700', false, true)];

	it.each([
		[shop, '', 'QL_700'],
		[shop, 'Godex_G500', 'Godex_G500'],
		[shop, 'Brother_HL_L2350DW', 'Brother_HL_L2350DW'],
		// A choice whose printer is gone leaves the one that says it prints labels.
		[shop, 'Gone', 'QL_700'],
		// None says so and none is chosen: neither the default nor a name is taken for one.
		[shop.slice(0, 3), '', undefined],
		[shop.slice(0, 3), 'Gone', undefined],
		[[], '', undefined]
	])('of %j with %j chosen is %j', (printers, chosen, name) => {
		expect(pickLabelPrinter(printers, chosen)?.name).toBe(name);
	});

	it.each([
		['Brother_HL_L2350DW', '', false],
		['Label_A4_only', '', false],
		['Label_A4_only', 'Label_A4_only', true],
		['Godex_G500', 'QL_700', false],
		['QL_700', 'Godex_G500', true]
	])('%j with %j chosen may be sized: %j', (name, chosen, may) => {
		expect(isLabelPrinter(shop.find((p) => p.name === name), chosen)).toBe(may);
	});
});
