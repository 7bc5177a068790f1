import { describe, expect, it } from 'vitest';
import { repoFile } from './testing/coreSource';
import { REDUCED_VAT, STANDARD_VAT } from './vatRates';

// The pages reckon a basket's VAT and the core files the sale under a rate's class: a rate
// changed on one side only puts sales into the wrong row of the shift's VAT table.
const core = repoFile('src/sales/vat.hpp');

function coreRate(name: string) {
	const m = core.match(new RegExp(`VatRate ${name}\\{([\\d.]+), ([\\d.]+), ([\\d.]+), "(\\d+)"\\}`));
	if (!m) throw new Error(`no ${name} in vat.hpp`);
	return { fraction: Number(m[1]), percent: Number(m[2]), grossFactor: Number(m[3]), setting: m[4] };
}

describe('the VAT rates', () => {
	it.each([
		['kStandardVat', STANDARD_VAT],
		['kReducedVat', REDUCED_VAT]
	])('are the core’s %s', (name, rate) => {
		const { setting, ...figures } = coreRate(name);
		expect(rate).toStrictEqual(figures);
		expect(String(rate.percent)).toBe(setting);
	});
});
