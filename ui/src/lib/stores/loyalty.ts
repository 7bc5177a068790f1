// Loyalty state of the sale under way and the checkout arithmetic that follows from it.
import { get, writable } from 'svelte/store';
import {
	earnLoyaltyPoints,
	getCustomerById,
	getLoyaltyAccount,
	getLoyaltyConfig,
	getLoyaltyTransactions,
	isDesktopShell,
	lookupCustomer,
	redeemLoyaltyPoints,
	registerLoyaltyCustomer,
	syncLoyaltyConfig
} from '$lib/posApi';
import { getActiveVatRate } from '$lib/vatSettings';
import { vatShare } from '$lib/vatShare';
import { wholeForints } from '$lib/moneyFormat';
import { showAlert } from '$lib/dialogRequest';
import type {
	Customer,
	LoyaltyAccount,
	LoyaltyConfig,
	LoyaltyRegistration,
	LoyaltyTierDto,
	LoyaltyTransaction
} from '$lib/records';
import { errorText } from '$lib/errorText';
import { DEFAULT_LOYALTY_CONFIG, DEFAULT_TIERS, ENTRY_TIER } from '$lib/loyaltyDefaults';
import { cart, tabStorage } from './cart';

export type { Customer, LoyaltyAccount, LoyaltyConfig, LoyaltyTierDto, LoyaltyTransaction };

export interface LoyaltyTotals {
	tierDiscountPercent: number;
	tierDiscountAmount: number;
	discountedSubtotal: number;
	/** The VAT in what the customer pays after the tier and the points, before cash rounding. */
	taxAmount: number;
	/** The rate it was worked out at, a fraction (0 when tax-exempt). */
	vatRate: number;
	totalBeforePoints: number;
	maxRedeemable: number;
	pointsDiscount: number;
	total: number;
}

// A tier the configuration does not name still gets the default tier's discount of its name.
const fallbackTierDiscounts: Record<string, number> = Object.fromEntries(
	DEFAULT_TIERS.map((t) => [t.name, t.discount_percent])
);

const fallbackPercent = (tier: string | null | undefined): number =>
	(tier != null && Object.prototype.hasOwnProperty.call(fallbackTierDiscounts, tier)
		? fallbackTierDiscounts[tier]
		: 0) ?? 0;

const loyaltyConfig = writable<LoyaltyConfig>(DEFAULT_LOYALTY_CONFIG);

/** For tests and for pages that must follow a configuration the core has just answered. */
export function setLoyaltyConfig(config: LoyaltyConfig): void {
	loyaltyConfig.set(config);
}

export function currentLoyaltyConfig(): LoyaltyConfig {
	return get(loyaltyConfig);
}

// Only a configuration record replaces the copy: the plain-browser answers ([] or {}) would
// otherwise wipe the tiers and the rates.
function isConfig(value: unknown): value is LoyaltyConfig {
	return (
		value != null &&
		typeof value === 'object' &&
		!Array.isArray(value) &&
		Array.isArray((value as LoyaltyConfig).tiers)
	);
}

export async function refreshLoyaltyConfig(): Promise<void> {
	try {
		const config = await getLoyaltyConfig();
		if (isConfig(config)) loyaltyConfig.set(config);
	} catch {
		// the previous configuration stays
	}
	try {
		const config = await syncLoyaltyConfig();
		if (isConfig(config)) loyaltyConfig.set(config);
	} catch {
		// the previous configuration stays
	}
}

/** The checkout discount of a tier: the configured tier's, else the fallback table's. */
export function tierDiscountPercent(tier: string | null | undefined, config: LoyaltyConfig = get(loyaltyConfig)): number {
	const configured = config.tiers.find((t) => t.name === tier);
	return configured ? configured.discount_percent : fallbackPercent(tier);
}

/**
 * The totals of a basket. Every amount charged is whole forints, halves up: the discounted
 * subtotal, the VAT share and the total; the discounts are what they take off. The VAT is
 * that of the total, after every discount, so that the sale, its invoice and the shift's
 * reports state one figure.
 */
export function computeLoyaltyTotals(
	subtotal: number,
	account: Pick<LoyaltyAccount, 'tier' | 'points_balance'> | null | undefined,
	pointsToRedeem: number,
	vatRate?: number
): LoyaltyTotals {
	const config = get(loyaltyConfig);
	const rate = vatRate ?? getActiveVatRate();
	const percent = account ? tierDiscountPercent(account.tier, config) : 0;
	const discountedSubtotal = wholeForints(subtotal - (percent / 100) * subtotal);
	const tierDiscountAmount = subtotal - discountedSubtotal;
	const balance = account ? account.points_balance : 0;
	const value = Number(config.point_redemption_value);
	const pointValue = value && Number.isFinite(value) ? value : 1;
	const moneyCap = Math.floor(discountedSubtotal * (config.max_redemption_percent / 100));
	const maxRedeemable = Math.max(0, Math.min(balance, Math.floor(moneyCap / pointValue)));
	const asked = Number.isFinite(pointsToRedeem) ? pointsToRedeem : 0;
	const points = Math.min(Math.max(asked, 0), maxRedeemable);
	const total = Math.max(0, wholeForints(discountedSubtotal - points * pointValue));
	const pointsDiscount = points > 0 ? discountedSubtotal - total : 0;
	return {
		tierDiscountPercent: percent,
		tierDiscountAmount,
		discountedSubtotal,
		taxAmount: vatShare(total, rate).vat,
		vatRate: rate > 0 ? rate : 0,
		totalBeforePoints: discountedSubtotal,
		maxRedeemable,
		pointsDiscount,
		total
	};
}

export interface TierProgress {
	current: string;
	next: string | null;
	pointsToNext: number | null;
	progress: number;
}

export function tierProgress(points: number): TierProgress {
	// Array.prototype.sort is stable.
	const tiers = [...get(loyaltyConfig).tiers].sort((a, b) => a.min_points - b.min_points);
	if (tiers.length === 0) return { current: ENTRY_TIER, next: null, pointsToNext: null, progress: 100 };
	let at = 0;
	tiers.forEach((tier, i) => {
		if (tier.min_points <= points) at = i;
	});
	const current = tiers[at];
	const next = tiers[at + 1];
	if (!next) return { current: current.name, next: null, pointsToNext: null, progress: 100 };
	const span = next.min_points - current.min_points;
	const progress =
		span > 0 ? Math.min(100, Math.round(((points - current.min_points) / span) * 100)) : 100;
	return {
		current: current.name,
		next: next.name,
		pointsToNext: next.min_points - points,
		progress
	};
}

const TIER_NAMES: Record<string, string> = Object.fromEntries(DEFAULT_TIERS.map((t) => [t.name, t.display_name]));
const TIER_COLORS: Record<string, string> = {
	bronze: '#CD7F32',
	silver: '#C0C0C0',
	gold: '#FFD700',
	platinum: '#E5E4E2'
};
const TRANSACTION_LABELS: Record<string, string> = {
	earn: 'Jóváírás',
	redeem: 'Beváltás',
	refund: 'Visszaküldés',
	refund_reversal: 'Pontlevonás'
};

const own = (table: Record<string, string>, key: string): string | undefined =>
	Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;

export const tierDisplayName = (tier: string): string => own(TIER_NAMES, tier) ?? tier;
export const tierColor = (tier: string): string => own(TIER_COLORS, tier) ?? '#6B7280';
export const loyaltyTransactionLabel = (type: string): string =>
	own(TRANSACTION_LABELS, type) ?? type;

/** The points the earning rule of the core gives for `total` under the current configuration. */
export function pointsForTotal(total: number, config: LoyaltyConfig = get(loyaltyConfig)): number {
	if (!config.enabled || !(total >= config.min_order_amount)) return 0;
	if (!(config.currency_per_point > 0)) return 0;
	return Math.max(0, Math.floor(total / config.currency_per_point));
}

export interface LoyaltyState {
	currentCustomer: Customer | null;
	loyaltyAccount: LoyaltyAccount | null;
	lastPointsEarned: number;
	transactions: LoyaltyTransaction[];
	pointsToRedeem: number;
}

const initial = (): LoyaltyState => ({
	currentCustomer: null,
	loyaltyAccount: null,
	lastPointsEarned: 0,
	transactions: [],
	pointsToRedeem: 0
});

const state = writable<LoyaltyState>(initial());

// The basket keeps its customer across a reload; the points chosen for them are kept beside
// it, so that the sale after a reload is the one the cashier saw before it.
const POINTS_KEY = 'pos-loyalty-points';

function savedPoints(): { customer_id: number; points: number } | null {
	try {
		const saved = JSON.parse(tabStorage()?.getItem(POINTS_KEY) ?? 'null');
		return saved && Number.isInteger(saved.customer_id) && Number.isFinite(saved.points) ? saved : null;
	} catch {
		return null;
	}
}

// Read before the store below writes its first (empty) state over it.
const pointsBeforeReload = savedPoints();

state.subscribe((s) => {
	try {
		const store = tabStorage();
		if (!s.currentCustomer) store?.removeItem(POINTS_KEY);
		else store?.setItem(POINTS_KEY, JSON.stringify({ customer_id: s.currentCustomer.id, points: s.pointsToRedeem }));
	} catch {
		// storage full or blocked: the points live in memory
	}
});

const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

/** Failed earning is reported to the caller as well, so the cashier can be told. */
export type EarnOutcome = { ok: true; points: number } | { ok: false; error: string };

/** The customer's account and, when asked or when there is an account, the ledger. */
async function accountOf(customer: Customer, ledgerWithoutAccount = false) {
	const account = (await getLoyaltyAccount(customer.pid)) ?? null;
	const transactions =
		account || ledgerWithoutAccount
			? list<LoyaltyTransaction>(await getLoyaltyTransactions(customer.pid))
			: [];
	return { currentCustomer: customer, loyaltyAccount: account, transactions };
}

async function setCustomer(customer: Customer): Promise<void> {
	try {
		const found = await accountOf(customer);
		state.update((s) => ({ ...s, ...found }));
	} catch (err) {
		console.error('Failed to load loyalty account:', err);
		state.update((s) => ({
			...s,
			currentCustomer: customer,
			loyaltyAccount: null,
			transactions: []
		}));
	}
}

async function earnPoints(orderId: number, total: number): Promise<EarnOutcome> {
	const customer = get(state).currentCustomer;
	if (!customer) return { ok: true, points: 0 };
	try {
		const account = await earnLoyaltyPoints(orderId, customer.pid, total);
		const points = pointsForTotal(total);
		state.update((s) => ({ ...s, loyaltyAccount: account ?? s.loyaltyAccount, lastPointsEarned: points }));
		return { ok: true, points };
	} catch (err) {
		console.error('Failed to earn loyalty points:', err);
		return { ok: false, error: errorText(err) };
	}
}

async function redeemPoints(points: number): Promise<LoyaltyAccount | null> {
	const customer = get(state).currentCustomer;
	if (!customer || !(points > 0)) return null;
	try {
		const account = await redeemLoyaltyPoints(customer.pid, points);
		const transactions = list<LoyaltyTransaction>(await getLoyaltyTransactions(customer.pid));
		state.update((s) => ({ ...s, loyaltyAccount: account, transactions }));
		return account;
	} catch (err) {
		console.error('Failed to redeem loyalty points:', err);
		throw err;
	}
}

/** What a typed redemption amount sets: whole points within 0 … max, 0 for no number. */
export function redeemFromInput(text: string, max: number): number {
	const n = Math.floor(Number(text));
	return Math.min(Math.max(Number.isFinite(n) ? n : 0, 0), max);
}

function setPointsToRedeem(n: number): void {
	const whole = Number.isFinite(n) ? Math.floor(n) : 0;
	state.update((s) => ({ ...s, pointsToRedeem: Math.max(0, whole) }));
}

function clear(): void {
	state.set(initial());
}

async function lookup(query: string): Promise<void> {
	try {
		const customer = await lookupCustomer(query);
		if (!customer) {
			state.update((s) => ({ ...s, currentCustomer: null, loyaltyAccount: null, transactions: [] }));
			return;
		}
		const found = await accountOf(customer, true);
		state.update((s) => ({ ...s, ...found, pointsToRedeem: 0 }));
	} catch (err) {
		console.error('Failed to look up loyalty customer:', err);
	}
}

async function registerCustomer(name: string, phone: string, email: string): Promise<LoyaltyRegistration> {
	const reg = await registerLoyaltyCustomer(name, phone, email);
	const transactions = list<LoyaltyTransaction>(await getLoyaltyTransactions(reg.customer.pid));
	state.update((s) => ({
		...s,
		currentCustomer: reg.customer,
		loyaltyAccount: reg.account,
		transactions
	}));
	return reg;
}

async function loadByCustomerId(customerId: number): Promise<void> {
	try {
		const customer = await getCustomerById(customerId);
		if (!customer) return;
		const found = await accountOf(customer);
		state.update((s) => ({ ...s, ...found, pointsToRedeem: 0 }));
	} catch (err) {
		console.error('Failed to load loyalty customer:', err);
	}
}

async function refreshTransactions(): Promise<void> {
	const customer = get(state).currentCustomer;
	if (!customer) return;
	try {
		const transactions = list<LoyaltyTransaction>(await getLoyaltyTransactions(customer.pid));
		state.update((s) => ({ ...s, transactions }));
	} catch (err) {
		console.error('Failed to load loyalty transactions:', err);
	}
}

export const BASKET_CUSTOMER_LOST =
	'A vásárló hűségadatai nem tölthetők be újra, ezért lekerült a kosárról. Válassza ki újra a vásárlót.';

let resuming: Promise<void> = Promise.resolve();

/**
 * After a reload the basket still names its customer while this store starts empty: the
 * customer and their account are read again from the core, with the points chosen before the
 * reload; when they cannot be, the customer is taken off the basket and the cashier told, so
 * that no customer stands on a basket without their discount.
 */
function resumeBasketCustomer(): Promise<void> {
	const id = get(cart).customer_id;
	if (id == null || get(state).currentCustomer?.id === id) return resuming;
	const points = pointsBeforeReload?.customer_id === id ? pointsBeforeReload.points : 0;
	resuming = (async () => {
		try {
			const customer = await getCustomerById(id);
			if (customer) {
				const found = await accountOf(customer);
				if (get(cart).customer_id === id) state.update((s) => ({ ...s, ...found, pointsToRedeem: points }));
				return;
			}
		} catch (err) {
			console.error('Failed to load the basket customer again:', err);
		}
		if (get(cart).customer_id !== id) return;
		cart.setCustomer(null, '');
		void showAlert(BASKET_CUSTOMER_LOST);
	})();
	return resuming;
}

// The same percent the totals apply, so that nothing on screen contradicts the till.
function getDiscountPercent(): number {
	return tierDiscountPercent(get(state).loyaltyAccount?.tier ?? ENTRY_TIER);
}

function clearLastPointsEarned(): void {
	state.update((s) => ({ ...s, lastPointsEarned: 0 }));
}

export const loyalty = {
	subscribe: state.subscribe,
	setCustomer,
	earnPoints,
	redeemPoints,
	setPointsToRedeem,
	clear,
	lookupCustomer: lookup,
	registerCustomer,
	loadByCustomerId,
	refreshTransactions,
	getDiscountPercent,
	clearLastPointsEarned,
	/** Settles once the basket's customer is back after a reload (or taken off). */
	resumed: (): Promise<void> => resuming
};

// In a plain browser there is no core to ask: the defaults stay.
if (isDesktopShell()) {
	void refreshLoyaltyConfig();
	void resumeBasketCustomer();
}
