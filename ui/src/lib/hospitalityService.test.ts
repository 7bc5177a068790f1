import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import { expectGivesUpAt, holdingFetch } from '$lib/testing/silentBackend';
import { BUILT_IN_BACKEND_URL } from './backendUrls';
import { TIMEOUT_TEXT, WAIT_MS } from './timeLimit';
import {
	buildMenu,
	courseOf,
	createTable,
	deleteOrderItem,
	listTables,
	listZones,
	loadMenuProducts,
	normalizeTables,
	openTable,
	payOrderItems,
	payOrderPartial,
	transferTable,
	updateReservation,
	addOrderItem,
	createReservation,
	listReservations
} from './hospitalityService';

let fetchMock: ReturnType<typeof vi.fn>;

function answer(status: number, body: string) {
	fetchMock = vi.fn(async () => new Response(body, { status }));
	vi.stubGlobal('fetch', fetchMock);
}

const sent = (n = 0) => {
	const [url, init] = fetchMock.mock.calls[n] as [string, RequestInit];
	return {
		url,
		method: init.method,
		headers: init.headers as Record<string, string>,
		body: init.body === undefined ? undefined : JSON.parse(init.body as string)
	};
};

beforeEach(() => localStorage.clear());
afterEach(() => removeShell());

describe('connection', () => {
	it.each([
		['nothing set: the built-in address, no token', {}, {}, BUILT_IN_BACKEND_URL, undefined],
		['trailing slashes cut, cashier token first', { api_url: 'https://h.test//', backend_token: 'C', pos_token: 'D' }, {}, 'https://h.test', 'Bearer C'],
		['device token next', { api_url: 'https://h.test', pos_token: 'D' }, {}, 'https://h.test', 'Bearer D'],
		['a token in web storage is never read', {}, { pos_token: 'L1', backend_token: 'L2' }, BUILT_IN_BACKEND_URL, undefined]
	])('%s', async (_l, settings: Record<string, string>, stored: Record<string, string>, base, auth) => {
		for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
		mockShell({ get_setting: ({ key }) => settings[key as string] ?? null });
		answer(200, '[]');
		await listZones();
		const { url, headers } = sent();
		expect(url).toBe(`${base}/api/hospitality/zones`);
		expect(headers.Authorization).toBe(auth);
		expect(headers['Content-Type']).toBe('application/json');
	});

	it('writes no token into web storage', async () => {
		mockShell({ get_setting: ({ key }) => (key === 'backend_token' ? 'secret' : null) });
		answer(200, '[]');
		await listZones();
		expect(Object.keys(localStorage)).toEqual([]);
	});
});

describe('path values', () => {
	beforeEach(() => mockShell({ get_setting: ({ key }) => (key === 'api_url' ? 'https://h.test' : null) }));

	it.each(['.', '..', '%2e%2e', ''])('refuses the segment "%s" before any request', async (id) => {
		answer(200, '{}');
		await expect(openTable(id, { waiter_name: 'A', guest_count: 2, notes: '' })).rejects.toThrow('Érvénytelen azonosító');
		expect(fetchMock).not.toHaveBeenCalled();
	});

	it('encodes the ids of every kind of path', async () => {
		answer(200, '{}');
		await transferTable('../zones', 3);
		await deleteOrderItem('1/2');
		await updateReservation('r?1', { status: 'seated' });
		expect(fetchMock.mock.calls.map(([u]) => String(u).slice('https://h.test'.length))).toEqual([
			'/api/hospitality/tables/..%2Fzones/transfer',
			'/api/hospitality/order-items/1%2F2',
			'/api/hospitality/reservations/r%3F1'
		]);
	});
});

describe('requests and refusals', () => {
	beforeEach(() => mockShell({ get_setting: () => null }));

	it('leaves out what is empty', async () => {
		answer(200, '{}');
		await addOrderItem(5, { product_id: null, product_name: 'Kávé', quantity: 1, unit_price: 790, course: 'beverage', notes: '' });
		expect(sent().body).toEqual({ product_name: 'Kávé', quantity: 1, unit_price: 790, course: 'beverage' });
		answer(200, '{}');
		await createReservation({
			table_id: 3, guest_name: 'Kiss', guest_phone: '', guest_email: '', guest_count: 2,
			reservation_time: '2025-06-01T19:30:00', duration_minutes: 120, notes: '', set_table_reserved: true
		});
		expect(sent().body).toEqual({
			table_id: 3, guest_name: 'Kiss', guest_count: 2, reservation_time: '2025-06-01T19:30:00',
			duration_minutes: 120, set_table_reserved: true
		});
		answer(200, '[]');
		await listReservations({ status: 'confirmed', date: '2025-06-01' });
		expect(sent().url).toBe(`${BUILT_IN_BACKEND_URL}/api/hospitality/reservations?status=confirmed&date=2025-06-01`);
	});

	it.each([
		['message first', 409, '{"message":"Már fizetve","error":"x"}', 'Már fizetve', 'Már fizetve'],
		['error next', 400, '{"error":"locked"}', 'locked', 'locked'],
		['not JSON', 502, '<html>', 'Tételes fizetés sikertelen', 'Részfizetés sikertelen']
	])('a refused payment, %s', async (_l, status, body, itemsText, partialText) => {
		answer(status, body);
		await expect(payOrderItems(1, [2], 'card')).rejects.toThrow(itemsText);
		answer(status, body);
		await expect(payOrderPartial(1, 100, 'card')).rejects.toThrow(partialText);
	});

	it('keeps its fixed text where the body is not asked', async () => {
		answer(500, '{"message":"belső"}');
		await expect(openTable(1, { waiter_name: 'A', guest_count: 2, notes: '' })).rejects.toThrow('Asztalszámla nyitása sikertelen');
		answer(503, '');
		await expect(listTables()).rejects.toThrow('Asztalok betöltése sikertelen: 503');
	});

	it('takes the created table from its table field or the answer itself', async () => {
		const t = { zone_id: 1, table_number: 'T-1', shape: 'rect', seats: 4, pos_x: 1, pos_y: 2, width: 3, height: 4, rotation: 0 };
		answer(201, JSON.stringify({ table: { id: 9, ...t } }));
		expect((await createTable(t)).id).toBe(9);
		answer(201, JSON.stringify({ id: 10, ...t }));
		expect((await createTable(t)).id).toBe(10);
	});

	it('gives up on a backend that never answers, with a text the cashier can read', async () => {
		vi.useFakeTimers();
		vi.stubGlobal('fetch', holdingFetch());
		await expectGivesUpAt(payOrderPartial(1, 100, 'card'), WAIT_MS, TIMEOUT_TEXT);
		vi.useRealTimers();
	});
});

describe('table list', () => {
	it('gives the same view for nested and flat entries', () => {
		const order = { id: 5, total_amount: 100 };
		const items = [{ id: 1, product_name: 'x', quantity: 1, unit_price: 100, total_price: 100 }];
		const nested = normalizeTables([{ table: { id: 1, zone_id: 2, table_number: 1 }, active_order: order, active_items: items }]);
		const flat = normalizeTables([{ id: 1, zone_id: 2, table_number: 1, active_order: order, active_items: items }]);
		for (const [view] of [nested, flat]) {
			expect(view).toMatchObject({ id: 1, zone_id: 2, active_order: order, active_items: items });
			expect(view.table).toMatchObject({ id: 1, zone_id: 2 });
		}
		expect(normalizeTables([{ id: 2, zone_id: 1, table_number: 2 }])[0]).toMatchObject({ active_order: null, active_items: [] });
		expect(normalizeTables({ tables: [] })).toEqual([]);
	});
});

describe('menu', () => {
	it.each([
		['Italok', 'beverage'],
		['Köretek', 'side'],
		['Desszertek', 'dessert'],
		['Pizza', 'main'],
		['Levesek', 'appetizer'],
		['Sörök', 'beverage'],
		['', 'main']
	])('the category %s gives the course %s', (category, course) => {
		expect(courseOf({ category_name: category })).toBe(course);
	});

	it('falls back to category, then product type, for the course', () => {
		expect(courseOf({ category: 'Appetizer' })).toBe('appetizer');
		expect(courseOf({ product_type: 'drink' })).toBe('beverage');
	});

	it('keeps only named, priced dishes that are not drop-shipped or of another trade', () => {
		const menu = buildMenu({
			items: [
				{ id: '42', name: ' Gulyás ', price: '2490', category_name: 'Levesek', sku: 'G-1' },
				{ id: 43, name: 'Tok', price: 1990, sku: 'PT-1' },
				{ id: 44, name: 'Jegy', price: 1990, sku: 'TT-1' },
				{ id: 45, name: 'Futár', price: 1990, sku: 'FD-1' },
				{ id: 46, name: 'Ingyen', price: 0 },
				{ id: 47, name: '  ', price: 100 },
				{ id: 48, name: 'Dropship', price: 100, is_dropship: true },
				{ id: 49, name: 'Tea', price: 590, category: 'Italok' }
			]
		});
		expect(menu).toEqual([
			{ id: 42, name: 'Gulyás', price: 2490, category_name: 'Levesek', course: 'appetizer', sku: 'G-1', image_url: '' },
			{ id: 49, name: 'Tea', price: 590, category_name: 'Italok', course: 'beverage', sku: '', image_url: '' }
		]);
		expect(buildMenu({ data: [{ id: 1, name: 'A', price: 1 }] })).toHaveLength(1);
		expect(buildMenu({ products: [{ id: 1, name: 'A', price: 1 }] })).toHaveLength(1);
		expect(buildMenu('nope')).toEqual([]);
	});

	it('answers an empty menu on any failure', async () => {
		mockShell({ get_setting: () => null });
		answer(500, '[]');
		expect(await loadMenuProducts()).toEqual([]);
		vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
		expect(await loadMenuProducts()).toEqual([]);
		answer(200, '[{"id":1,"name":"Tea","price":590}]');
		expect(await loadMenuProducts()).toHaveLength(1);
		expect(sent().url).toBe(`${BUILT_IN_BACKEND_URL}/api/products?limit=500&in_stock=false&is_dropship=false`);
	});
});
