// How loyalty is shown: tier names and colours, the way to the next tier, ledger labels.
import { DEFAULT_TIERS, ENTRY_TIER } from '$lib/loyaltyDefaults';
import { currentLoyaltyConfig } from './loyaltyConfig';

export interface TierProgress {
	current: string;
	next: string | null;
	pointsToNext: number | null;
	progress: number;
}

export function tierProgress(points: number): TierProgress {
	// Array.prototype.sort is stable.
	const tiers = [...currentLoyaltyConfig().tiers].sort((a, b) => a.min_points - b.min_points);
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
