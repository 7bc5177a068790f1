import { afterEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import FinishedSale from './FinishedSale.svelte';
import type { RecordedSale } from '$lib/checkout/payment';
import type { CheckoutPage } from './checkoutPage.svelte';

let component: ReturnType<typeof mount> | null = null;

afterEach(() => {
	if (component) unmount(component);
	component = null;
	document.body.innerHTML = '';
});

function render(details: RecordedSale['details']) {
	const sale = {
		order: { pid: 'p1', order_number: 'ORD-000002', status: 'completed', subtotal: 12990, tax_amount: 0, total: 12990, payment_method: 'szep_card', created_at: '' },
		lines: [],
		method: 'szep_card',
		payable: 12990,
		total: 12990,
		invoiceName: '',
		earnedText: '',
		redeemedText: '',
		discounts: [],
		problems: [],
		account: null,
		details
	} as unknown as RecordedSale;
	const checkout = { invoiceFormOpen: false, invoice: null, newSale: async () => {} } as unknown as CheckoutPage;
	component = mount(FinishedSale, { target: document.body, props: { checkout, sale } });
	flushSync();
}

const issuerLine = () =>
	[...document.querySelectorAll('p')].find((p) => p.textContent!.includes('SZÉP Kártya szolgáltató'))!.textContent!.replace(/\s+/g, ' ').trim();

describe('the finished SZÉP card sale', () => {
	it.each([
		{ code: 'A12345', shown: 'SZÉP Kártya szolgáltató: MBH (Eng: A12345)' },
		{ code: '', shown: 'SZÉP Kártya szolgáltató: MBH' }
	])('shows the issuer and the authorisation "$code" apart', ({ code, shown }) => {
		render({ szepIssuer: 'MBH', szepCode: code } as RecordedSale['details']);
		expect(issuerLine()).toBe(shown);
	});
});
