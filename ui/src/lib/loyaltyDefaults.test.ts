import { describe, expect, it } from 'vitest';
import { repoFile } from './testing/coreSource';
import { DEFAULT_LOYALTY_CONFIG, DEFAULT_TIERS, ENTRY_TIER } from './loyaltyDefaults';

// Until the core answers, the pages' discount and points are the defaults': a basket priced
// with another tier's percent than the core's is charged one amount and booked at another.
const config = repoFile('src/customers/loyalty_config.cpp');
const header = repoFile('src/json/records_customers.hpp');

function body(source: string, signature: string): string {
	const at = source.indexOf(signature);
	if (at < 0) throw new Error(`no ${signature}`);
	return source.slice(at, source.indexOf('\n}\n', at));
}

describe('the loyalty defaults', () => {
	it('start every account in the core’s entry tier', () => {
		expect(header).toContain(`kEntryTier = "${ENTRY_TIER}";`);
		expect(header).toContain(`#define POS_ENTRY_TIER_SQL "'${ENTRY_TIER}'"`);
	});

	it('are the core’s tiers, in its order', () => {
		const core = [
			...body(config, 'default_loyalty_tiers()').matchAll(/\{(kEntryTier|"\w+"), "([^"]+)", (\d+), ([\d.]+)\}/g)
		].map(([, name, display_name, min, percent]) => ({
			name: name === 'kEntryTier' ? ENTRY_TIER : JSON.parse(name),
			display_name,
			min_points: Number(min),
			discount_percent: Number(percent)
		}));
		expect(core).toHaveLength(4);
		expect(DEFAULT_TIERS).toStrictEqual(core);
		expect(DEFAULT_LOYALTY_CONFIG.tiers).toStrictEqual(core);
	});

	it('are the core’s rates and limits when no setting holds them', () => {
		const load = body(config, 'LoyaltyConfig load_loyalty_config(');
		const core: Record<string, number> = {};
		for (const [, key, value] of load.matchAll(/number\("loyalty_(\w+)", ([\d.]+)\)/g)) core[key] = Number(value);
		core.min_redemption_points = Number(load.match(/c\.min_redemption_points = (\d+);/)?.[1]);
		const { enabled, tiers: _tiers, ...numbers } = DEFAULT_LOYALTY_CONFIG;
		expect(numbers).toStrictEqual(core);
		// A programme without its setting is on, and the till's first settings switch it on.
		expect(load).toContain('c.enabled = !enabled ||');
		expect(repoFile('src/app/setup.cpp')).toContain('{"loyalty_enabled", "true"}');
		expect(enabled).toBe(true);
	});
});
