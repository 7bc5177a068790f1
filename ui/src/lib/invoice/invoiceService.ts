// The invoice of a finished sale: the buyer's data, the backend invoice through the core with
// the pages' own fallback, and the PDF.
import { issuePosInvoice, saveAndOpenPdf, updateOrderInvoiceNumber } from '$lib/posApi';
import {
	backendRequest,
	pathSegment,
	resolveBackendConnection,
	timedFetch,
	type BackendConnection,
	type Refusal
} from '$lib/backendConnection';
import { LOCAL_BACKEND_URL } from '$lib/backendUrls';
import { ErrorCode, hasErrorCode } from '$lib/errorCodes';
import { errorText } from '$lib/errorText';
import type { IssuePosInvoiceParams, Order, PosInvoiceResponse } from '$lib/records';
import type { InvoiceDiscount, InvoiceDocumentInput } from './invoiceDocument';
import { NO_SELLER, type Seller } from '$lib/seller/seller';
import type { CartItem } from '$lib/stores/cart';
import { taxNumberProblem } from '$lib/taxNumber';

/** One line of the sale as the checkout kept it. */
export interface InvoiceSaleLine extends CartItem {
	sku?: string | null;
}

export type BuyerKind = 'private' | 'company';

export interface BuyerForm {
	kind: BuyerKind;
	name: string;
	taxNumber: string;
	postalCode: string;
	city: string;
	address: string;
	email: string;
}

export const DEFAULT_POSTAL_CODE = '1117';
export const DEFAULT_CITY = 'Budapest';

/** The core's answer to a 2xx it could not read: the backend may have issued the invoice. */
export const UNREADABLE_INVOICE_PREFIX = 'Érvénytelen számla válasz: ';

export function newBuyerForm(customerName = ''): BuyerForm {
	return {
		kind: 'private',
		name: customerName,
		taxNumber: '',
		postalCode: DEFAULT_POSTAL_CODE,
		city: DEFAULT_CITY,
		address: '',
		email: ''
	};
}

export const COMPANY_NEEDS_TAX_NUMBER = 'Céges számlához az adószám megadása kötelező!';
export const COMPANY_NEEDS_POSTAL_CODE = 'Céges számlához az irányítószám megadása kötelező!';
export const COMPANY_NEEDS_CITY = 'Céges számlához a város megadása kötelező!';

/** The buyer's tax number as it goes on the invoice: 11 digits typed without their hyphens
 *  take them (the field offers "8 vagy 11 számjegy"). */
export function buyerTaxNumber(text: string): string {
	const t = text.trim();
	return /^\d{11}$/.test(t) ? `${t.slice(0, 8)}-${t.slice(8, 9)}-${t.slice(9)}` : t;
}

/** A company is named on its invoice by a tax number that passes the seller's own rule and a
 *  place of its own: an emptied postal code or city is refused, not sent as the form's start. */
export function validateBuyer(form: BuyerForm): string | null {
	if (!form.name.trim()) return 'A vevő / cég neve kötelező!';
	if (form.kind !== 'company') return null;
	if (!form.taxNumber.trim()) return COMPANY_NEEDS_TAX_NUMBER;
	const problem = taxNumberProblem(buyerTaxNumber(form.taxNumber));
	if (problem) return problem;
	if (!form.postalCode.trim()) return COMPANY_NEEDS_POSTAL_CODE;
	if (!form.city.trim()) return COMPANY_NEEDS_CITY;
	return null;
}

export function buildInvoiceParams(form: BuyerForm, order: Order): IssuePosInvoiceParams {
	const params: IssuePosInvoiceParams = {
		order_pid: order.pid,
		client_name: form.name.trim()
	};
	const email = form.email.trim();
	if (email) params.client_email = email;
	if (form.kind === 'company') params.client_tax_number = buyerTaxNumber(form.taxNumber);
	params.client_postal_code = form.postalCode.trim() || DEFAULT_POSTAL_CODE;
	params.client_city = form.city.trim() || DEFAULT_CITY;
	const address = form.address.trim();
	if (address) params.client_address = address;
	params.payment_method = order.payment_method;
	return params;
}

export function buildOrderData(order: Order, lines: InvoiceSaleLine[]) {
	return {
		pid: order.pid,
		order_number: order.order_number,
		status: order.status,
		subtotal: order.subtotal,
		tax_amount: order.tax_amount,
		total: order.total,
		payment_method: order.payment_method,
		items: lines.map((l) => {
			const item: Record<string, unknown> = {
				product_id: l.product_id,
				variant_id: l.variant_id,
				product_name: l.product_name,
				quantity: l.quantity,
				unit_price: l.unit_price,
				total_price: l.total_price
			};
			if (typeof l.sku === 'string' && l.sku.trim()) item.sku = l.sku.trim();
			return item;
		})
	};
}

export type OrderData = ReturnType<typeof buildOrderData>;

/** The backend may take its time over an invoice: the core waits as long for its own. */
export const INVOICE_TIMEOUT_MS = 120_000;

export { pathSegment };

async function issueOverHttp(
	params: IssuePosInvoiceParams,
	orderData: OrderData | null,
	connection: BackendConnection
): Promise<PosInvoiceResponse> {
	const pid = pathSegment(params.order_pid);
	const call = { method: 'POST', connection, timeoutMs: INVOICE_TIMEOUT_MS };
	if (orderData) {
		try {
			await backendRequest(`/api/sync/order/create/${pid}`, { ...call, body: orderData }, async () => {});
		} catch (err) {
			console.log('Pre-sync attempt finished:', err);
		}
	}
	const body: Record<string, unknown> = {};
	for (const key of [
		'client_name',
		'client_email',
		'client_tax_number',
		'client_postal_code',
		'client_city',
		'client_address',
		'payment_method'
	] as const) {
		if (params[key] !== undefined) body[key] = params[key];
	}
	body.order_data = orderData;
	const refused = (r: Refusal) => `Számla kiállítás hiba (${r.status}): ${r.body || r.statusText}`;
	const invoice = await backendRequest(`/api/orders/${pid}/invoice`, { ...call, body, refused }, async (res) => {
		try {
			return (await res.json()) as unknown;
		} catch (err) {
			throw new Error(UNREADABLE_INVOICE_PREFIX + errorText(err));
		}
	});
	if (!invoice || typeof invoice !== 'object' || Array.isArray(invoice)) {
		throw new Error(UNREADABLE_INVOICE_PREFIX + 'nem számla objektum');
	}
	const result = invoice as PosInvoiceResponse;
	if (result.number) {
		try {
			await updateOrderInvoiceNumber(params.order_pid, String(result.number));
		} catch {
			// the invoice stands; only the local note of its number is missing
		}
	}
	return result;
}

/**
 * The core asks the backend; when that fails the pages ask it themselves. Not after a 2xx the
 * core could not read, though: the backend may have issued the invoice, and asking again could
 * issue a second one for the same sale.
 */
export async function issueInvoiceWithFallback(
	params: IssuePosInvoiceParams,
	orderData: OrderData | null,
	connect: () => Promise<BackendConnection> = () => resolveBackendConnection(LOCAL_BACKEND_URL)
): Promise<PosInvoiceResponse> {
	try {
		return await issuePosInvoice(params);
	} catch (err) {
		if (hasErrorCode(err, ErrorCode.invoiceUnreadable)) throw new Error(errorText(err));
		console.warn('issue_pos_invoice failed, asking the backend directly:', err);
	}
	return issueOverHttp(params, orderData, await connect());
}

export function invoicePdfFileName(number: string): string {
	return `szamla-${number.replace(/[/\\:]/g, '_')}.pdf`;
}

/** Only web addresses are opened; anything else from an answer stays shut. */
export function isWebUrl(value: unknown): value is string {
	if (typeof value !== 'string') return false;
	try {
		const u = new URL(value);
		return u.protocol === 'http:' || u.protocol === 'https:';
	} catch {
		return false;
	}
}

export async function openInvoicePdf(invoice: PosInvoiceResponse): Promise<void> {
	const pdf = invoice.pdf_url;
	if (pdf) {
		try {
			if (!isWebUrl(pdf)) throw new Error('not a web address');
			// Fetched as it stands: the address need not be the backend's, so it gets no token.
			const bytes = await timedFetch(pdf, {}, async (res) => new Uint8Array(await res.arrayBuffer()));
			await saveAndOpenPdf(Array.from(bytes), invoicePdfFileName(String(invoice.number ?? '')));
		} catch (err) {
			console.warn('saveAndOpenPdf failed, opening link in new tab:', err);
			if (isWebUrl(pdf)) window.open(pdf, '_blank');
		}
		return;
	}
	if (isWebUrl(invoice.url)) window.open(invoice.url, '_blank');
}

export function invoiceDocumentInput(
	invoice: PosInvoiceResponse,
	order: Order,
	form: BuyerForm,
	lines: InvoiceSaleLine[],
	vatExempt: boolean,
	roundingDifference: number,
	discounts: InvoiceDiscount[] = [],
	seller: Seller = NO_SELLER
): InvoiceDocumentInput {
	return {
		// Empty parts print as on a till that never named its seller.
		issuer: { companyName: seller.companyName, address: seller.address, taxNumber: seller.taxNumber },
		invoiceNumber: String(invoice.number ?? ''),
		orderNumber: order.order_number,
		createdAt: order.created_at,
		paymentMethod: order.payment_method,
		vatExempt,
		total: order.total,
		roundingDifference: order.payment_method === 'cash' ? roundingDifference : 0,
		buyer: {
			name: form.name.trim() || 'Vásárló',
			taxNumber: form.kind === 'company' ? buyerTaxNumber(form.taxNumber) : null,
			postalCode: form.postalCode.trim(),
			city: form.city.trim(),
			address: form.address.trim(),
			email: form.email.trim() || null
		},
		lines: lines.map((l) => ({
			name: l.product_name,
			quantity: l.quantity,
			unitPrice: l.unit_price,
			totalPrice: l.total_price,
			sku: l.sku ?? null
		})),
		discounts
	};
}
