import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { codedRefusal, mockShell, removeShell } from '$lib/testing/mockShell';
import { dialogRequest, resolveDialog } from '$lib/dialogRequest';
import { cart } from '$lib/stores/cart';
import { loyalty } from '$lib/stores/loyalty';
import { recordedSale } from '$lib/checkout/payment';
import { roundingFor } from '$lib/checkout/tender';
import { vatSettings } from '$lib/vatSettings';
import { buildInvoiceHtml } from '$lib/invoice/invoiceDocument';
import { invoiceDocumentInput, newBuyerForm } from '$lib/invoice/invoiceService';
import type { Order } from '$lib/records';
import { CLOSED_ALERT, CheckoutPage } from './checkoutPage.svelte';
import { paidRefusal } from './scanned';
import { products } from '$lib/stores/products';
import { installScanGuard, scanNotice } from '$lib/scan/keyboardScan';

const { goto, verify, charge } = vi.hoisted(() => ({ goto: vi.fn(), verify: vi.fn(), charge: vi.fn() }));
vi.mock('$app/navigation', () => ({ goto }));
vi.mock('$lib/saleSounds', () => ({ playScanBeep: () => {}, playPaymentChime: () => {} }));
vi.mock('$lib/internalAccountService', () => ({ verifyInternalAccount: verify, chargeInternalAccount: charge }));

const ORDER = { id: 41, pid: 'o-41', order_number: 'ORD-000041' };
const OPEN = { id: 1, status: 'open' };
const customer = { id: 7, pid: 'c-7', name: 'Kiss Anna', email: '', phone: '', address: '', loyalty_number: '1', points_balance: 800, tier: 'bronze' };
const account = { id: 1, pid: 'a-1', customer_id: 7, points_balance: 800, total_points_earned: 800, total_points_redeemed: 0, tier: 'bronze', created_at: '', updated_at: '' };

type Handlers = Parameters<typeof mockShell>[0];
let shell: ReturnType<typeof mockShell>;
let alerts: string[];
let unwatch: () => void;

function till(handlers: Handlers = {}) {
	shell = mockShell({ get_active_shift: () => OPEN, create_order: () => ORDER, ...handlers });
}
const called = (cmd: string) => shell.mock.calls.filter(([c]) => c === cmd).map(([, a]) => a);

beforeEach(() => {
	cart.clear();
	loyalty.clear();
	recordedSale.set(null);
	cart.addItem({ product_id: 3, variant_id: 9, product_name: 'Tok', quantity: 2, unit_price: 501 });
	vi.spyOn(console, 'error').mockImplementation(() => {});
	// Every alert is noted and dismissed, as the cashier would.
	alerts = [];
	unwatch = dialogRequest.subscribe((d) => {
		if (!d) return;
		alerts.push(d.message);
		queueMicrotask(() => resolveDialog(true));
	});
	till();
});

afterEach(() => {
	unwatch();
	removeShell();
	goto.mockReset();
	verify.mockReset();
	charge.mockReset();
});

describe('opening the page', () => {
	it('shows the finished sale of this basket rather than a second payment', async () => {
		recordedSale.set({ order: ORDER } as never);
		const page = new CheckoutPage();
		await page.open();
		expect(page.finished).toBe(true);
		expect(called('get_active_shift')).toHaveLength(0);
	});

	it('goes back to the sale page with an empty basket', async () => {
		cart.clear();
		await new CheckoutPage().open();
		expect(goto).toHaveBeenCalledWith('/');
	});

	it.each([
		['no shift', null],
		['a closed shift', { id: 1, status: 'closed' }],
		['a failed lookup', new Error('database is locked')]
	])('sends the cashier to the register after the alert with %s', async (_l, answer) => {
		till({
			get_active_shift: () => {
				if (answer instanceof Error) throw answer;
				return answer;
			}
		});
		await new CheckoutPage().open();
		expect(alerts).toEqual([CLOSED_ALERT]);
		expect(goto).toHaveBeenCalledWith('/register');
	});
});

describe('the pay button', () => {
	const usable = { valid: true, available_credit: 5000, requires_pin: true, pin_valid: true };

	// A basket of 1002 Ft: 1000 Ft in cash.
	it.each([
		['cash short of the amount', 'cash', '995', null, true],
		['cash with nothing typed', 'cash', '', null, true],
		['cash of the rounded amount', 'cash', '1000', null, false],
		['cash with the most change taken', 'cash', '51000', null, false],
		['cash far above the amount', 'cash', '51005', null, true],
		['a code typed into the amount', 'cash', '39905991000200000', null, true],
		['card', 'card', '0', null, false],
		['SZÉP card', 'szep_card', '0', null, false],
		['an account not verified', 'internal_account', '0', null, true],
		['a verified account', 'internal_account', '0', usable, false],
		['an account whose PIN is still wanted', 'internal_account', '0', { ...usable, pin_valid: undefined }, true],
		['an account short of credit', 'internal_account', '0', { ...usable, available_credit: 1001 }, true]
	] as const)('with %s', (_l, method, tender, verified, disabled) => {
		const page = new CheckoutPage();
		page.method = method;
		page.tenderText = tender;
		page.account.verified = verified;
		expect(page.payDisabled).toBe(disabled);
	});

	it('says why it refuses a figure far above the amount', () => {
		const page = new CheckoutPage();
		page.tenderText = '39905991000200000';
		expect(page.tenderRefusal).toBe(`A fizetett összeg legfeljebb ${'50\u00a0000\u00a0Ft'}-tal lehet több a fizetendőnél.`);
		page.tenderText = '20000';
		expect(page.tenderRefusal).toBeNull();
	});

	it('takes the exact amount from the button and the keypad', () => {
		const page = new CheckoutPage();
		page.exact();
		expect(page.tenderText).toBe('1000');
		page.key('clear');
		for (const k of ['2', '00', '0'] as const) page.key(k);
		page.noteMode = 'add';
		page.note(500);
		expect([page.tenderText, page.change]).toEqual(['2500', 1500]);
	});

	it('is disabled while a payment is under way', () => {
		const page = new CheckoutPage();
		page.method = 'card';
		page.presses.busy = true;
		expect(page.payDisabled).toBe(true);
	});

	it('pays 1000 Ft in cash and 1002 Ft by card for a basket of 1002 Ft', () => {
		const page = new CheckoutPage();
		expect([page.payable, page.rounding]).toEqual([1000, -2]);
		page.choose('card');
		expect(page.payable).toBe(1002);
	});
});

describe('paying', () => {
	it('records the sale once, turns to the finished screen and pushes the outbox', async () => {
		const page = new CheckoutPage();
		page.tenderText = '2000';
		await page.pay();
		expect(page.finished).toBe(true);
		expect(page.busy).toBe(false);
		expect(page.sale?.order).toEqual(ORDER);
		expect(page.sale?.details.change).toBe(1000);
		await page.pay();
		expect(called('create_order')).toHaveLength(1);
		await vi.waitFor(() => expect(called('sync_with_server')).toHaveLength(1));
	});

	it('records one sale for a double press: the second finds the page busy while the shift check runs', async () => {
		let answer: (shift: unknown) => void = () => {};
		till({ get_active_shift: () => new Promise((resolve) => (answer = resolve)) });
		const page = new CheckoutPage();
		page.method = 'card';
		const first = page.pay();
		const second = page.pay();
		expect(page.busy).toBe(true);
		answer(OPEN);
		await Promise.all([first, second]);
		expect(called('get_active_shift')).toHaveLength(1);
		expect(called('create_order')).toHaveLength(1);
		expect(page.busy).toBe(false);
	});

	it("sends the basket's id, and the SZÉP card's issuer and authorisation as the sale's notes", async () => {
		const page = new CheckoutPage();
		page.choose('szep_card');
		page.szepIssuer = 'KH';
		page.szepCode = ' 849201 ';
		await page.pay();
		const [args] = called('create_order') as { basketId: string; notes?: string }[];
		expect(args.basketId).toBe(get(cart).basket_id);
		expect(args.notes).toBe('SZÉP Kártya szolgáltató: KH (Eng: 849201)');
		page.method = 'card';
		await page.newSale();
		cart.addItem({ product_id: 3, variant_id: 9, product_name: 'Tok', quantity: 1, unit_price: 501 });
		await new CheckoutPage().pay();
		const [, next] = called('create_order') as { basketId: string; notes?: string }[];
		expect(next.basketId).not.toBe(args.basketId);
		expect(next.notes).toBeUndefined();
	});

	it('stops at a closed register before anything is recorded', async () => {
		till({ get_active_shift: () => ({ id: 1, status: 'closed' }) });
		const page = new CheckoutPage();
		page.method = 'card';
		await page.pay();
		expect(alerts).toEqual([CLOSED_ALERT]);
		expect(goto).toHaveBeenCalledWith('/register');
		expect(called('create_order')).toHaveLength(0);
	});

	it('goes on when the shift cannot be checked: the core refuses a sale without one', async () => {
		till({
			get_active_shift: () => {
				throw 'database is locked';
			}
		});
		const page = new CheckoutPage();
		page.method = 'card';
		await page.pay();
		expect(called('create_order')).toHaveLength(1);
		expect(page.finished).toBe(true);
	});

	it("shows the core's refusal, keeps the basket, and goes to the register when it is closed", async () => {
		till({
			create_order: () => {
				throw codedRefusal('A vásárlás nem rögzíthető: a napi kassza zárva van!', 'register_closed');
			}
		});
		const page = new CheckoutPage();
		page.method = 'card';
		await page.pay();
		expect(alerts).toEqual(['A vásárlás nem rögzíthető: a napi kassza zárva van!']);
		expect(goto).toHaveBeenCalledWith('/register');
		expect([page.finished, page.busy]).toEqual([false, false]);
		expect(get(cart).items).toHaveLength(1);
	});

	it.each([
		['not verified', null, 'A belső számlát előbb érvényesíteni kell'],
		['without its PIN', { valid: true, available_credit: 5000, requires_pin: true }, 'biztonsági PIN kód megadása kötelező'],
		['short of credit', { valid: true, available_credit: 900 }, 'Elérhető keret: 900 Ft, Fizetendő: 1002 Ft']
	])('charges no internal account %s', async (_l, verified, refusal) => {
		const page = new CheckoutPage();
		page.choose('internal_account');
		page.account.verified = verified;
		await page.pay();
		expect(alerts).toHaveLength(1);
		expect(alerts[0].replace(/\s/g, ' ')).toContain(refusal);
		expect(charge).not.toHaveBeenCalled();
		expect(called('create_order')).toHaveLength(0);
	});

	it('charges the account with the PIN that passed, then records the sale', async () => {
		verify.mockResolvedValueOnce({ valid: true, requires_pin: true, available_credit: 5000, account_number: 'HA-7' });
		verify.mockResolvedValueOnce({ valid: true, requires_pin: true, pin_valid: true, available_credit: 5000, account_number: 'HA-7' });
		charge.mockResolvedValue({ ok: true });
		const page = new CheckoutPage();
		page.choose('internal_account');
		page.account.accountId = 'HA-7';
		await page.account.verify();
		for (const d of '4321') page.account.pinKey(d);
		await vi.waitFor(() => expect(page.account.accountPin).toBe('4321'));
		expect(page.payDisabled).toBe(false);
		await page.pay();
		expect(charge).toHaveBeenCalledWith('HA-7', 1002, '4321', expect.objectContaining({ channel: 'pos' }));
		expect(called('create_order')).toHaveLength(1);
		expect(page.sale?.account?.account_number).toBe('HA-7');
	});

	it('forgets the verification when the internal account is chosen again', () => {
		const page = new CheckoutPage();
		page.account.verified = { valid: true, available_credit: 5000 };
		page.account.accountPin = '4321';
		page.account.accountError = 'régi hiba';
		page.choose('internal_account');
		expect([page.account.verified, page.account.accountPin, page.account.accountError]).toEqual([null, '', '']);
	});
});

describe('points', () => {
	async function withAnna(points: number) {
		till({
			get_loyalty_account: () => account,
			get_loyalty_transactions: () => [],
			earn_loyalty_points: () => ({ ...account, points_balance: 900 }),
			redeem_loyalty_points: () => ({ ...account, points_balance: 600 })
		});
		cart.setCustomer(7, 'Kiss Anna');
		await loyalty.setCustomer(customer);
		loyalty.setPointsToRedeem(points);
	}

	it('redeems no more than this basket allows, whatever was chosen on the sale page', async () => {
		await withAnna(5000);
		const page = new CheckoutPage();
		const max = page.totals.maxRedeemable;
		expect(max).toBeGreaterThan(0);
		expect(max).toBeLessThan(800);
		page.method = 'card';
		await page.pay();
		expect(called('redeem_loyalty_points')).toEqual([{ customerPid: 'c-7', points: max, orderId: ORDER.id }]);
	});

	it.each([
		['a typed number', '120', 120],
		['more than allowed', '99999', 'max'],
		['a negative number', '-5', 0],
		['no number', 'abc', 0]
	] as const)('takes %s into the redemption held to the maximum', async (_l, typed, want) => {
		await withAnna(0);
		const page = new CheckoutPage();
		page.setRedeem(typed);
		expect(get(loyalty).pointsToRedeem).toBe(want === 'max' ? page.totals.maxRedeemable : want);
		page.redeemAll();
		expect(get(loyalty).pointsToRedeem).toBe(page.totals.maxRedeemable);
	});
});

// A gold member's basket of 8 309 Ft: 7 478 Ft after the tier's 10 %, then points off. The
// VAT is that of what is paid after both, before the cash rounding, and the checkout shows it,
// records it with its rate, and the invoice prints it.
describe('one VAT figure for a sale', () => {
	const gold = { ...account, points_balance: 5000, total_points_earned: 5000, tier: 'gold' };

	afterEach(() => vatSettings.set({ vatMode: 'aam', taxRate: 0 }));

	it.each([
		{ method: 'cash', points: 103, exempt: false, payable: 7375, rate: 27, vat: 1568, net: 5807 },
		{ method: 'cash', points: 100, exempt: false, payable: 7380, rate: 27, vat: 1569, net: 5809 },
		{ method: 'card', points: 100, exempt: false, payable: 7378, rate: 27, vat: 1569, net: 5809 },
		{ method: 'card', points: 103, exempt: true, payable: 7375, rate: 0, vat: 0, net: 7375 }
	] as const)('$points points by $method, tax-exempt $exempt: $vat Ft', async ({ method, points, exempt, payable, rate, vat, net }) => {
		vatSettings.set(exempt ? { vatMode: 'aam', taxRate: 0 } : { vatMode: 'standard', taxRate: 27 });
		till({
			create_order: (a) => ({ ...ORDER, created_at: '2026-03-02T10:00:00Z', ...(a.order as object) }),
			get_loyalty_account: () => gold,
			get_loyalty_transactions: () => [],
			earn_loyalty_points: () => gold,
			redeem_loyalty_points: () => gold
		});
		cart.clear();
		cart.addItem({ product_id: 13, variant_id: 1, product_name: 'TLT-013', quantity: 1, unit_price: 4990 });
		cart.addItem({ product_id: 7, variant_id: 2, product_name: 'FOL-007', quantity: 1, unit_price: 3319 });
		cart.setCustomer(7, 'Kiss Anna');
		await loyalty.setCustomer(customer);
		loyalty.setPointsToRedeem(points);

		const page = new CheckoutPage();
		page.choose(method);
		page.exact();
		expect([page.totals.discountedSubtotal, page.payable, page.totals.taxAmount]).toEqual([7478, payable, vat]);
		await page.pay();

		const [sent] = called('create_order') as { order: Record<string, unknown>; taxRate: number }[];
		expect(sent.order).toMatchObject({ subtotal: 7478, tax_amount: vat, total: payable, payment_method: method });
		expect(sent.taxRate).toBe(rate);

		const sale = page.sale!;
		const input = invoiceDocumentInput(
			{ id: 'i', number: 'DS-1', url: '', pdf_url: null, status: 'issued' },
			sale.order as Order,
			newBuyerForm('Kiss Anna'),
			sale.lines,
			exempt,
			roundingFor(sale.total),
			sale.discounts
		);
		const doc = new DOMParser().parseFromString(buildInvoiceHtml(input), 'text/html');
		const figure = (label: string) =>
			Number(
				[...doc.querySelectorAll('.totals .row')]
					.find((r) => r.textContent!.startsWith(label))!
					.lastElementChild!.textContent!.replace(/\D/g, '')
			);
		expect([figure('Nettó összeg'), figure('ÁFA összeg')]).toEqual([net, vat]);
	});
});

it('starts the next sale with an empty basket, no customer and no invoice', async () => {
	const page = new CheckoutPage();
	page.method = 'card';
	await page.pay();
	page.invoiceFormOpen = true;
	await page.newSale();
	expect(get(cart).items).toEqual([]);
	expect(get(loyalty).loyaltyAccount).toBeNull();
	expect(get(recordedSale)).toBeNull();
	expect([page.invoice, page.invoiceFormOpen]).toEqual([null, false]);
	expect(goto).toHaveBeenCalledWith('/');
});

describe("a scanner's burst into the paid amount", () => {
	const CATALOG = [{ id: 5, pid: 'p-5', name: 'Fólia', sku: 'FOL-1', barcode: '5999123456789', price: 990, is_active: true, category_id: null }];
	let removeGuard: () => void;

	beforeEach(async () => {
		till({ get_products: () => CATALOG, get_product_variants: () => [] });
		await products.loadProducts();
		removeGuard = installScanGuard();
	});
	afterEach(() => {
		removeGuard();
		document.body.replaceChildren();
	});

	/** The cash input focused as "Pontos összeg" leaves it, then 13 keys at 10 ms and Enter. */
	async function scanInto(page: CheckoutPage, code: string) {
		const input = document.createElement('input');
		input.type = 'number';
		document.body.append(input);
		input.addEventListener('input', () => (page.tenderText = input.value));
		page.tenderEl = input;
		page.exact();
		input.value = page.tenderText;
		[...code, 'Enter'].forEach((key, i) => {
			const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
			Object.defineProperty(event, 'timeStamp', { value: 50_000 + i * 10 });
			input.dispatchEvent(event);
			if (!event.defaultPrevented && key.length === 1) {
				input.value += key;
				input.dispatchEvent(new Event('input'));
			}
		});
		await vi.waitFor(() => expect(get(cart).items.length).toBeGreaterThan(1));
	}

	it('leaves the amount as it was and puts the product into the basket', async () => {
		const page = new CheckoutPage();
		await scanInto(page, '5999123456789');
		expect(page.tenderText).toBe('1000');
		expect(get(cart).items.map((l) => [l.product_id, l.quantity])).toEqual([[3, 2], [5, 1]]);
		// The basket grew: the amount handed over is short now, and the button says so.
		expect([page.payable, page.payDisabled]).toEqual([1990, true]);
		page.dispose();
	});

	it('refuses it with a word once the payment has begun', async () => {
		const page = new CheckoutPage();
		page.presses.busy = true;
		const input = document.createElement('input');
		input.type = 'number';
		document.body.append(input);
		input.focus();
		[...'5999123456789', 'Enter'].forEach((key, i) => {
			const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
			Object.defineProperty(event, 'timeStamp', { value: 90_000 + i * 10 });
			input.dispatchEvent(event);
		});
		expect(get(scanNotice)).toBe(paidRefusal('5999123456789'));
		expect(get(cart).items).toHaveLength(1);
		page.dispose();
	});
});
