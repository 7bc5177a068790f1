import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { DEFAULT_LOYALTY_CONFIG } from '$lib/loyaltyDefaults';
import { mockShell, removeShell } from '$lib/testing/mockShell';

let mod: typeof import('./loyalty');

beforeEach(async () => {
	vi.resetModules();
	removeShell();
	mod = await import('./loyalty');
	mod.setLoyaltyConfig(structuredClone(DEFAULT_LOYALTY_CONFIG));
});

afterEach(() => removeShell());

const acct = (tier: string, points_balance: number) => ({ tier, points_balance });

describe('computeLoyaltyTotals', () => {
	it.each([
		// subtotal, account, asked, rate → percent, discounted, maxRedeemable, pointsDiscount, total
		['no account', 10000, null, 500, 0.27, 0, 10000, 0, 0, 10000],
		['silver with worked figures', 10000, acct('silver', 3000), 6000, 0.27, 5, 9500, 3000, 3000, 6500],
		['cap by percent of the basket', 999, acct('bronze', 1000), 1000, 0, 0, 999, 499, 499, 500],
		['bronze 2000 points, 1000 basket', 1000, acct('bronze', 2000), 2000, 0, 0, 1000, 500, 500, 500],
		['gold not configured falls back', 1000, acct('gold', 0), 0, 0, 10, 900, 0, 0, 900],
		['unknown tier gives nothing', 1000, acct('diamond', 0), 0, 0, 0, 1000, 0, 0, 1000],
		['negative asked points', 1000, acct('bronze', 400), -50, 0, 0, 1000, 400, 0, 1000],
		['empty basket', 0, acct('bronze', 400), 100, 0.27, 0, 0, 0, 0, 0]
	])('%s', (_label, subtotal, account, asked, rate, percent, discounted, max, discount, total) => {
		if (account?.tier === 'gold') {
			mod.setLoyaltyConfig({
				...DEFAULT_LOYALTY_CONFIG,
				tiers: DEFAULT_LOYALTY_CONFIG.tiers.filter((t) => t.name !== 'gold')
			});
		}
		const t = mod.computeLoyaltyTotals(subtotal, account, asked, rate);
		expect(t).toMatchObject({
			tierDiscountPercent: percent,
			discountedSubtotal: discounted,
			totalBeforePoints: discounted,
			maxRedeemable: max,
			pointsDiscount: discount,
			total
		});
		expect(t.tierDiscountAmount).toBeCloseTo(subtotal - discounted, 9);
	});

	// A tier discount of 3 % on 165,988 Ft made a card sale of 161,008.36 Ft.
	it.each([
		// subtotal, tier %, points, point value, rate → discounted, tax, points discount, total
		[165988, 3, 0, 1, 0.27, 161008, 34230, 0, 161008],
		[1050, 3, 0, 1, 0, 1019, 0, 0, 1019], // 1,018.5: the half goes up
		[14984, 3, 0, 1, 0.27, 14534, 3090, 0, 14534],
		[14984, 3, 1300, 1, 0.27, 14534, 2814, 1300, 13234], // the VAT of the 13,234 Ft paid
		[1000, 0, 3, 0.5, 0, 1000, 0, 1, 999], // 998.5 to pay: the half goes up
		[999.6, 0, 0, 1, 0, 1000, 0, 0, 1000] // a fractional price
	])(
		'%d Ft at %d %% with %d points of %d Ft charges whole forints',
		(subtotal, percent, points, value, rate, discounted, tax, pointsDiscount, total) => {
			mod.setLoyaltyConfig({
				...DEFAULT_LOYALTY_CONFIG,
				point_redemption_value: value,
				tiers: [{ name: 'bronze', display_name: 'Bronz', min_points: 0, discount_percent: percent }]
			});
			const t = mod.computeLoyaltyTotals(subtotal, acct('bronze', 5000), points, rate);
			expect(t).toMatchObject({ discountedSubtotal: discounted, taxAmount: tax, pointsDiscount, total });
			expect(t.tierDiscountAmount).toBeCloseTo(subtotal - discounted, 9);
			for (const amount of [t.discountedSubtotal, t.taxAmount, t.total]) expect(Number.isInteger(amount)).toBe(true);
		}
	);

	it('takes the VAT share of what is paid, after the tier discount and the points', () => {
		const t = mod.computeLoyaltyTotals(10000, acct('silver', 3000), 3000, 0.27);
		expect(t.total).toBe(6500);
		expect(t.taxAmount).toBe(1382); // 6,500 less its net of 5,118.11, in whole forints
		expect(mod.computeLoyaltyTotals(10000, null, 0, 0).taxAmount).toBe(0);
	});

	it.each([
		['a configured 0 % silver tier', { tiers: [{ name: 'silver', display_name: 'E', min_points: 0, discount_percent: 0 }] }, acct('silver', 0), 1000, 0, 0, 1000],
		['a point worth 2 Ft', { point_redemption_value: 2 }, acct('bronze', 300), 1000, 300, 250, 500],
		['a point value of 0 counts as 1 Ft', { point_redemption_value: 0 }, acct('bronze', 300), 1000, 300, 300, 700]
	])('follows the configuration: %s', (_l, change, account, subtotal, asked, max, total) => {
		mod.setLoyaltyConfig({ ...DEFAULT_LOYALTY_CONFIG, ...change });
		const t = mod.computeLoyaltyTotals(subtotal, account, asked, 0);
		expect([t.maxRedeemable, t.total]).toEqual([max, total]);
	});

	it('uses the VAT mode of the till when no rate is given', async () => {
		const vat = await import('$lib/vatSettings');
		vat.vatSettings.set({ vatMode: 'standard', taxRate: 27 });
		expect(mod.computeLoyaltyTotals(1270, null, 0).taxAmount).toBeCloseTo(270, 9);
		vat.vatSettings.set({ vatMode: 'aam', taxRate: 0 });
		expect(mod.computeLoyaltyTotals(1270, null, 0).taxAmount).toBe(0);
	});
});

describe('tierProgress', () => {
	it.each([
		[0, { current: 'bronze', next: 'silver', pointsToNext: 2000, progress: 0 }],
		[3500, { current: 'silver', next: 'gold', pointsToNext: 1500, progress: 50 }],
		[12000, { current: 'platinum', next: null, pointsToNext: null, progress: 100 }]
	])('%i lifetime points', (points, expected) => {
		expect(mod.tierProgress(points)).toEqual(expected);
	});

	it('answers bronze at 100 % without tiers, and the last of equal thresholds', () => {
		mod.setLoyaltyConfig({ ...DEFAULT_LOYALTY_CONFIG, tiers: [] });
		expect(mod.tierProgress(50)).toEqual({ current: 'bronze', next: null, pointsToNext: null, progress: 100 });
		const tier = (name: string, min_points: number) => ({ name, display_name: name, min_points, discount_percent: 0 });
		mod.setLoyaltyConfig({ ...DEFAULT_LOYALTY_CONFIG, tiers: [tier('a', 0), tier('b', 0), tier('c', 100)] });
		expect(mod.tierProgress(10)).toMatchObject({ current: 'b', next: 'c', progress: 10 });
	});
});

describe('names and colours', () => {
	it('maps the known tiers and passes others through', () => {
		expect(['bronze', 'silver', 'gold', 'platinum', 'diamond'].map(mod.tierDisplayName)).toEqual([
			'Bronz', 'Ezüst', 'Arany', 'Platina', 'diamond'
		]);
		expect(mod.tierColor('gold')).toBe('#FFD700');
		expect(mod.tierColor('toString')).toBe('#6B7280');
		expect(['earn', 'redeem', 'refund', 'refund_reversal', 'x'].map(mod.loyaltyTransactionLabel)).toEqual([
			'Jóváírás', 'Beváltás', 'Visszaküldés', 'Pontlevonás', 'x'
		]);
	});
});

const customer = { id: 7, pid: 'c-7', name: 'Kiss Anna', email: '', phone: '', address: '', loyalty_number: '12345678', points_balance: 800, tier: 'bronze' };
const account = { id: 1, pid: 'a-1', customer_id: 7, points_balance: 800, total_points_earned: 800, total_points_redeemed: 0, tier: 'bronze', created_at: '', updated_at: '' };

describe('loyalty store', () => {
	it('keeps the points to redeem whole and not negative', () => {
		mod.loyalty.setPointsToRedeem(12.7);
		expect(get(mod.loyalty).pointsToRedeem).toBe(12);
		mod.loyalty.setPointsToRedeem(-3);
		expect(get(mod.loyalty).pointsToRedeem).toBe(0);
	});

	it.each([
		['default rule', {}, 1999, 199],
		['programme off', { enabled: false }, 1999, 0],
		['below the smallest order', { min_order_amount: 5000 }, 1999, 0],
		['20 Ft a point', { currency_per_point: 20 }, 1999, 99]
	])('reports the points earned: %s', async (_l, change, total, points) => {
		mod.setLoyaltyConfig({ ...DEFAULT_LOYALTY_CONFIG, ...change });
		const shell = mockShell({
			get_loyalty_account: () => account,
			get_loyalty_transactions: () => [],
			earn_loyalty_points: () => ({ ...account, points_balance: 999 })
		});
		await mod.loyalty.setCustomer(customer);
		await expect(mod.loyalty.earnPoints(41, total)).resolves.toEqual({ ok: true, points });
		expect(get(mod.loyalty)).toMatchObject({ lastPointsEarned: points, loyaltyAccount: { points_balance: 999 } });
		expect(shell).toHaveBeenCalledWith('earn_loyalty_points', { orderId: 41, customerPid: 'c-7', total });
	});

	it('tells the caller of a failed earning without throwing, and keeps the account', async () => {
		mockShell({
			get_loyalty_account: () => account,
			get_loyalty_transactions: () => [],
			earn_loyalty_points: () => {
				throw 'database is locked';
			}
		});
		vi.spyOn(console, 'error').mockImplementation(() => {});
		await mod.loyalty.setCustomer(customer);
		await expect(mod.loyalty.earnPoints(41, 1000)).resolves.toEqual({ ok: false, error: 'database is locked' });
		expect(get(mod.loyalty)).toMatchObject({ lastPointsEarned: 0, loyaltyAccount: account });
	});

	it('redeems through the core, passes its refusal on, and does nothing for 0 points', async () => {
		let balance = 800;
		const shell = mockShell({
			get_loyalty_account: () => account,
			get_loyalty_transactions: () => [{ id: 1, type: 'redeem', points: -300 }],
			redeem_loyalty_points: ({ points }) => {
				if ((points as number) > balance) throw `Nincs elég pont (${balance})`;
				balance -= points as number;
				return { ...account, points_balance: balance };
			}
		});
		vi.spyOn(console, 'error').mockImplementation(() => {});
		await mod.loyalty.setCustomer(customer);
		await expect(mod.loyalty.redeemPoints(0)).resolves.toBeNull();
		await expect(mod.loyalty.redeemPoints(300, 41)).resolves.toMatchObject({ points_balance: 500 });
		expect(get(mod.loyalty).transactions).toHaveLength(1);
		await expect(mod.loyalty.redeemPoints(900)).rejects.toBe('Nincs elég pont (500)');
		// The sale the points paid for goes with them, when there is one.
		expect(shell.mock.calls.filter(([c]) => c === 'redeem_loyalty_points').map(([, a]) => a)).toEqual([
			{ customerPid: 'c-7', points: 300, orderId: 41 },
			{ customerPid: 'c-7', points: 900 }
		]);
	});

	it('attaches a customer whose account cannot be loaded without the account', async () => {
		mockShell({
			get_loyalty_account: () => {
				throw 'Query returned no rows';
			}
		});
		vi.spyOn(console, 'error').mockImplementation(() => {});
		mod.loyalty.setPointsToRedeem(50);
		await mod.loyalty.setCustomer(customer);
		expect(get(mod.loyalty)).toMatchObject({ currentCustomer: customer, loyaltyAccount: null, transactions: [], pointsToRedeem: 50 });
		mod.loyalty.clear();
		expect(get(mod.loyalty)).toMatchObject({ currentCustomer: null, pointsToRedeem: 0 });
	});
});

describe('after a reload in mid-sale', () => {
	const gold = { ...account, points_balance: 6000, tier: 'gold' };
	const basket = (customer_id: number | null) =>
		JSON.stringify({ items: [{ product_id: 2, variant_id: 21, product_name: 'Üvegfólia', quantity: 1, unit_price: 2490, total_price: 2490 }], customer_id, customer_name: 'Kiss Anna', basket_id: 'b-1' });

	/** A reload: what the tab kept, then the pages' modules loaded afresh with a core. */
	async function reload(kept: Record<string, string>, handlers: Parameters<typeof mockShell>[0]) {
		sessionStorage.clear();
		for (const [key, value] of Object.entries(kept)) sessionStorage.setItem(key, value);
		vi.resetModules();
		const shell = mockShell(handlers);
		const loaded = await import('./loyalty');
		loaded.setLoyaltyConfig(structuredClone(DEFAULT_LOYALTY_CONFIG));
		await loaded.loyalty.resumed();
		return { loaded, cart: (await import('./cart')).cart, dialog: (await import('$lib/dialogRequest')).dialogRequest, shell };
	}

	afterEach(() => sessionStorage.clear());

	it('brings back the account, its discount and the points chosen before it', async () => {
		// The tab as the sale left it: the basket with its customer and 300 points chosen.
		sessionStorage.clear();
		sessionStorage.setItem('pos-basket', basket(7));
		vi.resetModules();
		mockShell({ get_customer_by_id: () => customer, get_loyalty_account: () => gold, get_loyalty_transactions: () => [] });
		const before = await import('./loyalty');
		await before.loyalty.setCustomer(customer);
		before.loyalty.setPointsToRedeem(300);
		const kept = { 'pos-basket': sessionStorage.getItem('pos-basket')!, 'pos-loyalty-points': sessionStorage.getItem('pos-loyalty-points')! };

		const { loaded, cart, shell } = await reload(kept, { get_customer_by_id: () => customer, get_loyalty_account: () => gold, get_loyalty_transactions: () => [] });
		expect(shell).toHaveBeenCalledWith('get_customer_by_id', { customerId: 7 });
		expect(get(loaded.loyalty)).toMatchObject({ currentCustomer: customer, loyaltyAccount: gold, pointsToRedeem: 300 });
		expect(get(cart)).toMatchObject({ customer_id: 7, basket_id: 'b-1' });
		// 2490 Ft less the gold tier's 10 %, less 300 points.
		expect(loaded.computeLoyaltyTotals(2490, gold, 300, 0).total).toBe(1941);
	});

	it.each<[string, Parameters<typeof mockShell>[0]]>([
		['the customer is gone from the core', { get_customer_by_id: () => null }],
		['the account cannot be read', { get_customer_by_id: () => customer, get_loyalty_account: () => { throw 'database is locked'; } }]
	])('takes the customer off the basket and says so when %s', async (_, handlers) => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const { loaded, cart, dialog } = await reload({ 'pos-basket': basket(7) }, handlers);
		expect(get(loaded.loyalty).currentCustomer).toBeNull();
		expect(get(cart)).toMatchObject({ customer_id: null, customer_name: '' });
		expect(get(cart).items).toHaveLength(1);
		expect(get(dialog)).toMatchObject({ kind: 'alert', message: loaded.BASKET_CUSTOMER_LOST });
	});

	it('asks nothing for a basket without a customer, and drops points kept for another one', async () => {
		const none = await reload({ 'pos-basket': basket(null) }, {});
		expect(none.shell.mock.calls.filter(([c]) => c === 'get_customer_by_id')).toHaveLength(0);
		const other = await reload(
			{ 'pos-basket': basket(7), 'pos-loyalty-points': JSON.stringify({ customer_id: 9, points: 500 }) },
			{ get_customer_by_id: () => customer, get_loyalty_account: () => gold, get_loyalty_transactions: () => [] }
		);
		expect(get(other.loaded.loyalty)).toMatchObject({ currentCustomer: customer, pointsToRedeem: 0 });
	});
});

describe('configuration refresh', () => {
	it('takes the synced configuration and ignores answers that are not one', async () => {
		const synced = { ...DEFAULT_LOYALTY_CONFIG, currency_per_point: 25 };
		mockShell({ get_loyalty_config: () => [], sync_loyalty_config: () => synced });
		await mod.refreshLoyaltyConfig();
		expect(mod.currentLoyaltyConfig().currency_per_point).toBe(25);
		mockShell({ get_loyalty_config: () => ({}), sync_loyalty_config: () => { throw 'offline'; } });
		await mod.refreshLoyaltyConfig();
		expect(mod.currentLoyaltyConfig().currency_per_point).toBe(25);
	});
});

describe('typed redemption', () => {
	it.each([
		['300', 500, 300],
		['12.9', 500, 12],
		['900', 500, 500],
		['-4', 500, 0],
		['', 500, 0],
		['abc', 500, 0]
	])('%j with at most %i', (typed, max, points) => expect(mod.redeemFromInput(typed, max)).toBe(points));
});
