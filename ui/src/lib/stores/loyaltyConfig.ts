// The loyalty programme's configuration the till works with: the core's copy once read, the
// defaults until then, and the tier discounts it names.
import { get, writable } from 'svelte/store';
import { getLoyaltyConfig, syncLoyaltyConfig } from '$lib/posApi';
import type { LoyaltyConfig } from '$lib/records';
import { DEFAULT_LOYALTY_CONFIG, DEFAULT_TIERS } from '$lib/loyaltyDefaults';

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

