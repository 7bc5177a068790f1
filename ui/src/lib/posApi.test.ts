import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from './posApi';
import { coreCommandTable } from './testing/coreSource';
import { mockShell, removeShell } from './testing/mockShell';

type Wrapper = (...params: unknown[]) => Promise<unknown>;
const call = (name: string, params: unknown[]) =>
	((api as unknown as Record<string, Wrapper>)[name])(...params);
const snakeCase = (name: string) => name.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`);

afterEach(() => {
	removeShell();
	localStorage.clear();
});

describe('inside the shell', () => {
	let invoke: ReturnType<typeof mockShell>;
	beforeEach(() => {
		invoke = mockShell();
	});

	// The types hold each wrapper to some command's keys (commands.test.ts holds those to the
	// core's); a wrapper that sends another command of the same keys, or a parameter under
	// another key of its kind, passes them. Every wrapper is named after its command.
	const wrappers = Object.entries(api as unknown as Record<string, unknown>).filter(
		([name, value]) => typeof value === 'function' && snakeCase(name) in coreCommandTable()
	);

	it('finds the wrappers by their names', () => {
		expect(wrappers.length).toBeGreaterThan(60);
	});

	it.each(wrappers.map(([name]) => name))('%s sends the command of its name', async (w) => {
		await call(w, []);
		expect(invoke).toHaveBeenCalledTimes(1);
		expect(invoke.mock.calls[0][0]).toBe(snakeCase(w));
	});

	it.each([
		{ w: 'createOrder', p: [{ total: 1 }], args: { order: { total: 1 } } },
		{ w: 'createOrder', p: [{ total: 1 }, 'b1', 'kp'], args: { order: { total: 1 }, basketId: 'b1', notes: 'kp' } },
		{ w: 'getOrders', p: [], args: {} },
		{ w: 'getOrders', p: [10, 0], args: { limit: 10, offset: 0 } },
		{ w: 'getOrders', p: [null], args: { limit: null } },
		{ w: 'updateOrderInvoiceNumber', p: ['o1', 'SZ-9'], args: { orderPid: 'o1', invoiceNumber: 'SZ-9' } },
		{ w: 'saveSetting', p: ['k', ''], args: { key: 'k', value: '' } },
		{ w: 'earnLoyaltyPoints', p: [7, 'c1', 1990], args: { orderId: 7, customerPid: 'c1', total: 1990 } },
		{ w: 'redeemLoyaltyPoints', p: ['c1', 500], args: { customerPid: 'c1', points: 500 } },
		{ w: 'redeemLoyaltyPoints', p: ['c1', 500, 7], args: { customerPid: 'c1', points: 500, orderId: 7 } },
		{
			w: 'registerLoyaltyCustomer',
			p: ['Kiss Anna', '+36301234567', 'a@b.hu'],
			args: { name: 'Kiss Anna', phone: '+36301234567', email: 'a@b.hu' }
		},
		{
			w: 'createReturn',
			p: ['ORD-000001', 3, 1, 'hibás', 'cash'],
			args: { orderPid: 'ORD-000001', orderItemId: 3, quantity: 1, reason: 'hibás', refundMethod: 'cash' }
		},
		{ w: 'pinLogin', p: ['u1', '1234'], args: { userPid: 'u1', pin: '1234' } },
		{ w: 'fetchWebOrders', p: [undefined, 25], args: { limit: 25 } },
		{ w: 'updateWebOrderStatus', p: ['o1', 'shipped'], args: { orderPid: 'o1', status: 'shipped' } },
		{ w: 'processWebReturn', p: ['wr', 'approve'], args: { returnPid: 'wr', action: 'approve' } },
		{ w: 'adjustInventory', p: [5, -2], args: { productId: 5, quantityChange: -2 } },
		{ w: 'adjustInventory', p: [5, 3, 'x', 12], args: { productId: 5, quantityChange: 3, reason: 'x', variantId: 12 } },
		{ w: 'listStockMovements', p: [null, 50], args: { productId: null, limit: 50 } },
		{ w: 'setAuditItemCount', p: ['a1', 5, 0], args: { auditPid: 'a1', productId: 5, counted: 0 } },
		{
			w: 'setAuditItemCount',
			p: ['a1', 5, 2, undefined, 12],
			args: { auditPid: 'a1', productId: 5, counted: 2, variantId: 12 }
		},
		{
			w: 'configurePrinterLabelSize',
			p: ['Zebra', 50, 30],
			args: { printerName: 'Zebra', widthMm: 50, heightMm: 30 }
		},
		{ w: 'fetchNotifications', p: [false, 20], args: { unreadOnly: false, limit: 20 } },
		{ w: 'posCompanionSession', p: ['s1', 'Pult 2'], args: { sessionId: 's1', deviceName: 'Pult 2' } }
	])('$w($p) sends $args', async ({ w, p, args }) => {
		await call(w, p);
		expect(invoke.mock.calls[0][1]).toStrictEqual(args);
	});

	// Blank optional texts must reach the core as null, and a 0 amount must stay 0.
	it.each([
		{
			w: 'openShift',
			p: [0, 'Anna', ''],
			args: { openingCash: 0, cashierName: 'Anna', notes: null }
		},
		{
			w: 'openShift',
			p: [20000, 'Anna'],
			args: { openingCash: 20000, cashierName: 'Anna', notes: null }
		},
		{
			w: 'openShift',
			p: [20000, 'Anna', 'reggel'],
			args: { openingCash: 20000, cashierName: 'Anna', notes: 'reggel' }
		},
		{ w: 'getShiftSummary', p: [''], args: { shiftPid: null } },
		{ w: 'getShiftSummary', p: [], args: { shiftPid: null } },
		{ w: 'getShiftSummary', p: ['s1'], args: { shiftPid: 's1' } },
		{
			w: 'recordDrawerMovement',
			p: ['cash_out', 500, 'posta', ''],
			args: { movementType: 'cash_out', amount: 500, reason: 'posta', performedBy: null }
		},
		{
			w: 'closeShift',
			p: ['s1', 52000, 0, ''],
			args: { shiftPid: 's1', closingCashCounted: 52000, cardTerminalTotal: 0, notes: null }
		},
		{
			w: 'closeShift',
			p: ['s1', 52000],
			args: { shiftPid: 's1', closingCashCounted: 52000, cardTerminalTotal: null, notes: null }
		},
		{
			w: 'closeShift',
			p: ['s1', 0, 18000, 'ok'],
			args: { shiftPid: 's1', closingCashCounted: 0, cardTerminalTotal: 18000, notes: 'ok' }
		},
		{ w: 'getShiftHistory', p: [], args: { limit: null, offset: null } },
		{ w: 'getShiftHistory', p: [0, 0], args: { limit: 0, offset: 0 } }
	])('$w($p) sends $args', async ({ w, p, args }) => {
		await call(w, p);
		expect(invoke.mock.calls[0][1]).toStrictEqual(args);
	});

	it('passes the core result and the core refusal text through unchanged', async () => {
		const refusal = 'Nincs aktív nyitott kasszaműszak!';
		invoke.mockResolvedValueOnce({ pid: 's1', status: 'open' });
		await expect(api.getActiveShift()).resolves.toEqual({ pid: 's1', status: 'open' });
		invoke.mockRejectedValueOnce(refusal);
		await expect(api.getShiftSummary()).rejects.toBe(refusal);
	});

	it('answers no printers instead of failing', async () => {
		invoke.mockRejectedValueOnce('spooler down');
		await expect(api.listSystemPrinters()).resolves.toEqual([]);
	});

	it.each([
		{
			name: 'a bare array is counted',
			answer: [
				{ pid: 'a', is_read: true },
				{ pid: 'b', is_read: false },
				{ pid: 'c', is_read: true }
			],
			count: 1,
			length: 3
		},
		{
			name: 'the backend count wins',
			answer: { notifications: [{ pid: 'a', is_read: false }], unread_count: 7 },
			count: 7,
			length: 1
		},
		{
			name: 'a missing count is counted',
			answer: { notifications: [{ pid: 'a', is_read: false }, { pid: 'b', is_read: false }] },
			count: 2,
			length: 2
		},
		{
			name: 'an entry without a read flag is unread',
			answer: [{ pid: 'a' }, { pid: 'b', is_read: null }, { pid: 'c', is_read: true }],
			count: 2,
			length: 3
		},
		{ name: 'null', answer: null, count: 0, length: 0 },
		{ name: 'an object without a list', answer: { unread_count: 3 }, count: 0, length: 0 }
	])('normalises notifications: $name', async ({ answer, count, length }) => {
		invoke.mockResolvedValueOnce(answer);
		const list = await api.fetchNotifications(false, 20);
		expect(list.unread_count).toBe(count);
		expect(list.notifications).toHaveLength(length);
	});

	it('does not ask the backend itself for companion sessions', async () => {
		const fetchSpy = vi.fn();
		vi.stubGlobal('fetch', fetchSpy);
		await api.posCompanionSession(undefined, '');
		expect(fetchSpy).not.toHaveBeenCalled();
		expect(invoke.mock.calls[0]).toStrictEqual(['pos_companion_session', { deviceName: '' }]);
	});
});

describe('in a plain browser', () => {
	beforeEach(() => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
	});

	it('knows it is not in the shell', () => {
		expect(api.isDesktopShell()).toBe(false);
		mockShell();
		expect(api.isDesktopShell()).toBe(true);
	});

	it.each([
		{ w: 'getActiveShift', p: [], answer: [] },
		{ w: 'getOrders', p: [], answer: [] },
		{ w: 'fetchStaff', p: [], answer: [] },
		{ w: 'searchOrders', p: ['x'], answer: [] },
		{ w: 'listStockAudits', p: [], answer: [] },
		{ w: 'createOrder', p: [{}], answer: {} },
		{ w: 'syncWithServer', p: [], answer: {} },
		{ w: 'cashierLogout', p: [], answer: {} },
		{ w: 'getPendingSyncCount', p: [], answer: 0 },
		{ w: 'pullCatalog', p: [], answer: { categories: 0, products: 0, customers: 0 } },
		{ w: 'fetchNotifications', p: [false, 20], answer: { notifications: [], unread_count: 0 } }
	])('$w answers $answer locally', async ({ w, p, answer }) => {
		await expect(call(w, p)).resolves.toStrictEqual(answer);
	});

	it('warns once per call naming the command', async () => {
		await api.getOrders();
		expect(console.warn).toHaveBeenCalledTimes(1);
		expect(String(vi.mocked(console.warn).mock.calls[0][0])).toMatch(
			/^\[.+\] Browser mode: invoke\('get_orders'\) using fallback$/
		);
	});

	it('keeps settings in local storage', async () => {
		await expect(api.getSetting('cashier_name')).resolves.toBeNull();
		await api.saveSetting('cashier_name', 'Kiss Anna');
		expect(localStorage.getItem('pos_setting_cashier_name')).toBe('Kiss Anna');
		await expect(api.getSetting('cashier_name')).resolves.toBe('Kiss Anna');
	});

	it.each(['backend_token', 'backend_refresh_token', 'pos_token', 'pos_refresh_token', 'cashier_pin'])(
		'never puts the credential %s into web storage',
		async (key) => {
			await api.saveSetting(key, 'secret');
			expect(localStorage.length).toBe(0);
			expect(await api.getSetting(key)).toBeNull();
		}
	);

	it('reads no credential from web storage, even one put there from outside', async () => {
		localStorage.setItem('pos_setting_backend_token', 'planted');
		localStorage.setItem('pos_setting_pos_token', 'planted');
		await expect(api.getSetting('backend_token')).resolves.toBeNull();
		await expect(api.getSetting('pos_token')).resolves.toBeNull();
	});

	it('refuses the raw call', async () => {
		await expect(api.shellInvoke('print_window')).rejects.toBeTypeOf('string');
	});

	describe('companion pairing goes to the backend directly', () => {
		const ok = (body: unknown) =>
			Promise.resolve(new Response(JSON.stringify(body), { status: 200 }));

		it('posts only the device name to the local backend by default', async () => {
			const fetchSpy = vi.fn(() => ok({ session_id: 's9', pairing_code: '123456' }));
			vi.stubGlobal('fetch', fetchSpy);
			const answer = await api.posCompanionSession(undefined, '');
			expect(answer).toEqual({ session_id: 's9', pairing_code: '123456' });
			const [url, init] = fetchSpy.mock.calls[0] as unknown as [string, RequestInit];
			expect(url).toMatch(/^http:\/\/(localhost|127\.0\.0\.1):5150\/api\/pos\/companion\/session$/);
			expect(init.method).toBe('POST');
			expect(init.headers).toEqual({ 'Content-Type': 'application/json' });
			expect(JSON.parse(String(init.body))).toStrictEqual({ device_name: 'Kassza 1' });
		});

		it('uses the stored backend address without trailing slashes', async () => {
			localStorage.setItem('pos_setting_api_url', 'https://api.bolt.test//');
			const fetchSpy = vi.fn(() => ok({}));
			vi.stubGlobal('fetch', fetchSpy);
			await api.posCompanionSession('s1', 'Pult 2');
			const [url, init] = fetchSpy.mock.calls[0] as unknown as [string, RequestInit];
			expect(url).toBe('https://api.bolt.test/api/pos/companion/session');
			expect(JSON.parse(String(init.body))).toStrictEqual({ session_id: 's1', device_name: 'Pult 2' });
		});

		it('fails a session with the HTTP status', async () => {
			vi.stubGlobal('fetch', vi.fn(() => Promise.resolve(new Response('', { status: 503 }))));
			await expect(api.posCompanionSession()).rejects.toThrow(/^HTTP 503$/);
		});

		it('reads events with the session id percent-encoded and no events on an error status', async () => {
			localStorage.setItem('pos_setting_api_url', 'https://api.bolt.test');
			const fetchSpy = vi.fn((_url: string) =>
				Promise.resolve(new Response('gone', { status: 404 }))
			);
			vi.stubGlobal('fetch', fetchSpy);
			await expect(api.posCompanionEvents('a b&c')).resolves.toEqual([]);
			expect(fetchSpy.mock.calls[0][0]).toBe(
				'https://api.bolt.test/api/pos/companion/events?session_id=a%20b%26c'
			);
		});

		it('passes network failures on', async () => {
			vi.stubGlobal('fetch', vi.fn(() => Promise.reject(new TypeError('Failed to fetch'))));
			await expect(api.posCompanionEvents('s1')).rejects.toThrow('Failed to fetch');
		});
	});
});
