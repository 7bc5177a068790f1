// The A4 invoice of a finished sale, printed from the checkout page.
import { formatMoney } from '$lib/moneyFormat';
import { html, trusted, type SafeHtml } from '$lib/documents/html';
import { formatDate, parseTimestamp } from '$lib/documents/dates';
import { STANDARD_VAT } from '$lib/vatRates';
import { vatShare } from '$lib/vatShare';

export const INVOICING_SERVICE = 'Dorvo Számla';

export interface InvoiceBuyer {
	name: string;
	taxNumber?: string | null;
	postalCode?: string | null;
	city?: string | null;
	address?: string | null;
	email?: string | null;
}

export interface InvoiceLine {
	name: string;
	quantity: number;
	unitPrice: number;
	totalPrice: number;
	sku?: string | null;
}

/** A discount of the sale (tier, points): a line of its own, taking its amount off. */
export interface InvoiceDiscount {
	name: string;
	amount: number;
}

export interface InvoiceIssuer {
	name?: string;
	tagline?: string;
	companyName?: string;
	address?: string;
	taxNumber?: string;
	bankAccount?: string;
	email?: string;
}

export interface InvoiceDocumentInput {
	invoiceNumber: string;
	orderNumber: string;
	createdAt?: string | null;
	paymentMethod?: string | null;
	vatExempt: boolean;
	total: number;
	/** Cash only. */
	roundingDifference?: number | null;
	buyer: InvoiceBuyer;
	lines: InvoiceLine[];
	/** The sale's discounts, so that the lines add up to the total. */
	discounts?: InvoiceDiscount[];
	issuer?: InvoiceIssuer;
}

export function paymentMethodName(method: string | null | undefined): string {
	const m = (method ?? '').toLowerCase();
	if (m === 'cash' || m === 'készpénz') return 'Készpénz';
	if (m === 'card' || m === 'bankkártya') return 'Bankkártya';
	return method || 'Készpénz';
}

const rateOf = (vatExempt: boolean) => (vatExempt ? 0 : STANDARD_VAT.fraction);

/** Net, VAT and net unit price of one line, from its gross total. */
export function lineAmounts(line: InvoiceLine, vatExempt: boolean) {
	const gross = line.totalPrice;
	const { net, vat } = vatShare(gross, rateOf(vatExempt));
	const unitNet = Math.round(net / (line.quantity || 1));
	return { gross, net, vat, unitNet };
}

/** Net and VAT of what the sale charged after its discounts: the figures the checkout
 *  recorded with the sale. */
export function totalAmounts(total: number, vatExempt: boolean) {
	return vatShare(total, rateOf(vatExempt));
}

export function buyerAddress(b: InvoiceBuyer): string {
	const parts = [b.postalCode, b.city, b.address].map((p) => (p ?? '').trim()).filter(Boolean);
	return parts.length ? parts.join(', ') : 'Budapest, Magyarország';
}

const STYLE = trusted(`
@page { size: A4 portrait; margin: 15mm; }
* { box-sizing: border-box; }
body { font-family: 'Segoe UI', Arial, sans-serif; color: #111827; font-size: 11.5px; margin: 0; }
.head { display: flex; justify-content: space-between; border-bottom: 3px solid #111827; padding-bottom: 10px; }
.head h1 { margin: 0; font-size: 26px; letter-spacing: 2px; }
.head .no { font-family: monospace; font-size: 14px; font-weight: 700; }
.issuer { text-align: right; }
.issuer .name { font-size: 16px; font-weight: 800; }
.parties { display: grid; grid-template-columns: 1fr 1fr; gap: 16px; margin: 16px 0; }
.party { border: 1px solid #d1d5db; border-radius: 6px; padding: 8px 10px; }
.party h3 { margin: 0 0 6px; font-size: 10.5px; text-transform: uppercase; color: #6b7280; }
.facts { display: grid; grid-template-columns: repeat(4, 1fr); gap: 8px; margin-bottom: 14px; }
.fact { background: #f3f4f6; border-radius: 6px; padding: 6px 8px; }
.fact .label { font-size: 9.5px; color: #6b7280; }
.fact .value { font-weight: 700; }
table { width: 100%; border-collapse: collapse; }
th, td { border-bottom: 1px solid #e5e7eb; padding: 5px 6px; text-align: right; }
th:nth-child(2), td:nth-child(2), th:first-child, td:first-child { text-align: left; }
th { background: #f3f4f6; font-size: 10px; }
.sku { color: #6b7280; font-size: 9.5px; }
tr.discount td { color: #16a34a; }
.totals { margin: 12px 0 0 auto; width: 50%; }
.totals .row { display: flex; justify-content: space-between; padding: 3px 0; }
.totals .grand { font-size: 15px; font-weight: 800; border-top: 2px solid #111827; margin-top: 4px; padding-top: 6px; }
.clause { margin-top: 16px; padding: 8px 10px; border: 1px dashed #9ca3af; border-radius: 6px; }
.footer { margin-top: 24px; text-align: center; color: #6b7280; font-size: 9.5px; }
`);

export function buildInvoiceHtml(input: InvoiceDocumentInput, now: Date = new Date()): string {
	const issuer = input.issuer ?? {};
	const exempt = input.vatExempt;
	const buyer = input.buyer;
	const methodName = paymentMethodName(input.paymentMethod);
	const created = parseTimestamp(input.createdAt) ?? now;
	const day = formatDate(created);
	const rounding = input.roundingDifference ?? 0;
	// Net and VAT are those of what the lines less the discounts come to; the cash rounding
	// follows them as a row of its own, so net + VAT + rounding is the total.
	const totals = totalAmounts(input.total - rounding, exempt);
	const standardRate = `${STANDARD_VAT.percent}%`;
	const rateLabel = exempt ? 'AAM 0%' : standardRate;

	const issuerLines: (SafeHtml | string)[] = [
		html`<div><strong>${issuer.companyName || issuer.name || 'Szolgáltató'}</strong></div>`
	];
	if (issuer.address) issuerLines.push(html`<div>${issuer.address}</div>`);
	if (issuer.taxNumber) issuerLines.push(html`<div>Adószám: <strong>${issuer.taxNumber}</strong></div>`);
	if (issuer.bankAccount) issuerLines.push(html`<div>Bankszámla: ${issuer.bankAccount}</div>`);
	if (issuer.email) issuerLines.push(html`<div>E-mail: ${issuer.email}</div>`);

	const lines = input.lines.map((line, i) => {
		const a = lineAmounts(line, exempt);
		const sku = line.sku ? html`<div class="sku">Csz: ${line.sku}</div>` : '';
		return html`<tr><td>${i + 1}.</td><td><strong>${line.name}</strong>${sku}</td><td>${line.quantity} db</td><td>${formatMoney(a.unitNet)}</td><td>${formatMoney(a.net)}</td><td>${exempt ? 'AAM (0%)' : standardRate}</td><td>${formatMoney(a.vat)}</td><td>${formatMoney(a.gross)}</td></tr>`;
	});

	const discounts = (input.discounts ?? [])
		.filter((d) => d.amount !== 0)
		.map((d) => {
			const a = lineAmounts({ name: d.name, quantity: 1, unitPrice: -d.amount, totalPrice: -d.amount }, exempt);
			return html`<tr class="discount"><td></td><td>${d.name}</td><td></td><td></td><td>${formatMoney(a.net)}</td><td>${exempt ? 'AAM (0%)' : standardRate}</td><td>${formatMoney(a.vat)}</td><td>${formatMoney(a.gross)}</td></tr>`;
		});

	const roundingRow =
		rounding !== 0
			? html`<div class="row"><span>Kerekítés (5 Ft-os szabály):</span><span${rounding < 0 ? trusted(' style="color:#16a34a"') : ''}>${rounding > 0 ? '+' : ''}${formatMoney(rounding)}</span></div>`
			: '';

	const clause = exempt
		? html`<strong>Alanyi adómentes (AAM)</strong> számla az Áfa tv. XIII. fejezete alapján. Az ÁFA összege 0 Ft.`
		: html`A számla ${standardRate} általános forgalmi adót tartalmaz.`;

	const doc = html`<!DOCTYPE html>
<html lang="hu">
<head>
<meta charset="UTF-8">
<title>Számla - ${input.invoiceNumber}</title>
<style>${STYLE}</style>
</head>
<body>
<div class="head">
<div><h1>SZÁMLA</h1><div class="no">${input.invoiceNumber}</div><div>Rendelésszám: #${input.orderNumber}</div></div>
<div class="issuer"><div class="name">${issuer.name || 'Kereskedés'}</div>${issuer.tagline ? html`<div>${issuer.tagline}</div>` : ''}</div>
</div>
<div class="parties">
<div class="party"><h3>Szállító (Kibocsátó)</h3>${issuerLines}</div>
<div class="party"><h3>Vevő (Fizető)</h3>
<div><strong>${buyer.name?.trim() || 'Vásárló'}</strong></div>
${buyer.taxNumber?.trim() ? html`<div>Adószám: <strong>${buyer.taxNumber.trim()}</strong></div>` : ''}
<div>${buyerAddress(buyer)}</div>
${buyer.email?.trim() ? html`<div>E-mail: ${buyer.email.trim()}</div>` : ''}
</div>
</div>
<div class="facts">
<div class="fact"><div class="label">Kelt (Számla kelte)</div><div class="value">${day}</div></div>
<div class="fact"><div class="label">Teljesítés időpontja</div><div class="value">${day}</div></div>
<div class="fact"><div class="label">Fizetési határidő</div><div class="value">${day}</div></div>
<div class="fact"><div class="label">Fizetési mód</div><div class="value">${methodName}</div></div>
</div>
<table>
<thead><tr><th>#</th><th>Megnevezés / Termék</th><th>Menny.</th><th>Nettó egységár</th><th>Nettó érték</th><th>ÁFA %</th><th>ÁFA érték</th><th>Bruttó érték</th></tr></thead>
<tbody>${lines}${discounts}</tbody>
</table>
<div class="totals">
<div class="row"><span>Nettó összeg:</span><span>${formatMoney(totals.net)}</span></div>
<div class="row"><span>ÁFA összeg (${rateLabel}):</span><span>${formatMoney(totals.vat)}</span></div>
${roundingRow}
<div class="row grand"><span>Fizetendő végösszeg:</span><span>${formatMoney(input.total)}</span></div>
</div>
<div class="clause">
<div>${clause}</div>
<div>Fizetés állapota: <strong>KIEGYENLÍTVE (${methodName})</strong></div>
</div>
<div class="footer">A számla a(z) ${INVOICING_SERVICE} NAV-kompatibilis számlázó rendszerén keresztül került kiállításra. Köszönjük a vásárlást!</div>
</body>
</html>`;
	return doc.text;
}
