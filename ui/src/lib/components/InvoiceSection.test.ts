import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';
import { codedRefusal, mockShell } from '$lib/testing/mockShell';
import { takeDown } from '$lib/testing/takeDown';
import { recordedOrder } from '$lib/testing/records';
import { TAX_NUMBER_FORM } from '$lib/taxNumber';

const printDocument = vi.fn(async (_html: string) => {});
vi.mock('$lib/printService', () => ({ printDocument: (html: string) => printDocument(html) }));

const { default: InvoiceSection } = await import('./InvoiceSection.svelte');

const order = recordedOrder({
	pid: 'c0ffee00-1111-4222-8333-444455556666',
	order_number: 'ORD-000012',
	status: 'completed',
	subtotal: 1270,
	tax_amount: 270,
	total: 1270,
	payment_method: 'cash',
	created_at: '2024-05-12T10:00:00+00:00'
});
const lines = [{ product_id: 4, variant_id: null, product_name: 'Tok <kék>', quantity: 1, unit_price: 1270, total_price: 1270 }];

let component: ReturnType<typeof mount> | null = null;

function render(props: Record<string, unknown> = {}) {
	component = mount(InvoiceSection, {
		target: document.body,
		props: { order, lines, customerName: 'Kiss Anna', vatExempt: false, roundingDifference: -2, ...props }
	});
	flushSync();
}

const button = (name: string) =>
	[...document.querySelectorAll('button')].find((b) => b.textContent!.trim() === name)!;
const field = (label: string) =>
	[...document.querySelectorAll('label')].find((l) => l.querySelector('span')!.textContent === label)!.querySelector('input')!;
function type(label: string, value: string) {
	const input = field(label);
	input.value = value;
	input.dispatchEvent(new Event('input', { bubbles: true }));
	flushSync();
}
async function settle() {
	for (let i = 0; i < 10; i++) await tick();
	await new Promise((r) => setTimeout(r, 0));
	flushSync();
}

beforeEach(() => printDocument.mockClear());

afterEach(() => {
	component = takeDown(component, unmount);
});

describe('invoice section', () => {
	it('opens the form with the sale\'s customer and the default place', () => {
		render();
		button('Számla kiállítása a vásárlásról').click();
		flushSync();
		expect(field('Vevő teljes neve *').value).toBe('Kiss Anna');
		expect(field('Vevő teljes neve *').dataset.osk).toBe('name');
		expect(field('E-mail cím (elektronikus számlához, opcionális)').dataset.osk).toBe('email');
		expect(field('Irányítószám').value).toBe('1117');
		expect(field('Város').value).toBe('Budapest');
		button('Cég / Szervezet').click();
		flushSync();
		expect(field('Cégnév *')).toBeTruthy();
		expect(field('Adószám * (8 vagy 11 számjegy)').placeholder).toBe('12345678-2-42');
	});

	const TAX = 'Adószám * (8 vagy 11 számjegy)';
	it.each([
		{ company: false, name: '  ', typed: {}, error: 'A vevő / cég neve kötelező!' },
		{ company: true, name: 'Minta Kft.', typed: {}, error: 'Céges számlához az adószám megadása kötelező!' },
		{ company: true, name: 'Minta Kft.', typed: { [TAX]: '1234' }, error: TAX_NUMBER_FORM },
		{ company: true, name: 'Minta Kft.', typed: { [TAX]: '12345676-2-42', Város: '' }, error: 'Céges számlához a város megadása kötelező!' },
		{ company: true, name: 'Minta Kft.', typed: { [TAX]: '12345676-2-42', Irányítószám: ' ' }, error: 'Céges számlához az irányítószám megadása kötelező!' }
	])('refuses $error without sending', async ({ company, name, typed, error }) => {
		const invoke = mockShell();
		render();
		button('Számla kiállítása a vásárlásról').click();
		flushSync();
		if (company) button('Cég / Szervezet').click();
		flushSync();
		type(company ? 'Cégnév *' : 'Vevő teljes neve *', name);
		for (const [label, value] of Object.entries(typed)) type(label, value);
		button('Csak kiállítás').click();
		await settle();
		expect(document.querySelector('.error')!.textContent).toBe(error);
		expect(invoke).not.toHaveBeenCalled();
	});

	it('issues, shows the number and prints the invoice', async () => {
		const invoke = mockShell({
			issue_pos_invoice: () => ({ id: 'i1', number: '2024/0001', url: 'https://x.test/i1', pdf_url: null, status: 'issued' })
		});
		render();
		button('Számla kiállítása a vásárlásról').click();
		flushSync();
		type('Cím (utca, hsz, em.)', ' Fő utca 1. ');
		button('Kiállítás & Nyomtatás').click();
		await settle();
		expect(invoke).toHaveBeenCalledWith('issue_pos_invoice', {
			params: {
				order_pid: order.pid,
				client_name: 'Kiss Anna',
				client_postal_code: '1117',
				client_city: 'Budapest',
				client_address: 'Fő utca 1.',
				payment_method: 'cash'
			}
		});
		expect(document.querySelector('[data-invoice-number]')!.textContent).toBe('2024/0001');
		// The service's name holds the word already: "számla" once.
		expect(document.querySelector('.badge')!.textContent).toBe('✓ Hivatalos számla kiállítva (Dorvo Számla)');
		expect(document.querySelector('form')).toBeNull();
		expect(printDocument).toHaveBeenCalledTimes(1);
		const doc = new DOMParser().parseFromString(printDocument.mock.calls[0][0], 'text/html');
		expect(doc.title).toBe('Számla - 2024/0001');
		expect(doc.body.textContent).toContain('1117, Budapest, Fő utca 1.');
		expect(doc.body.textContent).toContain('Tok <kék>');
		expect(doc.body.textContent).toContain('Kerekítés (5 Ft-os szabály):');
		button('Számla nyomtatása').click();
		await settle();
		expect(printDocument).toHaveBeenCalledTimes(2);
	});

	it('issues one invoice for presses made before the first answer is in', async () => {
		let answer: (invoice: unknown) => void = () => {};
		const invoke = mockShell({ issue_pos_invoice: () => new Promise((resolve) => (answer = resolve)) });
		render();
		button('Számla kiállítása a vásárlásról').click();
		flushSync();
		const [andPrint, only] = [button('Kiállítás & Nyomtatás'), button('Csak kiállítás')];
		andPrint.click();
		andPrint.click();
		only.click();
		answer({ id: 'i1', number: '2024/0002', url: '', pdf_url: null, status: 'issued' });
		await settle();
		expect(invoke.mock.calls.filter(([cmd]) => cmd === 'issue_pos_invoice')).toHaveLength(1);
		expect(document.querySelector('[data-invoice-number]')!.textContent).toBe('2024/0002');
		expect(printDocument).toHaveBeenCalledTimes(1);
	});

	it('keeps the form open with the error when the invoice cannot be had', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const fetch = vi.spyOn(globalThis, 'fetch');
		mockShell({
			issue_pos_invoice: () => {
				throw codedRefusal('Érvénytelen számla válasz: error decoding response body', 'invoice_unreadable');
			}
		});
		render();
		button('Számla kiállítása a vásárlásról').click();
		flushSync();
		button('Csak kiállítás').click();
		await settle();
		expect(document.querySelector('.error')!.textContent).toBe('Érvénytelen számla válasz: error decoding response body');
		expect(document.querySelector('form')).not.toBeNull();
		expect(fetch).not.toHaveBeenCalled();
		expect(printDocument).not.toHaveBeenCalled();
	});
});
