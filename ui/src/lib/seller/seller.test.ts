// The seller from the settings, as the invoice and the warranty card print it: named whole,
// in part, or not at all (the documents then read as on a till that never set it).
import { afterEach, describe, expect, it } from 'vitest';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import { buildInvoiceHtml } from '$lib/invoice/invoiceDocument';
import { invoiceDocumentInput, newBuyerForm } from '$lib/invoice/invoiceService';
import { buildWarrantyCardHtml, cardForPrinting } from '$lib/warranty/warrantyCard';
import { SAMPLE_CARDS } from '$lib/testing/warrantyCards';
import { recordedOrder } from '$lib/testing/records';
import { loadSeller, sellerGap, type Seller } from './seller';

afterEach(() => removeShell());

const FULL: Seller = { companyName: 'Minta Telefon Kft.', address: '1117 Budapest, Fő utca 1.', taxNumber: '12345678-2-43' };
const EMPTY: Seller = { companyName: '', address: '', taxNumber: '' };

const parse = (source: string) => new DOMParser().parseFromString(source, 'text/html');
const squeeze = (s: string | null | undefined) => (s ?? '').replace(/\s+/g, ' ').trim();

/** The lines under the invoice's seller heading. */
function invoiceSeller(seller?: Seller): string[] {
	const order = recordedOrder({ pid: 'o-1', order_number: 'ORD-1', status: 'completed', subtotal: 1270, tax_amount: 270, total: 1270, payment_method: 'card' });
	const invoice = { id: 'i-1', number: 'DEMO-00001', url: 'https://x.test/i', pdf_url: null, status: 'issued' };
	const lines = [{ product_id: 1, variant_id: null, product_name: 'Tok', quantity: 1, unit_price: 1270, total_price: 1270 }];
	const form = newBuyerForm('Vevő Vera');
	const input = seller
		? invoiceDocumentInput(invoice, order, form, lines, false, 0, [], seller)
		: invoiceDocumentInput(invoice, order, form, lines, false, 0);
	const party = [...parse(buildInvoiceHtml(input)).querySelectorAll('.party')].find((p) => p.querySelector('h3')?.textContent === 'Szállító (Kibocsátó)');
	return [...(party?.querySelectorAll('div') ?? [])].map((d) => squeeze(d.textContent));
}

function cardSeller(seller?: Seller): string {
	const doc = parse(buildWarrantyCardHtml(seller ? cardForPrinting(SAMPLE_CARDS[0], seller) : cardForPrinting(SAMPLE_CARDS[0])));
	const label = [...doc.querySelectorAll('td.wc-label')].find((td) => td.textContent === 'Vállalkozás neve, címe:');
	return squeeze(label?.nextElementSibling?.textContent);
}

describe('the seller on the documents', () => {
	it.each([
		{ name: 'the whole seller', seller: FULL, invoice: ['Minta Telefon Kft.', '1117 Budapest, Fő utca 1.', 'Adószám: 12345678-2-43'], card: 'Minta Telefon Kft. (Dorvo), 1117 Budapest, Fő utca 1. • Adószám: 12345678-2-43' },
		{ name: 'a name alone', seller: { ...EMPTY, companyName: 'Minta Bt.' }, invoice: ['Minta Bt.'], card: 'Minta Bt. (Dorvo)' },
		{ name: 'empty settings', seller: EMPTY, invoice: ['Szolgáltató'], card: 'Szolgáltató (Dorvo)' },
		{ name: 'no seller given', seller: undefined, invoice: ['Szolgáltató'], card: 'Szolgáltató (Dorvo)' }
	])('$name', ({ seller, invoice, card }) => {
		expect(invoiceSeller(seller)).toEqual(invoice);
		expect(cardSeller(seller)).toBe(card);
	});

	it('escapes what the settings hold', () => {
		const hostile = { companyName: '<img src=x onerror=alert(1)>', address: '"&', taxNumber: '</td>' };
		for (const source of [
			buildInvoiceHtml(invoiceDocumentInput({ id: 'i', number: '1', url: 'u', pdf_url: null, status: 's' }, recordedOrder({ pid: 'p', order_number: '1', status: 'c', subtotal: 1, tax_amount: 0, total: 1, payment_method: 'cash' }), newBuyerForm('V'), [], false, 0, [], hostile)),
			buildWarrantyCardHtml(cardForPrinting(SAMPLE_CARDS[0], hostile))
		]) {
			expect(parse(source).querySelector('img')).toBeNull();
			expect(source).toContain('&lt;img src=x onerror=alert(1)&gt;');
		}
	});
});

describe('loadSeller', () => {
	it('reads the three settings, trimmed; a missing or unreadable one is empty', async () => {
		mockShell({
			get_setting: ({ key }) => {
				if (key === 'seller_tax_number') throw 'zárolt adatbázis';
				return ({ seller_company_name: '  Minta Kft. ', seller_address: null } as Record<string, unknown>)[String(key)] ?? null;
			}
		});
		expect(await loadSeller()).toEqual({ companyName: 'Minta Kft.', address: '', taxNumber: '' });
	});
});

describe('sellerGap', () => {
	it.each([
		[FULL, ''],
		[EMPTY, 'A számláról és a jótállási jegyről hiányzik az eladó cégneve, címe és adószáma.'],
		[{ ...FULL, address: ' ' }, 'A számláról és a jótállási jegyről hiányzik az eladó címe.'],
		[{ ...FULL, companyName: '' , taxNumber: '' }, 'A számláról és a jótállási jegyről hiányzik az eladó cégneve és adószáma.']
	])('%o says %s', (seller, text) => {
		expect(sellerGap(seller)).toBe(text);
	});
});
