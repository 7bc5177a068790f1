import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
	buildQuickProductPayload,
	findServerProductByCode,
	lookupCatalogBarcode,
	quickCreateProduct,
	quickUpdateServerProduct
} from './catalogService';
import { codedRefusal, mockShell, removeShell } from '$lib/testing/mockShell';

type Fetch = ReturnType<typeof vi.fn>;
let fetchMock: Fetch;

const json = (status: number, body: unknown) =>
	new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

beforeEach(() => {
	localStorage.clear();
	fetchMock = vi.fn(async () => json(200, { pid: 'from-fetch' }));
	vi.stubGlobal('fetch', fetchMock);
	vi.spyOn(console, 'error').mockImplementation(() => {});
	vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(removeShell);

describe('QuickProductPayload', () => {
	it.each([
		[
			'only name, SKU and price',
			{ name: 'Tok', sku: 'T1', price: 990 },
			{ store_price: 990, brand: null, description: null, category_id: 73, target_category_id: null, stock_quantity: 1, is_active: false }
		],
		['a stock of 0 and a null category stay', { name: 'T', sku: 'S', price: 1, stock_quantity: 0, category_id: null }, { stock_quantity: 0, category_id: null }],
		['empty brand, target category 0', { name: 'T', sku: 'S', price: 1, brand: '', target_category_id: 0 }, { brand: null, target_category_id: null }],
		['given store price and state', { name: 'T', sku: 'S', price: 1, store_price: 2, is_active: true }, { store_price: 2, is_active: true }]
	])('%s', (_, fields, expected) => {
		expect(buildQuickProductPayload(fields)).toMatchObject(expected);
	});

	it('leaves missing members out rather than sending them as null', () => {
		const payload = buildQuickProductPayload({ name: 'T' } as never);
		expect(Object.keys(payload)).not.toContain('sku');
	});
});

describe('quickCreateProduct', () => {
	// The page may post the product itself only when no core command can have done it.
	it.each([
		['no shell', null, true],
		['command not in this core', codedRefusal('Command quick_create_product not found', 'command_not_found'), true],
		['time-out after sending', 'Kapcsolódási hiba (https://x/api/products): Timeout was reached', false],
		['unreadable answer', 'JSON dekódolási hiba: syntax error', false],
		['backend refusal', 'Termék létrehozása sikertelen (409): exists', false],
		['local write failure', 'database is locked', false]
	])('%s: posts itself = %s', async (_, failure, posts) => {
		if (failure !== null) {
			mockShell({
				get_setting: () => null,
				quick_create_product: () => {
					throw failure;
				}
			});
		}
		const run = quickCreateProduct({ name: 'Tok', sku: 'T1', price: 990 });
		if (posts) await expect(run).resolves.toEqual({ pid: 'from-fetch' });
		else await expect(run).rejects.toThrow(failure!);
		const posted = fetchMock.mock.calls.filter(([url]) => String(url).endsWith('/api/products'));
		expect(posted.length).toBe(posts ? 1 : 0);
	});

	it('answers the command result and pulls the catalog in the background', async () => {
		const invoke = mockShell({ quick_create_product: () => ({ pid: 'p1' }) });
		await expect(quickCreateProduct({ name: 'Tok', sku: 'T1', price: 990 })).resolves.toEqual({ pid: 'p1' });
		expect(invoke.mock.calls.map(([cmd]) => cmd)).toEqual(['quick_create_product', 'pull_catalog']);
		expect(fetchMock).not.toHaveBeenCalled();
	});

	it('rejects with the backend body when its own post is refused', async () => {
		fetchMock.mockResolvedValueOnce(new Response('duplicate sku', { status: 409 }));
		await expect(quickCreateProduct({ name: 'T', sku: 'S', price: 1 })).rejects.toThrow(
			'Termék létrehozása sikertelen: duplicate sku'
		);
	});
});

describe('lookupCatalogBarcode', () => {
	it('answers a blank code itself', async () => {
		expect(await lookupCatalogBarcode('   ')).toEqual({ status: 'invalid_barcode', error: 'Üres vonalkód' });
		expect(fetchMock).not.toHaveBeenCalled();
	});

	it('falls back to the backend when the command fails, and reports an unreachable one', async () => {
		mockShell({
			get_setting: () => null,
			lookup_catalog_barcode: () => {
				throw codedRefusal('Command lookup_catalog_barcode not found', 'command_not_found');
			}
		});
		fetchMock.mockRejectedValueOnce(new TypeError('Failed to fetch'));
		const answer = await lookupCatalogBarcode(' 599 ');
		expect(JSON.parse(fetchMock.mock.calls[0][1].body)).toEqual({ barcode: '599' });
		expect(answer).toEqual({ status: 'not_found', barcode: '599', message: 'Hálózati hiba: Failed to fetch' });
	});
});

describe('findServerProductByCode', () => {
	it.each([
		['AB-1', 'first'],
		['ab', null]
	])('code %s', async (code, want) => {
		fetchMock.mockResolvedValueOnce(
			json(200, { items: [{ sku: 'ab-1', name: 'first' }, { sku: 'AB-10', name: 'second' }] })
		);
		const found = await findServerProductByCode(code);
		expect(found?.name ?? null).toBe(want);
		expect(String(fetchMock.mock.calls[0][0])).toContain(`/api/products?search=${code}&limit=5`);
	});
});

describe('quickUpdateServerProduct', () => {
	it.each([
		['a JSON error', () => json(422, { error: 'A bolti ár nem lehet negatív' }), 'A bolti ár nem lehet negatív'],
		['a JSON message', () => json(404, { message: 'Nincs ilyen termék: X-1' }), 'Nincs ilyen termék: X-1'],
		['plain text', () => new Response('locked', { status: 423 }), 'locked'],
		['JSON without words', () => json(500, { code: 'E1' }), '{"code":"E1"}']
	])('rejects a refusal in %s with the backend\'s words', async (_kind, answer, words) => {
		fetchMock.mockResolvedValueOnce(answer());
		await expect(quickUpdateServerProduct({ barcode: 'X-1', stock_quantity: 3 })).rejects.toThrow(
			`Készlet frissítése sikertelen: ${words}`
		);
	});
});
