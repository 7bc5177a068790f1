// Loyalty state of the sale under way: the customer, their account and ledger, and the points
// chosen for the basket. The configuration, the totals and the display texts live beside it
// and are re-exported here, so that one import serves a page.
import { get, writable } from 'svelte/store';
import {
	earnLoyaltyPoints,
	getCustomerById,
	getLoyaltyAccount,
	getLoyaltyTransactions,
	isDesktopShell,
	lookupCustomer,
	redeemLoyaltyPoints,
	registerLoyaltyCustomer
} from '$lib/posApi';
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
import { ENTRY_TIER } from '$lib/loyaltyDefaults';
import { cart, tabStorage } from './cart';
import { refreshLoyaltyConfig, tierDiscountPercent } from './loyaltyConfig';
import { pointsForTotal } from './loyaltyTotals';

export type { Customer, LoyaltyAccount, LoyaltyConfig, LoyaltyTierDto, LoyaltyTransaction };
export { currentLoyaltyConfig, refreshLoyaltyConfig, setLoyaltyConfig, tierDiscountPercent } from './loyaltyConfig';
export * from './loyaltyTotals';
export * from './loyaltyDisplay';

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

/** `orderId`: the sale the points paid for, so that its refund gives them back. */
async function redeemPoints(points: number, orderId?: number): Promise<LoyaltyAccount | null> {
	const customer = get(state).currentCustomer;
	if (!customer || !(points > 0)) return null;
	try {
		const account = await redeemLoyaltyPoints(customer.pid, points, orderId);
		const transactions = list<LoyaltyTransaction>(await getLoyaltyTransactions(customer.pid));
		state.update((s) => ({ ...s, loyaltyAccount: account, transactions }));
		return account;
	} catch (err) {
		console.error('Failed to redeem loyalty points:', err);
		throw err;
	}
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
