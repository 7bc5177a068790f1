import type { Customer } from '$lib/stores/loyalty';
import { phoneHolds } from '$lib/phoneKey';

/** The picker's filter: name, phone (however either is written) or e-mail, or the loyalty
 *  number when there is one. */
export function filterCustomers(customers: Customer[], text: string): Customer[] {
	const needle = text.trim().toLowerCase();
	if (!needle) return customers;
	const has = (value: string | null | undefined) => (value ?? '').toLowerCase().includes(needle);
	return customers.filter(
		(c) =>
			has(c.name) ||
			has(c.phone) ||
			has(c.email) ||
			(!!c.loyalty_number && has(c.loyalty_number)) ||
			phoneHolds(c.phone, needle)
	);
}
