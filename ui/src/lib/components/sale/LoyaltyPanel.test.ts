import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';
import { get } from 'svelte/store';
import { mockShell } from '$lib/testing/mockShell';
import { takeDown } from '$lib/testing/takeDown';
import { cart } from '$lib/stores/cart';
import { DEFAULT_LOYALTY_CONFIG } from '$lib/loyaltyDefaults';
import { loyalty, setLoyaltyConfig, type LoyaltyConfig } from '$lib/stores/loyalty';
import { vatSettings } from '$lib/vatSettings';

const { default: LoyaltyPanel } = await import('./LoyaltyPanel.svelte');

const customer = { id: 7, pid: 'c-7', name: 'Kiss Anna', email: '', phone: '', address: '', loyalty_number: '1', points_balance: 0, tier: 'bronze' };
const account = (tier: string) => ({ id: 1, pid: 'a-1', customer_id: 7, points_balance: 0, total_points_earned: 0, total_points_redeemed: 0, tier, created_at: '', updated_at: '' });
const shopTiers = [
	{ name: 'bronze', display_name: 'Bronz', min_points: 0, discount_percent: 3 },
	{ name: 'silver', display_name: 'Ezüst', min_points: 2000, discount_percent: 5 }
];

let component: ReturnType<typeof mount> | null = null;

beforeEach(() => {
	cart.clear();
	loyalty.clear();
	vatSettings.set({ vatMode: 'standard', taxRate: 27 });
});

afterEach(() => {
	component = takeDown(component, unmount);
	setLoyaltyConfig(structuredClone(DEFAULT_LOYALTY_CONFIG));
});

async function panel(config: Partial<LoyaltyConfig>, tier: string, prices: number[], credited: (total: number) => number) {
	setLoyaltyConfig({ ...DEFAULT_LOYALTY_CONFIG, ...config });
	mockShell({
		get_loyalty_account: () => account(tier),
		get_loyalty_transactions: () => [],
		earn_loyalty_points: () => account(tier)
	});
	prices.forEach((p, i) => cart.addItem({ product_id: i + 1, variant_id: null, product_name: `Tok ${i}`, quantity: 1, unit_price: p }));
	cart.setCustomer(7, 'Kiss Anna');
	await loyalty.setCustomer(customer);
	component = mount(LoyaltyPanel, { target: document.body, props: { onDetach: () => {} } });
	flushSync();
	await tick();
	document.querySelector<HTMLButtonElement>('.loyalty-panel .fold')!.click();
	flushSync();
	const text = document.querySelector('.loyalty-panel')!.textContent!.replace(/\s+/g, ' ');
	return { text, credited };
}

describe('loyalty panel', () => {
	it.each([
		// the shop's tiers give bronze 3 % and a point per 100 Ft: 165,988 Ft pays 161,008 Ft
		{ name: "the shop's tiers", config: { tiers: shopTiers, currency_per_point: 100 }, tier: 'bronze', prices: [165988], percent: 3, preview: 1610 },
		{ name: 'a configured silver tier', config: { tiers: shopTiers, currency_per_point: 20 }, tier: 'silver', prices: [8990, 5994], percent: 5, preview: 711 },
		{ name: 'the default tiers', config: {}, tier: 'silver', prices: [10000], percent: 5, preview: 950 },
		{ name: 'below the minimum order', config: { min_order_amount: 20000 }, tier: 'bronze', prices: [10000], percent: 0, preview: 0 },
		{ name: 'the programme off', config: { enabled: false }, tier: 'bronze', prices: [10000], percent: 0, preview: 0 }
	])('agrees with the till: $name', async ({ config, tier, prices, percent, preview }) => {
		const { text } = await panel(config, tier, prices, () => 0);
		if (percent > 0) expect(text).toContain(`kedvezmény: ${percent}%`);
		else expect(text).not.toContain('kedvezmény:');
		if (preview > 0) expect(text).toContain(`+${preview} pont jóváírásra kerül`);
		else expect(text).not.toContain('jóváírásra kerül');
		// The points the checkout then credits for the same basket, paid by card.
		const outcome = await loyalty.earnPoints(41, get(cart).items.reduce((s, l) => s + l.total_price, 0) * (1 - percent / 100));
		expect(outcome).toEqual({ ok: true, points: preview });
	});

	it('folds to the name, tier and points, and opens and closes on a tap', async () => {
		await panel({}, 'silver', [10000], () => 0);
		const fold = document.querySelector<HTMLButtonElement>('.loyalty-panel .fold')!;
		// Opened by the helper above: the details are there.
		expect(fold.getAttribute('aria-expanded')).toBe('true');
		expect(document.querySelector('#loyalty-redeem')).toBeNull(); // no points: nothing to redeem
		expect(document.querySelector('.loyalty-panel .details')!.textContent).toContain('Vevő leválasztása');
		fold.click();
		flushSync();
		expect(fold.getAttribute('aria-expanded')).toBe('false');
		expect(document.querySelector('.loyalty-panel .details')).toBeNull();
		expect(fold.textContent!.replace(/\s+/g, ' ').trim()).toBe('K Kiss Anna Ezüst 0 pont ▾');
	});
});
