import { describe, expect, it } from 'vitest';
import type { InventoryItem, Product } from '$lib/catalogRecords';
import { editProblem, localMatch, pieces, piecesProblem, startingStock } from './intakeRules';

describe('typed counts', () => {
	it.each([
		{ text: '3', pieces: 3, starting: 3 },
		{ text: '2.9', pieces: 2, starting: 2 },
		{ text: '0', pieces: 1, starting: 1 },
		{ text: '', pieces: 1, starting: 1 },
		{ text: 'x', pieces: 1, starting: 1 },
		{ text: '-4', pieces: 1, starting: 0 }
	])('"$text": $pieces to book, $starting to start with', ({ text, pieces: p, starting }) => {
		expect(pieces(text)).toBe(p);
		expect(startingStock(text)).toBe(starting);
	});

	// A scanner's code typed into the quantity field is no count: the core refuses it too.
	it.each([
		{ n: 1_000_000, problem: null },
		{ n: 1_000_001, problem: 'A készlet egy lépésben legfeljebb 1 000 000 darabbal változhat' },
		{ n: pieces('5999999999999'), problem: 'A készlet egy lépésben legfeljebb 1 000 000 darabbal változhat' }
	])('$n pieces at once: $problem', ({ n, problem }) => {
		expect(piecesProblem(n)).toBe(problem);
	});
});

describe('editing a log entry', () => {
	it.each([
		{ price: '990', stock: '2', problem: null },
		{ price: '0', stock: '0', problem: null },
		{ price: '', stock: '2', problem: 'Érvényes eladási ár megadása kötelező!' },
		{ price: '-1', stock: '2', problem: 'Érvényes eladási ár megadása kötelező!' },
		{ price: 'abc', stock: '', problem: 'Érvényes eladási ár megadása kötelező!' },
		{ price: '990', stock: '', problem: 'Érvényes darabszám megadása kötelező!' },
		{ price: '990', stock: '-3', problem: 'Érvényes darabszám megadása kötelező!' },
		{ price: '990', stock: '1000001', problem: 'A készlet egy lépésben legfeljebb 1 000 000 darabbal változhat' }
	])('price "$price", stock "$stock": $problem', ({ price, stock, problem }) => {
		expect(editProblem({ name: 'Tok', sku: 'T', price, stock })).toBe(problem);
	});
});

describe('what a code names on the till', () => {
	const inventory = [{ product_id: 1, product_name: 'Tok', sku: 'TOK-1', price: 990, quantity: 4, variant_id: 11 }] as InventoryItem[];
	const catalog = [
		{ id: 1, name: 'Tok', sku: 'TOK-1', barcode: '599000', price: 990, image_url: null },
		{ id: 2, name: 'Kábel', sku: 'KAB', barcode: '', price: 1500, image_url: 'k.png' }
	] as Product[];

	it('an inventory line by its SKU, whatever the case, with its stock and variant', () => {
		expect(localMatch(inventory, catalog, 'tok-1')).toMatchObject({ product_id: 1, current_stock: 4, variant_id: 11 });
	});

	it('a catalog product by its barcode, with the stock the till holds of it', () => {
		expect(localMatch(inventory, catalog, '599000')).toMatchObject({ product_id: 1, current_stock: 4, store_price: 990 });
		expect(localMatch([], catalog, 'kab')).toMatchObject({ product_id: 2, name: 'Kábel', image_url: 'k.png', current_stock: 0 });
	});

	it("a product of several colours by its own code: its first colour's stock, which a booking raises", () => {
		const lines = [
			{ product_id: 1, product_name: 'Tok – Piros', sku: 'TOK-1-P', price: 990, quantity: 7, variant_id: 13 },
			{ product_id: 1, product_name: 'Tok – Fekete', sku: 'TOK-1-F', price: 990, quantity: 16, variant_id: 11 },
			{ product_id: 2, product_name: 'Kábel', sku: 'KAB-X', price: 1500, quantity: 30, variant_id: 10 }
		] as InventoryItem[];
		expect(localMatch(lines, catalog, 'tok-1')).toMatchObject({ product_id: 1, current_stock: 16 });
	});

	it("a colour by its own barcode: that colour's line", () => {
		const lines = [...inventory, { product_id: 1, product_name: 'Tok – Kék', sku: 'TOK-1-K', price: 990, quantity: 2, variant_id: 12 }] as InventoryItem[];
		const coloured = [{ ...catalog[0], variants: [{ id: 12, sku: 'TOK-1-K', name: 'Tok – Kék', barcode: '5990000000129' }] }, catalog[1]];
		expect(localMatch(lines, coloured, '5990000000129')).toMatchObject({ product_name: 'Tok – Kék', current_stock: 2, variant_id: 12 });
		// A colour whose line is not listed books on the product, as its own code would.
		expect(localMatch(inventory, coloured, '5990000000129')).toMatchObject({ product_id: 1, current_stock: 4 });
	});

	it('an empty barcode names nothing', () => {
		expect(localMatch([], catalog, '')).toBeNull();
		expect(localMatch(inventory, catalog, 'ismeretlen')).toBeNull();
	});
});
