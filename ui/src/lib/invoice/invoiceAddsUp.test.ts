// The printed invoice of a sale: its lines, the sale's discounts and the cash rounding add up
// to the total paid, whatever the tier, the points and the method.
import { describe, expect, it } from 'vitest';
import { DEFAULT_LOYALTY_CONFIG } from '$lib/loyaltyDefaults';
import { computeLoyaltyTotals, setLoyaltyConfig } from '$lib/stores/loyalty';
import { saleDiscounts } from '$lib/checkout/payment';
import { payableFor, roundingFor, type PaymentMethod } from '$lib/checkout/tender';
import { buildInvoiceHtml } from './invoiceDocument';
import { invoiceDocumentInput, newBuyerForm } from './invoiceService';
import { recordedOrder } from '$lib/testing/records';

const forints = (s: string) => {
	const m = /([+-])?\s*(\d(?:[\d\s]*\d)?)/.exec(s.replace(/\u00a0/g, ' '));
	return m ? Number(`${m[1] ?? ''}${m[2].replace(/\s/g, '')}`) : NaN;
};

describe('the invoice of a sale', () => {
	it.each([
		// the sale that printed 8,990 + 5,994 Ft under 13,235 Ft
		{ prices: [8990, 5994], percent: 3, points: 1300, method: 'cash', exempt: false, total: 13235 },
		{ prices: [8990, 5994], percent: 3, points: 0, method: 'card', exempt: false, total: 14534 },
		{ prices: [10490, 10991, 10991], percent: 5, points: 800, method: 'card', exempt: true, total: 30048 },
		{ prices: [1002], percent: 0, points: 0, method: 'cash', exempt: false, total: 1000 },
		{ prices: [4491], percent: 3, points: 800, method: 'cash', exempt: true, total: 3555 },
		// lines of 13,847 Ft paid in cash: 13,845 with the rounding of −2
		{ prices: [8990, 4857], percent: 0, points: 0, method: 'cash', exempt: true, total: 13845 },
		{ prices: [8990, 4857], percent: 0, points: 0, method: 'cash', exempt: false, total: 13845 },
		{ prices: [8990, 4858], percent: 0, points: 0, method: 'cash', exempt: false, total: 13850 }
	])('$prices at $percent % with $points points by $method adds up to $total', ({ prices, percent, points, method, exempt, total }) => {
		setLoyaltyConfig({
			...DEFAULT_LOYALTY_CONFIG,
			tiers: [{ name: 'gold', display_name: 'Arany', min_points: 0, discount_percent: percent }]
		});
		const lines = prices.map((p, i) => ({ product_id: i + 1, variant_id: null, product_name: `Tok ${i}`, quantity: 1, unit_price: p, total_price: p }));
		const subtotal = prices.reduce((a, b) => a + b, 0);
		const t = computeLoyaltyTotals(subtotal, { tier: 'gold', points_balance: 5000 }, points, exempt ? 0 : 0.27);
		const payable = payableFor(t.total, method as PaymentMethod);
		expect(payable).toBe(total);
		const order = recordedOrder({ pid: 'o', order_number: 'ORD-000001', status: 'completed', subtotal: t.discountedSubtotal, tax_amount: t.taxAmount, total: payable, payment_method: method });
		const input = invoiceDocumentInput(
			{ id: 'i', number: 'DS-1', url: '', pdf_url: null, status: 'issued' },
			order,
			newBuyerForm('Vevő'),
			lines,
			exempt,
			method === 'cash' ? roundingFor(t.total) : 0,
			saleDiscounts(t, 'gold')
		);
		const doc = new DOMParser().parseFromString(buildInvoiceHtml(input), 'text/html');
		const rows = [...doc.querySelectorAll('tbody tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent!));
		const gross = rows.map((cells) => forints(cells[cells.length - 1]));
		const net = rows.map((cells) => forints(cells[4]));
		const vat = rows.map((cells) => forints(cells[6]));
		const rounding = [...doc.querySelectorAll('.totals .row')].find((r) => r.textContent!.startsWith('Kerekítés'));
		const grand = forints(doc.querySelector('.totals .grand')!.lastElementChild!.textContent!);
		expect(grand).toBe(total);
		const rounded = rounding ? forints(rounding.lastElementChild!.textContent!) : 0;
		const beforeRounding = gross.reduce((a, b) => a + b, 0);
		expect(beforeRounding + rounded).toBe(total);
		// The totals box: net and VAT of the amount before rounding, then the rounding, then the total.
		const totalRow = (label: string) =>
			forints([...doc.querySelectorAll('.totals .row')].find((r) => r.textContent!.startsWith(label))!.lastElementChild!.textContent!);
		const netTotal = totalRow('Nettó összeg');
		const vatTotal = totalRow('ÁFA összeg');
		expect(netTotal + vatTotal).toBe(beforeRounding);
		expect(netTotal + vatTotal + rounded).toBe(total);
		if (exempt) expect(vatTotal).toBe(0);
		else expect(netTotal).toBe(Math.round(beforeRounding / 1.27));
		// Each row's net and VAT make its gross.
		rows.forEach((_, i) => expect(net[i] + vat[i]).toBe(gross[i]));
		// The discounts are named as the checkout shows them.
		if (percent > 0) expect(rows.some((r) => r[1] === `Arany kedvezmény (${percent}%)`)).toBe(true);
		if (points > 0) expect(rows.some((r) => r[1] === `Pontkedvezmény (${t.pointsDiscount} pont)`)).toBe(true);
	});
});
