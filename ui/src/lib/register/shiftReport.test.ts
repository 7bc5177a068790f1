import { describe, expect, it } from 'vitest';
import { formatMoney } from '$lib/moneyFormat';
import { buildShiftReportHtml } from './shiftReport';
import { movement, summaryOf } from './testSummary';
import type { ReportKind } from './registerMath';
import type { ShiftSummary } from './records';

const closed = { status: 'closed', closed_at: '2024-05-12T16:00:00+00:00' };

function render(s: ShiftSummary, kind?: ReportKind) {
	const doc = new DOMParser().parseFromString(buildShiftReportHtml(s, kind), 'text/html');
	const text = doc.body.textContent!.replace(/\s+/g, ' ');
	/** The cells of the table row whose first cell reads `label`. */
	const cells = (label: string) =>
		[...doc.querySelectorAll('tr')]
			.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent!.trim()))
			.find((c) => c[0] === label);
	/** The value of the box row labelled `label`. */
	const value = (label: string) => {
		const r = [...doc.querySelectorAll('.row')].find((e) => e.firstElementChild?.textContent === label);
		return r?.lastElementChild as HTMLElement | undefined;
	};
	return { doc, text, cells, value };
}

describe('report heading', () => {
	it('an X report of an open shift shows it running, without counted cash or terminal', () => {
		const { doc, text, value } = render(summaryOf(), 'X');
		expect(doc.title).toBe('KÖZTES KASSZA EGYENLEG (X-JELENTÉS) - X-000007');
		expect(doc.documentElement.lang).toBe('hu');
		expect(doc.querySelector('h1')!.getAttribute('style')).toContain('#0284c7');
		expect(text).toContain('🟢 NYITVA');
		expect(text).toContain('Folyamatban (Nyitott műszak)');
		expect(value('Megszámolt fizikai készpénz záráskor:')).toBeUndefined();
		expect(text).not.toContain('Bankkártyás Terminál Egyeztetés');
		expect(text).toContain('Kiss Anna aláírása');
		expect(text).toContain('Sorszám: X-000007');
	});

	it.each(['X', 'Z'] as const)('numbers the sections of the %s report one after another', (kind) => {
		const { doc } = render(summaryOf({}, { ...closed, card_terminal_total: 0 }), kind);
		const numbers = [...doc.querySelectorAll('h2 > span:first-child')].map((s) => s.textContent!.split('.')[0]);
		expect(numbers).toEqual(['1', '2', '3', '4', '5']);
	});

	it('a Z report is the default and titled in red', () => {
		const { doc, text } = render(summaryOf({}, closed));
		expect(doc.title).toBe('NAPI KASSZA ÉS PÉNZTÁRGÉP ZÁRÁS (Z-JELENTÉS) - Z-000007');
		expect(doc.querySelector('h1')!.getAttribute('style')).toContain('#b91c1c');
		expect(text).toContain('🔴 LEZÁRVA');
		expect(text).not.toContain('Folyamatban');
	});

	it('falls back to "Kasszás" and "Pénztáros" without a cashier name', () => {
		const { text } = render(summaryOf({}, { cashier_name: null }));
		expect(text).toContain('Pénztáros / KezelőKasszás');
		expect(text).toContain('Pénztáros aláírása');
	});
});

describe('sales by method', () => {
	it('always lists cash and card, the others only above 0', () => {
		const { cells } = render(
			summaryOf({
				cash_sales_sum: 15000,
				cash_sales_count: 3,
				cash_refunds_sum: 2000,
				internal_account_sales_sum: 4000,
				internal_account_sales_count: 1,
				total_sales_sum: 19000,
				total_sales_count: 4,
				total_refunds_sum: 2000,
				net_sales_sum: 17000
			})
		);
		expect(cells('Készpénz (HUF)')).toEqual(['Készpénz (HUF)', '3 db', formatMoney(15000), `-${formatMoney(2000)}`, formatMoney(13000)]);
		expect(cells('Bankkártya (POS Terminál)')?.[1]).toBe('0 db');
		expect(cells('SZÉP Kártya (OTP, MBH, K&H)')).toBeUndefined();
		expect(cells('Egyéb fizetési mód')).toBeUndefined();
		expect(cells('Belső Folyószámla (Hitelkeret)')).toEqual(['Belső Folyószámla (Hitelkeret)', '1 db', formatMoney(4000), '-', formatMoney(4000)]);
		expect(cells('ÖSSZESÍTVE')).toEqual(['ÖSSZESÍTVE', '4 db', formatMoney(19000), `-${formatMoney(2000)}`, formatMoney(17000)]);
	});
});

describe('VAT classes', () => {
	const THREE_CLASSES = {
		vat_5_net: 1000, vat_5_tax: 50, vat_5_gross: 1050,
		vat_27_net: 10000, vat_27_tax: 2700, vat_27_gross: 12700,
		vat_aam_gross: 300
	};
	const THREE_CLASS_ROWS = {
		'5% Kedvezményes ÁFA (Helyben fogyasztás)': [1000, 50, 1050],
		'27% Normál ÁFA (Elvitel / Általános)': [10000, 2700, 12700],
		'0% Mentes (Alanyi adómentes / AAM)': [300, '0 Ft', 300]
	};

	it.each([
		{
			name: 'no taxable sales at all',
			over: {},
			rows: { 'AAM 0% (Nincs rögzített adóköteles tétel)': [0, '0 Ft', 0] },
			total: [0, 0, 0]
		},
		{
			name: 'only untaxed sales counted under their gross',
			over: { vat_aam_gross: 5000, net_sales_sum: 4000 },
			rows: { '0% Mentes (Alanyi adómentes / AAM)': [5000, '0 Ft', 5000] },
			total: [5000, 0, 5000]
		},
		{
			// The classes keep the sales as sold; the refunds' row takes off what was paid back
			// and its VAT, so the total states what stayed sold.
			name: 'all three classes after a refund',
			over: { ...THREE_CLASSES, total_sales_sum: 14050, total_refunds_sum: 3000, net_sales_sum: 11050, vat_refunds_tax: 638 },
			rows: { ...THREE_CLASS_ROWS, Visszáru: [-2362, -638, -3000] },
			total: [8938, 2112, 11050]
		},
		{
			name: 'the only sale refunded whole',
			over: {
				vat_27_net: 10000, vat_27_tax: 2700, vat_27_gross: 12700,
				total_sales_sum: 12700, total_refunds_sum: 12700, net_sales_sum: 0, vat_refunds_tax: 2700
			},
			rows: { '27% Normál ÁFA (Elvitel / Általános)': [10000, 2700, 12700], Visszáru: [-10000, -2700, -12700] },
			total: [0, 0, 0]
		},
		{
			// An earlier day's sale paid back on a day without sales.
			name: 'a refund without sales',
			over: { total_refunds_sum: 12700, net_sales_sum: -12700, vat_refunds_tax: 2700 },
			rows: { 'AAM 0% (Nincs rögzített adóköteles tétel)': [0, '0 Ft', 0], Visszáru: [-10000, -2700, -12700] },
			total: [-10000, -2700, -12700]
		},
		{
			name: 'an exempt shop\'s refund gives back no VAT',
			over: { vat_aam_gross: 8000, total_sales_sum: 8000, total_refunds_sum: 3000, net_sales_sum: 5000 },
			rows: { '0% Mentes (Alanyi adómentes / AAM)': [8000, '0 Ft', 8000], Visszáru: [-3000, 0, -3000] },
			total: [5000, 0, 5000]
		},
		{
			name: 'all three classes',
			over: { ...THREE_CLASSES, net_sales_sum: 14050 },
			rows: THREE_CLASS_ROWS,
			total: [11300, 2750, 14050]
		},
		{
			name: 'taxed sales leave out the untaxed bucket',
			over: { vat_27_net: 10000, vat_27_tax: 2700, vat_27_gross: 12700, net_sales_sum: 12700 },
			rows: { '27% Normál ÁFA (Elvitel / Általános)': [10000, 2700, 12700] },
			total: [10000, 2700, 12700]
		}
	])('$name', ({ over, rows, total }) => {
		const { doc, cells } = render(summaryOf(over));
		const shown = (v: number | string) => (typeof v === 'number' ? formatMoney(v) : v);
		const vatTable = doc.querySelectorAll('table')[1];
		expect(vatTable.querySelectorAll('tbody tr').length).toBe(Object.keys(rows).length + 1);
		for (const [label, values] of Object.entries(rows)) {
			expect(cells(label)?.slice(1)).toEqual(values.map(shown));
		}
		expect([...vatTable.querySelectorAll('tr.total td')].slice(1).map((td) => td.textContent)).toEqual(
			total.map(shown)
		);
	});
});

describe('cash balance', () => {
	it.each([
		{ difference: 0.01, counted: 20000, text: 'Egyezik (0 Ft)', color: '#16a34a' },
		{ difference: -0.36, counted: 20000, text: 'Egyezik (0 Ft)', color: '#16a34a' },
		{ difference: 150, counted: 20150, text: `+${formatMoney(150)} (TÖBBLET)`, color: '#2563eb' },
		{ difference: -300, counted: 19700, text: `${formatMoney(-300)} (HIÁNY)`, color: '#dc2626' },
		// No stored difference: counted against expected.
		{ difference: null, counted: 19000, text: `${formatMoney(-1000)} (HIÁNY)`, color: '#dc2626' },
		{ difference: null, counted: 0, text: 'Egyezik (0 Ft)', color: '#16a34a' }
	])('stored difference $difference with $counted counted', ({ difference, counted, text, color }) => {
		const { value } = render(summaryOf({}, { ...closed, difference, closing_cash_counted: counted }));
		expect(value('Megszámolt fizikai készpénz záráskor:')?.textContent).toBe(formatMoney(counted));
		const shown = value('Kasszaeltérés (Többlet / Hiány):')!;
		expect(shown.textContent).toBe(text);
		expect(shown.innerHTML).toContain(color);
	});
});

describe('movements and terminal', () => {
	it('says so when there were no movements', () => {
		const { cells } = render(summaryOf());
		expect(cells('Nem történt napközbeni készpénzmozgás.')).toHaveLength(1);
	});

	it('writes cash in with + and every other type as a payout with -', () => {
		const { doc } = render(
			summaryOf({
				movements: [
					movement({ performed_by: 'Kiss Anna' }),
					movement({ id: 2, movement_type: 'float_fix', amount: 700, reason: 'Javítás' })
				]
			})
		);
		const rows = [...doc.querySelectorAll('table')[2].querySelectorAll('tbody tr')].map((tr) =>
			[...tr.querySelectorAll('td')].slice(1).map((td) => td.textContent)
		);
		expect(rows).toEqual([
			['Készpénz Befizetés', 'Váltópénz (Kiss Anna)', `+${formatMoney(5000)}`],
			['Készpénz Kifizetés', 'Javítás', `-${formatMoney(700)}`]
		]);
	});

	it.each([
		{ terminal: null, shown: undefined },
		{ terminal: 8000, shown: 'Egyezik (0 Ft)' },
		{ terminal: 7000, shown: formatMoney(-1000) }
	])('terminal total $terminal', ({ terminal, shown }) => {
		const { value } = render(
			summaryOf({ expected_card_total: 8000 }, { ...closed, card_terminal_total: terminal })
		);
		expect(value('Terminál differencia:')?.textContent).toBe(shown);
	});
});

describe('escaping', () => {
	it('prints texts from the records as text, never as markup', () => {
		const nasty = '<img src=x onerror="alert(1)"> & <b>"\'';
		const { doc, text } = render(
			summaryOf(
				{ movements: [movement({ reason: nasty, performed_by: '</td><script>x()</script>' })] },
				{ notes: 'Kassza <rendben> & zárva', cashier_name: '<i>Anna</i>' }
			)
		);
		expect(doc.querySelectorAll('img, b, i').length).toBe(0);
		// Only the document's own print script.
		expect(doc.querySelectorAll('script').length).toBe(1);
		expect(text).toContain('Kassza <rendben> & zárva');
		expect(text).toContain(`${nasty} (</td><script>x()</script>)`);
		expect(text).toContain('<i>Anna</i> aláírása');
	});
});

describe('whole forints', () => {
	it.each([
		{ name: 'no refunds and no cash out', over: { card_sales_sum: 155014, card_sales_count: 3, expected_card_total: 155014 }, shift: { card_terminal_total: 155014 } },
		// a card total stored with a fraction before amounts were kept whole
		{ name: 'a fractional card total', over: { card_sales_sum: 155014.36, expected_card_total: 155014.36 }, shift: { card_terminal_total: 155014 } },
		{ name: 'a refund below a forint', over: { card_refunds_sum: 0.36, total_refunds_sum: 0.36 }, shift: {} }
	])('shows no "-0 Ft": $name', ({ over, shift }) => {
		const { text, value } = render(summaryOf(over, { ...closed, ...shift }));
		expect(text.replace(/\u00a0/g, ' ')).not.toMatch(/-0 Ft/);
		if ('card_terminal_total' in shift) expect(value('Terminál differencia:')?.textContent).toBe('Egyezik (0 Ft)');
	});
});
