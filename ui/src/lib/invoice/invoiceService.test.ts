import { afterEach, describe, expect, it, vi } from 'vitest';
import { codedRefusal, mockShell, removeShell } from '$lib/testing/mockShell';
import {
	buildInvoiceParams,
	buildOrderData,
	COMPANY_NEEDS_CITY,
	COMPANY_NEEDS_POSTAL_CODE,
	COMPANY_NEEDS_TAX_NUMBER,
	invoicePdfFileName,
	issueInvoiceWithFallback,
	newBuyerForm,
	openInvoicePdf,
	validateBuyer
} from './invoiceService';
import { recordedOrder } from '$lib/testing/records';
import { TAX_NUMBER_CHECK_DIGIT, TAX_NUMBER_COUNTY, TAX_NUMBER_FORM, TAX_NUMBER_VAT_CODE } from '$lib/taxNumber';

afterEach(() => removeShell());

const order = recordedOrder({
	id: 12,
	pid: 'c0ffee00-1111-4222-8333-444455556666',
	order_number: 'ORD-000012',
	status: 'completed',
	subtotal: 2540,
	tax_amount: 540,
	total: 2540,
	payment_method: 'card',
	created_at: '2024-05-12T10:00:00+00:00'
});
const lines = [
	{ product_id: 4, variant_id: null, product_name: 'Tok', quantity: 2, unit_price: 1270, total_price: 2540 }
];
const invoice = { id: 'i1', number: '2024/0001', url: 'https://szamla.example/i1', pdf_url: null, status: 'issued' };

describe('buyer form', () => {
	it('sends only a name for a private person, with the default place', () => {
		const form = { ...newBuyerForm(' Kovács János '), postalCode: ' ', city: '' };
		expect(buildInvoiceParams(form, order)).toEqual({
			order_pid: order.pid,
			client_name: 'Kovács János',
			client_postal_code: '1117',
			client_city: 'Budapest',
			payment_method: 'card'
		});
	});

	it('sends a company with its trimmed data', () => {
		const form = {
			kind: 'company' as const,
			name: 'Minta Kft.',
			taxNumber: ' 12345678-2-42 ',
			postalCode: '6720',
			city: 'Szeged',
			address: ' Fő utca 1. ',
			email: ' a@b.hu '
		};
		expect(buildInvoiceParams(form, order)).toEqual({
			order_pid: order.pid,
			client_name: 'Minta Kft.',
			client_email: 'a@b.hu',
			client_tax_number: '12345678-2-42',
			client_postal_code: '6720',
			client_city: 'Szeged',
			client_address: 'Fő utca 1.',
			payment_method: 'card'
		});
	});

	const company = { name: 'Minta Kft.', kind: 'company', taxNumber: '12345676-2-42' } as const;
	it.each([
		[{ name: '  ' }, 'A vevő / cég neve kötelező!'],
		[{ ...company, taxNumber: ' ' }, COMPANY_NEEDS_TAX_NUMBER],
		// The tax number by the seller's own rule: its form, check digit, VAT code and county.
		[{ ...company, taxNumber: '1234' }, TAX_NUMBER_FORM],
		[{ ...company, taxNumber: 'abc' }, TAX_NUMBER_FORM],
		[{ ...company, taxNumber: '12345678-2-42' }, TAX_NUMBER_CHECK_DIGIT],
		[{ ...company, taxNumber: '12345676-7-42' }, TAX_NUMBER_VAT_CODE],
		[{ ...company, taxNumber: '12345676-2-21' }, TAX_NUMBER_COUNTY],
		[{ ...company, taxNumber: ' 12345676 ' }, null],
		[{ ...company, taxNumber: '12345676242' }, null],
		// A company's place is its own: emptied, it is refused rather than sent as 1117 Budapest.
		[{ ...company, postalCode: ' ' }, COMPANY_NEEDS_POSTAL_CODE],
		[{ ...company, city: '' }, COMPANY_NEEDS_CITY],
		[company, null],
		[{ name: 'Anna', postalCode: '', city: '' }, null]
	] as const)('checks %o', (over, message) => {
		expect(validateBuyer({ ...newBuyerForm(), ...over })).toBe(message);
	});

	it("sends a company's 11 digits with their hyphens", () => {
		const form = { ...newBuyerForm('Minta Kft.'), kind: 'company' as const, taxNumber: ' 12345676242 ' };
		expect(buildInvoiceParams(form, order).client_tax_number).toBe('12345676-2-42');
	});

	it('builds the order data with an sku only where one is given', () => {
		const data = buildOrderData(order, [...lines, { ...lines[0], sku: ' T-1 ' }, { ...lines[0], sku: ' ' }]);
		expect(Object.keys(data)).toEqual(['pid', 'order_number', 'status', 'subtotal', 'tax_amount', 'total', 'payment_method', 'items']);
		expect(data.items.map((i) => i.sku)).toEqual([undefined, 'T-1', undefined]);
	});
});

describe('issuing', () => {
	const connection = async () => ({
		url: 'http://backend.test',
		headers: { 'Content-Type': 'application/json', Authorization: 'Bearer t0k' }
	});
	const params = { order_pid: 'a/../b', client_name: 'Anna', client_city: 'Budapest', payment_method: 'cash' };

	function backend(answer: () => Response) {
		return vi.spyOn(globalThis, 'fetch').mockImplementation(async (url) =>
			String(url).includes('/api/sync/') ? new Response('{}') : answer()
		);
	}

	it('takes the core\'s invoice without asking the backend itself', async () => {
		const invoke = mockShell({ issue_pos_invoice: () => invoice });
		const fetch = backend(() => new Response('{}'));
		expect(await issueInvoiceWithFallback(params, null, connection)).toEqual(invoice);
		expect(invoke).toHaveBeenCalledWith('issue_pos_invoice', { params });
		expect(fetch).not.toHaveBeenCalled();
	});

	it('does not ask again after a 2xx the core could not read', async () => {
		mockShell({
			issue_pos_invoice: () => {
				throw codedRefusal('Érvénytelen számla válasz: error decoding response body', 'invoice_unreadable');
			}
		});
		const fetch = backend(() => new Response('{}'));
		await expect(issueInvoiceWithFallback(params, buildOrderData(order, lines), connection)).rejects.toThrow(
			'Érvénytelen számla válasz: error decoding response body'
		);
		expect(fetch).not.toHaveBeenCalled();
	});

	it('falls back to the backend when the core fails, and notes the number', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const invoke = mockShell({
			issue_pos_invoice: () => {
				throw 'Számlázási hálózati hiba: connection refused';
			}
		});
		const fetch = backend(() => Response.json(invoice));
		const data = buildOrderData(order, lines);
		const got = await issueInvoiceWithFallback(
			{ ...params, client_email: undefined as unknown as string },
			data,
			connection
		);
		expect(got).toEqual(invoice);
		const calls = fetch.mock.calls.map(([url, init]) => [String(url), init?.method, JSON.parse(String(init?.body))]);
		expect(calls).toEqual([
			['http://backend.test/api/sync/order/create/a%2F..%2Fb', 'POST', data],
			[
				'http://backend.test/api/orders/a%2F..%2Fb/invoice',
				'POST',
				{ client_name: 'Anna', client_city: 'Budapest', payment_method: 'cash', order_data: data }
			]
		]);
		expect(fetch.mock.calls[1][1]?.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer t0k' });
		expect(invoke).toHaveBeenCalledWith('update_order_invoice_number', { orderPid: 'a/../b', invoiceNumber: '2024/0001' });
	});

	it.each(['.', '..'])('sends nothing for the order %j, which a URL would fold into another path', async (pid) => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		mockShell({
			issue_pos_invoice: () => {
				throw 'Számlázási hálózati hiba: connection refused';
			}
		});
		const fetch = backend(() => Response.json(invoice));
		await expect(issueInvoiceWithFallback({ ...params, order_pid: pid }, buildOrderData(order, lines), connection)).rejects.toThrow(
			`Érvénytelen azonosító: '${pid}'`
		);
		expect(fetch).not.toHaveBeenCalled();
	});

	it.each([
		{ name: 'a refusal with a body', answer: () => new Response('no token', { status: 401 }), error: 'Számla kiállítás hiba (401): no token' },
		{ name: 'an empty refusal', answer: () => new Response('', { status: 500, statusText: 'Internal Server Error' }), error: 'Számla kiállítás hiba (500): Internal Server Error' },
		{ name: 'an unreadable 2xx', answer: () => new Response('<html>', { status: 200 }), error: /^Érvénytelen számla válasz: / }
	])('reports $name from the fallback without noting a number', async ({ answer, error }) => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const invoke = mockShell({
			issue_pos_invoice: () => {
				throw 'Számla kiállítása sikertelen: ';
			}
		});
		backend(answer);
		await expect(issueInvoiceWithFallback(params, null, connection)).rejects.toThrow(error);
		expect(invoke.mock.calls.map(([c]) => c)).toEqual(['issue_pos_invoice']);
	});

	it('goes on when the pre-send cannot reach the backend', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const log = vi.spyOn(console, 'log').mockImplementation(() => {});
		mockShell({
			issue_pos_invoice: () => {
				throw 'nincs token';
			},
			update_order_invoice_number: () => {
				throw 'database is locked';
			}
		});
		vi.spyOn(globalThis, 'fetch').mockImplementation(async (url) => {
			if (String(url).includes('/api/sync/')) throw new TypeError('Failed to fetch');
			return Response.json(invoice);
		});
		expect(await issueInvoiceWithFallback(params, buildOrderData(order, lines), connection)).toEqual(invoice);
		expect(log).toHaveBeenCalledWith('Pre-sync attempt finished:', expect.any(TypeError));
	});
});

describe('the PDF', () => {
	it.each([
		['2024/0001', 'szamla-2024_0001.pdf'],
		['A\\B:C', 'szamla-A_B_C.pdf']
	])('names invoice %s %s', (number, name) => {
		expect(invoicePdfFileName(number)).toBe(name);
	});

	it('saves the downloaded PDF through the core', async () => {
		const invoke = mockShell({ save_and_open_pdf: () => '/home/x/Downloads/szamla-2024_0001.pdf' });
		vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(new Uint8Array([37, 80, 68, 70])));
		const open = vi.spyOn(window, 'open').mockReturnValue(null);
		await openInvoicePdf({ ...invoice, pdf_url: 'https://szamla.example/i1.pdf' });
		expect(invoke).toHaveBeenCalledWith('save_and_open_pdf', { bytes: [37, 80, 68, 70], filename: 'szamla-2024_0001.pdf' });
		expect(open).not.toHaveBeenCalled();
	});

	it('opens the link when the download fails', async () => {
		const invoke = mockShell();
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('', { status: 404 }));
		const open = vi.spyOn(window, 'open').mockReturnValue(null);
		await openInvoicePdf({ ...invoice, pdf_url: 'https://szamla.example/i1.pdf' });
		expect(invoke).not.toHaveBeenCalled();
		expect(open).toHaveBeenCalledWith('https://szamla.example/i1.pdf', '_blank');
	});

	it('opens the invoice link without a PDF, and never a non-web address', async () => {
		const open = vi.spyOn(window, 'open').mockReturnValue(null);
		await openInvoicePdf(invoice);
		expect(open).toHaveBeenCalledWith('https://szamla.example/i1', '_blank');
		open.mockClear();
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		await openInvoicePdf({ ...invoice, url: 'javascript:alert(1)' });
		await openInvoicePdf({ ...invoice, pdf_url: 'javascript:alert(1)' });
		expect(open).not.toHaveBeenCalled();
	});
});
