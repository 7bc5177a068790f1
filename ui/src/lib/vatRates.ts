// The VAT rates a sale can carry, the core's own (src/sales/vat.hpp): the standard rate and the
// reduced rate of restaurant meals eaten in. A tax-exempt shop (AAM) charges none.
export interface VatRate {
	/** 0.27 */
	fraction: number;
	/** 27: the percent as the `tax_rate` setting holds it, and as the pages name the rate. */
	percent: number;
	/** Gross over net: 1.27. */
	grossFactor: number;
}

export const STANDARD_VAT: VatRate = { fraction: 0.27, percent: 27, grossFactor: 1.27 };
export const REDUCED_VAT: VatRate = { fraction: 0.05, percent: 5, grossFactor: 1.05 };
