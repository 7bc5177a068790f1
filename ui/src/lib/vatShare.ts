// The VAT a gross amount holds, worked out in this one way wherever a page states it: the
// checkout (what it shows and records), the invoice with its lines, the sale page's totals.
import { wholeForints } from './moneyFormat';

export interface VatSplit {
	net: number;
	vat: number;
}

/** Net and VAT of `gross` at `rate` (a fraction: 0.27; 0 when tax-exempt), in whole forints,
 *  halves up; the two always make the gross. */
export function vatShare(gross: number, rate: number): VatSplit {
	if (!(rate > 0)) return { net: gross, vat: 0 };
	const net = wholeForints(gross / (1 + rate));
	return { net, vat: wholeForints(gross - net) };
}

/** The rate as the core stores it with a sale: in percent, 27 or 0. */
export const vatPercent = (rate: number): number => (rate > 0 ? Math.round(rate * 100) : 0);
