import { describe, expect, it } from 'vitest';
import { formatMoney } from '$lib/moneyFormat';
import { buildInvoiceHtml, paymentMethodName, type InvoiceDocumentInput } from './invoiceDocument';

function input(over: Partial<InvoiceDocumentInput> = {}): InvoiceDocumentInput {
	return {
		invoiceNumber: '2024/0001',
		orderNumber: 'ORD-000012',
		createdAt: '2024-05-12T10:00:00+00:00',
		paymentMethod: 'card',
		vatExempt: false,
		total: 1270,
		buyer: { name: 'Kovács János', postalCode: '1117', city: 'Budapest', address: '' },
		lines: [{ name: 'Tok', quantity: 1, unitPrice: 1270, totalPrice: 1270 }],
		...over
	};
}

function render(i: InvoiceDocumentInput) {
	const doc = new DOMParser().parseFromString(buildInvoiceHtml(i), 'text/html');
	const text = doc.body.textContent!.replace(/\s+/g, ' ');
	const lineCells = [...doc.querySelectorAll('tbody tr')].map((tr) =>
		[...tr.querySelectorAll('td')].map((td) => td.textContent!.trim())
	);
	const total = (label: string) =>
		[...doc.querySelectorAll('.totals .row')]
			.find((r) => r.firstElementChild?.textContent === label)
			?.lastElementChild as HTMLElement | undefined;
	return { doc, text, lineCells, total };
}

describe('amounts', () => {
	it.each([
		{
			name: '27 % line',
			over: {},
			line: ['1.', 'Tok', '1 db', formatMoney(1000), formatMoney(1000), '27%', formatMoney(270), formatMoney(1270)],
			net: 1000,
			vat: 270,
			vatLabel: 'ÁFA összeg (27%):'
		},
		{
			name: 'tax-exempt line',
			over: { vatExempt: true },
			line: ['1.', 'Tok', '1 db', formatMoney(1270), formatMoney(1270), 'AAM (0%)', formatMoney(0), formatMoney(1270)],
			net: 1270,
			vat: 0,
			vatLabel: 'ÁFA összeg (AAM 0%):'
		},
		{
			name: 'three pieces, net unit rounded',
			over: {
				total: 1000,
				lines: [{ name: 'Kábel', quantity: 3, unitPrice: 333.33, totalPrice: 1000, sku: 'KB-1' }]
			},
			// 1000 / 1.27 = 787.4 -> 787; 787 / 3 = 262.3 -> 262
			line: ['1.', 'KábelCsz: KB-1', '3 db', formatMoney(262), formatMoney(787), '27%', formatMoney(213), formatMoney(1000)],
			net: 787,
			vat: 213,
			vatLabel: 'ÁFA összeg (27%):'
		},
		{
			name: 'a line without a quantity divides by 1',
			over: { lines: [{ name: 'Szerviz', quantity: 0, unitPrice: 0, totalPrice: 1270 }] },
			line: ['1.', 'Szerviz', '0 db', formatMoney(1000), formatMoney(1000), '27%', formatMoney(270), formatMoney(1270)],
			net: 1000,
			vat: 270,
			vatLabel: 'ÁFA összeg (27%):'
		}
	])('$name', ({ over, line, net, vat, vatLabel }) => {
		const r = render(input(over));
		expect(r.lineCells[0]).toEqual(line);
		expect(r.total('Nettó összeg:')?.textContent).toBe(formatMoney(net));
		expect(r.total(vatLabel)?.textContent).toBe(formatMoney(vat));
	});

	it.each([
		{ rounding: 2, shown: `+${formatMoney(2)}`, green: false },
		{ rounding: -2, shown: formatMoney(-2), green: true },
		{ rounding: 0, shown: undefined, green: false }
	])('rounding $rounding', ({ rounding, shown, green }) => {
		const r = render(input({ paymentMethod: 'cash', total: 1005, roundingDifference: rounding }));
		const row = r.total('Kerekítés (5 Ft-os szabály):');
		expect(row?.textContent).toBe(shown);
		expect(row?.getAttribute('style')?.includes('#16a34a') ?? false).toBe(green);
		expect(r.total('Fizetendő végösszeg:')?.textContent).toBe(formatMoney(1005));
	});
});

describe('parties and facts', () => {
	it.each([
		['cash', 'Készpénz'],
		['KÉSZPÉNZ', 'Készpénz'],
		['Card', 'Bankkártya'],
		['bankkártya', 'Bankkártya'],
		['szep_card', 'szep_card'],
		['', 'Készpénz'],
		[null, 'Készpénz']
	])('payment method %s reads %s', (method, name) => {
		expect(paymentMethodName(method)).toBe(name);
	});

	it('fills in a buyer without an address and the default issuer', () => {
		const { doc, text } = render(
			input({ buyer: { name: '  ', postalCode: ' ', city: '', address: '' } })
		);
		expect(doc.title).toBe('Számla - 2024/0001');
		expect(text).toContain('Vevő (Fizető) Vásárló');
		expect(text).toContain('Budapest, Magyarország');
		expect(text).toContain('Szállító (Kibocsátó)Szolgáltató');
		expect(doc.querySelector('.issuer .name')!.textContent).toBe('Kereskedés');
		expect(text).toContain('Rendelésszám: #ORD-000012');
		expect(text).toContain('A számla 27% általános forgalmi adót tartalmaz.');
		expect(text).toContain('KIEGYENLÍTVE (Bankkártya)');
		expect(text).toContain('Köszönjük a vásárlást!');
	});

	it('joins the address and shows a company tax number', () => {
		const { text } = render(
			input({
				vatExempt: true,
				buyer: { name: 'Minta Kft.', taxNumber: '12345678-2-42', postalCode: '1117', city: '', address: 'Fő utca 1.', email: 'a@b.hu' }
			})
		);
		expect(text).toContain('1117, Fő utca 1.');
		expect(text).toContain('Adószám: 12345678-2-42');
		expect(text).toContain('E-mail: a@b.hu');
		expect(text).toContain('Alanyi adómentes (AAM) számla az Áfa tv. XIII. fejezete alapján. Az ÁFA összege 0 Ft.');
	});

	it('dates every fact with the sale day', () => {
		const { doc } = render(input({ createdAt: '2024-05-12T10:00:00+00:00' }));
		const facts = [...doc.querySelectorAll('.fact .value')].map((e) => e.textContent);
		expect(facts).toEqual(['2024. 05. 12.', '2024. 05. 12.', '2024. 05. 12.', 'Bankkártya']);
	});
});

it('prints data from the sale and the backend as text', () => {
	const evil = '<script>alert(1)</script>"\'&';
	const { doc, text } = render(
		input({
			invoiceNumber: '<img src=x onerror=alert(1)>',
			orderNumber: evil,
			paymentMethod: '<b>utalás</b>',
			buyer: { name: evil, taxNumber: '<u>1</u>', city: '<i>x</i>', email: '"><svg onload=x>' },
			lines: [{ name: evil, quantity: 1, unitPrice: 1, totalPrice: 1, sku: '<em>s</em>' }],
			issuer: { name: '<h2>Bolt</h2>', tagline: '<marquee>', address: '<p>' }
		})
	);
	expect(doc.querySelectorAll('script, img, b, u, i, svg, em, h2, marquee').length).toBe(0);
	expect(doc.title).toBe('Számla - <img src=x onerror=alert(1)>');
	expect(text).toContain(`Rendelésszám: #${evil}`);
	expect(text).toContain('KIEGYENLÍTVE (<b>utalás</b>)');
	expect(text).toContain('Csz: <em>s</em>');
});
