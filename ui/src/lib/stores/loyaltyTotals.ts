// The checkout arithmetic of loyalty: a basket's tier discount, points and VAT, and the
// points a total earns.
import { getActiveVatRate } from '$lib/vatSettings';
import { vatShare } from '$lib/vatShare';
import { wholeForints } from '$lib/moneyFormat';
import type { LoyaltyAccount, LoyaltyConfig } from '$lib/records';
import { currentLoyaltyConfig, tierDiscountPercent } from './loyaltyConfig';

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
	const config = currentLoyaltyConfig();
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

/** The points the earning rule of the core gives for `total` under the current configuration. */
export function pointsForTotal(total: number, config: LoyaltyConfig = currentLoyaltyConfig()): number {
	if (!config.enabled || !(total >= config.min_order_amount)) return 0;
	if (!(config.currency_per_point > 0)) return 0;
	return Math.max(0, Math.floor(total / config.currency_per_point));
}

/** What a typed redemption amount sets: whole points within 0 … max, 0 for no number. */
export function redeemFromInput(text: string, max: number): number {
	const n = Math.floor(Number(text));
	return Math.min(Math.max(Number.isFinite(n) ? n : 0, 0), max);
}
