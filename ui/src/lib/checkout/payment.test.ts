import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { codedRefusal, mockShell, removeShell } from '$lib/testing/mockShell';
import { cart } from '$lib/stores/cart';
import { computeLoyaltyTotals, loyalty } from '$lib/stores/loyalty';
import { recordedSale, takePayment, type PaymentRequest } from './payment';
import { payableFor, type PaymentMethod } from './tender';

vi.mock('$lib/saleSounds', () => ({ playScanBeep: () => {} }));

const customer = { id: 7, pid: 'c-7', name: 'Kiss Anna', email: '', phone: '', address: '', loyalty_number: '1', points_balance: 800, tier: 'bronze' };
const account = { id: 1, pid: 'a-1', customer_id: 7, points_balance: 800, total_points_earned: 800, total_points_redeemed: 0, tier: 'bronze', created_at: '', updated_at: '' };
const order = { id: 41, pid: 'o-41', order_number: 'ORD-000041' };

function request(method: PaymentMethod, points = 0): PaymentRequest {
	const basket = get(cart);
	const subtotal = basket.items.reduce((s, l) => s + l.total_price, 0);
	const totals = computeLoyaltyTotals(subtotal, get(loyalty).loyaltyAccount, points, 0.27);
	return { basket, method, totals, payable: payableFor(totals.total, method), points };
}

beforeEach(() => {
	cart.clear();
	loyalty.clear();
	cart.addItem({ product_id: 3, variant_id: 9, product_name: 'Tok', quantity: 2, unit_price: 501 });
	vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
	removeShell();
	vi.unstubAllGlobals();
});

describe('recording a sale', () => {
	it.each([
		['cash', 1000],
		['card', 1002]
	] as const)('sends the %s total with the subtotal and tax in whole forints', async (method, total) => {
		const shell = mockShell({ create_order: () => order });
		const outcome = await takePayment(request(method));
		expect(outcome.kind).toBe('recorded');
		const sent = shell.mock.calls.find(([c]) => c === 'create_order')![1].order as Record<string, unknown>;
		expect(sent).toMatchObject({ customer_id: null, subtotal: 1002, total, payment_method: method });
		expect(sent.tax_amount).toBe(Math.round((1002 * 0.27) / 1.27));
		expect(sent.items).toEqual([
			{ product_id: 3, variant_id: 9, product_name: 'Tok', quantity: 2, unit_price: 501, total_price: 1002 }
		]);
		expect(get(recordedSale)?.order).toEqual(order);
	});

	it('earns on the amount charged, then redeems the chosen points for the sale', async () => {
		const shell = mockShell({
			get_loyalty_account: () => account,
			get_loyalty_transactions: () => [],
			create_order: () => order,
			earn_loyalty_points: () => ({ ...account, points_balance: 900 }),
			redeem_loyalty_points: () => ({ ...account, points_balance: 600 })
		});
		cart.setCustomer(7, 'Kiss Anna');
		await loyalty.setCustomer(customer);
		const outcome = await takePayment(request('cash', 300));
		expect(outcome).toMatchObject({
			kind: 'recorded',
			sale: { earnedText: '+70 pont jóváírva', redeemedText: '-300 pont beváltva', problems: [], invoiceName: 'Kiss Anna' }
		});
		const calls = shell.mock.calls.map(([c, a]) => [c, a]).filter(([c]) => /order|loyalty_points/.test(c as string));
		expect(calls).toEqual([
			['create_order', expect.anything()],
			['earn_loyalty_points', { orderId: 41, customerPid: 'c-7', total: 700 }],
			['redeem_loyalty_points', { customerPid: 'c-7', points: 300, orderId: 41 }]
		]);
	});

	it('stays recorded when earning and redeeming fail afterwards, and says so', async () => {
		const shell = mockShell({
			get_loyalty_account: () => account,
			get_loyalty_transactions: () => [],
			create_order: () => order,
			earn_loyalty_points: () => {
				throw 'database is locked';
			},
			redeem_loyalty_points: () => {
				throw 'Nincs elegendő pont! Egyenleg: 100';
			}
		});
		cart.setCustomer(7, 'Kiss Anna');
		await loyalty.setCustomer(customer);
		const outcome = await takePayment(request('card', 300));
		expect(outcome).toMatchObject({
			kind: 'recorded',
			sale: {
				earnedText: '',
				redeemedText: '',
				problems: [
					'A pontjóváírás sikertelen: database is locked',
					'A pontbeváltás sikertelen: Nincs elegendő pont! Egyenleg: 100'
				]
			}
		});
		expect(get(recordedSale)?.problems).toHaveLength(2);
		expect(shell.mock.calls.filter(([c]) => c === 'create_order')).toHaveLength(1);
	});

	it.each([
		['the closed register, by its code', codedRefusal('A napi kassza zárva van!', 'register_closed'), 'A napi kassza zárva van!', true],
		['the same words without the code', 'A vásárlás nem rögzíthető: a napi kassza zárva van!', 'A vásárlás nem rögzíthető: a napi kassza zárva van!', false],
		['another coded refusal', codedRefusal('Command create_order not found', 'command_not_found'), 'Command create_order not found', false],
		['an error object', new Error('disk I/O error'), 'disk I/O error', false],
		['anything else', { code: 5 }, 'A rendelés feldolgozása sikertelen. Kérjük, próbálja újra.', false]
	])('reports a failed recording: %s', async (_l, thrown, message, closed) => {
		mockShell({
			create_order: () => {
				throw thrown;
			}
		});
		await expect(takePayment(request('cash'))).resolves.toEqual({ kind: 'failed', message, registerClosed: closed });
		expect(get(recordedSale)).toBeNull();
		expect(get(cart).items).toHaveLength(1);
	});

	it('forgets the recorded sale when the basket is emptied', async () => {
		mockShell({ create_order: () => order });
		await takePayment(request('cash'));
		expect(get(recordedSale)).not.toBeNull();
		cart.clear();
		expect(get(recordedSale)).toBeNull();
	});
});

describe('internal account', () => {
	const verified = { valid: true, account_number: 'HA-001', account_name: 'Büfé Kft.', available_credit: 5000, requires_pin: true, pin_valid: true };

	it('charges before recording, and names amount and account when the recording then fails', async () => {
		const fetchMock = vi.fn(async () => new Response('{"ok":true}', { status: 200 }));
		vi.stubGlobal('fetch', fetchMock);
		mockShell({
			get_setting: ({ key }) => (key === 'api_url' ? 'http://backend.test/' : null),
			create_order: () => {
				throw 'database is locked';
			}
		});
		const outcome = await takePayment({ ...request('internal_account'), account: verified, accountPin: ' 1234 ' });
		expect(fetchMock).toHaveBeenCalledTimes(1);
		const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
		expect(url).toBe('http://backend.test/api/internal-accounts/charge');
		expect(JSON.parse(init.body as string)).toEqual({
			account_identifier: 'HA-001',
			pin: '1234',
			amount: 1002,
			channel: 'pos',
			note: 'POS vásárlás - 1 tétel'
		});
		expect(outcome.kind).toBe('failed');
		const text = (outcome as { message: string }).message.replace(/\s/g, ' ');
		expect(text).toContain('1002 Ft');
		expect(text).toContain('Büfé Kft. (HA-001)');
		expect(text).toContain('database is locked');
		expect(console.error).toHaveBeenCalledWith(expect.stringContaining('HA-001'), 'database is locked');
	});

	it('records nothing when the charge is refused', async () => {
		vi.stubGlobal('fetch', vi.fn(async () => new Response('{"message":"Zárolt számla"}', { status: 403 })));
		const shell = mockShell({ create_order: () => order });
		await expect(takePayment({ ...request('internal_account'), account: verified })).resolves.toMatchObject({
			kind: 'failed',
			message: 'Zárolt számla'
		});
		expect(shell.mock.calls.some(([c]) => c === 'create_order')).toBe(false);
	});
});
