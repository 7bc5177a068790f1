// The loyalty programme as the core has it when no setting and no backend says otherwise
// (src/customers/loyalty_config.cpp): what the pages reckon with until the core has answered
// its configuration, and in a plain browser, where there is no core to ask.
import type { LoyaltyConfig, LoyaltyTierDto } from './records';

/** The tier every account starts in and the one below every threshold. */
export const ENTRY_TIER = 'bronze';

export const DEFAULT_TIERS: readonly LoyaltyTierDto[] = [
	{ name: ENTRY_TIER, display_name: 'Bronz', min_points: 0, discount_percent: 0 },
	{ name: 'silver', display_name: 'Ezüst', min_points: 2000, discount_percent: 5 },
	{ name: 'gold', display_name: 'Arany', min_points: 5000, discount_percent: 10 },
	{ name: 'platinum', display_name: 'Platina', min_points: 10000, discount_percent: 15 }
];

export const DEFAULT_LOYALTY_CONFIG: LoyaltyConfig = {
	enabled: true,
	currency_per_point: 10,
	min_order_amount: 0,
	point_redemption_value: 1,
	max_redemption_percent: 50,
	min_redemption_points: 100,
	tiers: DEFAULT_TIERS.map((t) => ({ ...t }))
};
