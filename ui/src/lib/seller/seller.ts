// The shop as the seller its invoices and warranty cards name: company name, address and tax
// number, kept in the till's settings and empty until the shop fills them in.
import { getSetting } from '$lib/posApi';
import { TILL, withTimeLimit } from '$lib/timeLimit';

export interface Seller {
	companyName: string;
	address: string;
	taxNumber: string;
}

export const SELLER_SETTINGS: Record<keyof Seller, string> = {
	companyName: 'seller_company_name',
	address: 'seller_address',
	taxNumber: 'seller_tax_number'
};

export const NO_SELLER: Seller = { companyName: '', address: '', taxNumber: '' };

const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '');

/** The stored seller; a part that cannot be read is empty, as on a till that never set it. */
export async function loadSeller(): Promise<Seller> {
	const keys = Object.keys(SELLER_SETTINGS) as (keyof Seller)[];
	const values = await Promise.all(
		keys.map((k) => withTimeLimit(getSetting(SELLER_SETTINGS[k]), TILL).then(text, () => ''))
	);
	return Object.fromEntries(keys.map((k, i) => [k, values[i]])) as unknown as Seller;
}

const PART_NAMES: Record<keyof Seller, string> = {
	companyName: 'cégneve',
	address: 'címe',
	taxNumber: 'adószáma'
};

/** What the settings page says while a part is empty, or '' when the invoice names the seller whole. */
export function sellerGap(seller: Seller): string {
	const missing = (Object.keys(PART_NAMES) as (keyof Seller)[])
		.filter((k) => !seller[k].trim())
		.map((k) => PART_NAMES[k]);
	if (missing.length === 0) return '';
	const list = missing.length === 1 ? missing[0] : `${missing.slice(0, -1).join(', ')} és ${missing[missing.length - 1]}`;
	return `A számláról és a jótállási jegyről hiányzik az eladó ${list}.`;
}
