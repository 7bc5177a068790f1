// The customers page's list rules: the loyalty badge, the avatar, and how a registration's
// answer joins the list. The filter is the sale's customer picker's (`$lib/sale/customers`).
import { formatNumber } from '$lib/moneyFormat';
import { ENTRY_TIER } from '$lib/loyaltyDefaults';
import type { Customer } from '$lib/stores/loyalty';

export function avatarLetter(name: string | null | undefined): string {
	return (name ?? '').charAt(0).toUpperCase();
}

/** The badge text, or null for a customer without points. */
export function loyaltyBadge(c: Customer, tierName: (tier: string) => string): string | null {
	if (!(c.points_balance > 0)) return null;
	return `${formatNumber(c.points_balance)} pont (${tierName(c.tier || ENTRY_TIER)})`;
}

/** A registration may answer a customer already listed (same phone): it stays once, in place. */
export function withRegistered(list: Customer[], customer: Customer): Customer[] {
	const at = list.findIndex((c) => c.id === customer.id);
	if (at < 0) return [...list, customer];
	const next = list.slice();
	next[at] = customer;
	return next;
}
