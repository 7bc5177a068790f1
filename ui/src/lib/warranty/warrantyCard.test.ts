import { describe, expect, it } from 'vitest';
import { formatMoney } from '$lib/moneyFormat';
import { decodeQrSvg } from '$lib/testing/qrDecode';
import { buildWarrantyCardHtml, cardForPrinting, DEFAULT_WARRANTY_LIST_URL } from './warrantyCard';
import type { WarrantyCard } from './warrantyRules';
import { SAMPLE_CARDS } from '$lib/testing/warrantyCards';

const base: WarrantyCard = { ...SAMPLE_CARDS[0] };

function render(over: Partial<WarrantyCard> = {}, url?: string) {
	const source = buildWarrantyCardHtml(cardForPrinting({ ...base, ...over }), url);
	const doc = new DOMParser().parseFromString(source, 'text/html');
	const cell = (label: string) =>
		[...doc.querySelectorAll('td.wc-label')].find((td) => td.textContent === label)?.nextElementSibling as HTMLElement;
	const text = doc.body.textContent!.replace(/\s+/g, ' ');
	return { source, doc, cell, text };
}
const plain = (s: string) => s.replace(/\s/g, ' ');

describe('buildWarrantyCardHtml', () => {
	it('escapes every value taken from the card', () => {
		const hostile = '<script>x()</script>&"\'';
		const fields = ['cardNumber', 'productName', 'brand', 'deviceType', 'imei', 'serialNumber', 'purchaseDate', 'invoiceNumber', 'warrantyExpiry'] as const;
		const over = Object.fromEntries(fields.map((f) => [f, `${f}:${hostile}`]));
		const card = { ...cardForPrinting({ ...base, ...over }), serviceName: `s:${hostile}`, serviceAddress: `a:${hostile}`, servicePhone: `p:${hostile}`, serviceEmail: `e:${hostile}` };
		const source = buildWarrantyCardHtml(card);
		const doc = new DOMParser().parseFromString(source, 'text/html');
		// The document's own print script is its only one.
		expect(doc.querySelectorAll('script')).toHaveLength(1);
		const escaped = '&lt;script&gt;x()&lt;/script&gt;&amp;&quot;&#039;';
		for (const f of fields) expect(source, f).toContain(`${f}:${escaped}`);
		for (const p of ['s', 'a', 'p', 'e']) expect(source).toContain(`${p}:${escaped}`);
	});

	it.each([
		[{ condition: 'used', warrantyMonths: 12 }, '1 év kereskedelmi jótállás', 'wc-used'],
		[{ condition: 'used', warrantyMonths: 6 }, '6 hónap kereskedelmi jótállás', 'wc-used'],
		[{ condition: 'new', warrantyMonths: 36 }, '3 év (36 hónap) kötelező jótállás (151/2003. Korm. rend.)', 'wc-new'],
		[{ condition: 'new', warrantyMonths: 12 }, '1 év (12 hónap) kötelező jótállás (151/2003. Korm. rend.)', 'wc-new']
	] as const)('words the period of %j', (over, text, cls) => {
		const period = render(over).cell('Jótállási időtartam:');
		expect(period.textContent).toBe(text);
		expect(period.firstElementChild?.className).toBe(cls);
	});

	it.each([
		[{ imei: '', serialNumber: '' }, '—'],
		[{ imei: '356728115934021', serialNumber: '' }, 'IMEI: 356728115934021'],
		[{ imei: '', serialNumber: 'F4HX' }, 'S/N: F4HX'],
		[{ imei: '356728115934021', serialNumber: 'F4HX' }, 'IMEI: 356728115934021 • S/N: F4HX']
	])('shows the identifiers of %j', (over, text) => {
		expect(render(over).cell('Azonosítók (IMEI / SN):').textContent).toBe(text);
	});

	it('prints the price in the hu-HU form, an empty one as zero', () => {
		expect(plain(render().cell('Termék bruttó vételára:').textContent!)).toBe(plain(formatMoney(419900)));
		expect(plain(render({ purchasePrice: null }).cell('Termék bruttó vételára:').textContent!)).toBe(plain(formatMoney(0)));
	});

	it('fills the data table', () => {
		const { cell, doc } = render();
		expect(cell('Vásárlás kelte (számla):').textContent).toBe('2026-09-08 (POS-2026/0412)');
		expect(cell('Vállalkozás neve, címe:').textContent).toBe('Szolgáltató (Dorvo)');
		expect(cell('Termék állapota:').textContent).toBe('Új készülék');
		expect(render({ condition: 'used' }).cell('Termék állapota:').textContent).toBe('Használt / Felújított készülék');
		expect(cell('Gyártó / Márka:').textContent).toBe('Apple (Okostelefon)');
		expect(cell('Jótállás érvényessége:').textContent).toBe('2029-09-08');
		// The preview's service has no address, phone or e-mail: nothing bare is left of them.
		expect(cell('Kijelölt szervizszolgálat:').textContent).toBe('Mobiltelefon Szerviz');
		const service = { serviceName: 'Szerviz', serviceAddress: 'Fő u. 1.', servicePhone: '+3611234567', serviceEmail: ' ' };
		const given = new DOMParser().parseFromString(buildWarrantyCardHtml({ ...cardForPrinting(base), ...service }), 'text/html');
		const serviceCell = [...given.querySelectorAll('td.wc-label')].find((td) => td.textContent === 'Kijelölt szervizszolgálat:');
		expect(serviceCell?.nextElementSibling?.textContent).toBe('Szerviz • Fő u. 1. • Tel: +3611234567');
		expect(doc.title).toBe('Jótállási Jegy - JOT-2026-98124');
		const log = [...doc.querySelectorAll('.wc-log tr')].map((tr) => tr.firstElementChild!.textContent);
		expect(log).toEqual(['Esemény', '1. Kijavítás', '2. Kijavítás', '3. Kijavítás', 'Kicserélés / Elállás']);
		expect(doc.querySelector('.wc-log tr:last-child td[colspan="4"]')!.textContent).toBe(
			`Kicserélés kelte és új termék sorszáma / Vételár visszatérítésének kelte és összege: ${'_'.repeat(37)}`
		);
	});

	it.each(['', '  '])('prints the purchase date without brackets when the invoice number is %j', (invoiceNumber) => {
		expect(render({ invoiceNumber }).cell('Vásárlás kelte (számla):').textContent).toBe('2026-09-08');
	});

	it('carries the legal texts on its second page', () => {
		const { doc } = render();
		const page2 = doc.querySelector('.wc-page-2')!.textContent!.replace(/\s+/g, ' ');
		for (const passage of [
			'I. Általános szabályok és jótállási jogok',
			'A jótállás a fogyasztó jogszabályból eredő jogait – így különösen a kellék- és termékszavatossági, valamint kártérítési jogait – nem érinti.',
			'két hónapon belüli közlés késedelem nélkülinek minősül.',
			'Kijavítást vagy kicserélést igényelhet, kivéve, ha a választott igény teljesítése lehetetlen',
			'jegyzőkönyvet köteles felvenni a 19/2014. (IV. 29.) NGM rendelet szerint',
			'II. Kijavítási és kicserélési határidők',
			'15 napos törekvés: A vállalkozás törekszik arra',
			'a vállalkozás legkésőbb a 15. napon köteles a fogyasztót elektronikus úton tájékoztatni',
			'3 munkanapos cseregarancia: 3 munkanapon belül bejelentett csereigény esetén',
			'III. Kivételek a felelősség alól',
			'az akkumulátor normális kapacitáscsökkenése és a természetes külső kopás nem minősül jótállási hibának.',
			'A 151/2003. (IX. 22.) Korm. rendelet szerinti kötelező jótállásköteles termékek hivatalos listája:',
			'2 / 2. oldal',
			'Dorvo • E-Garancia Rendszer • Powered by Dorvo'
		]) {
			expect(page2, passage).toContain(passage);
		}
		const bold = [...doc.querySelectorAll('.wc-cols strong')].map((b) => b.textContent);
		expect(bold).toContain('legkésőbb a 15. napon');
		expect(bold.filter((b) => b === '8 napon belül kicserélendő')).toHaveLength(2);
	});

	it('links the official list, its QR code decoding back to the address', () => {
		for (const url of [undefined, 'https://example.gov.hu/lista?x=1&y=2#/jotallaskotelestermekek']) {
			const { doc } = render({}, url);
			const wanted = url ?? DEFAULT_WARRANTY_LIST_URL;
			expect(doc.querySelector('.wc-link')!.textContent).toBe(wanted);
			const svg = doc.querySelector('.wc-banner svg')!;
			expect([svg.getAttribute('width'), svg.getAttribute('height')]).toEqual(['74', '74']);
			expect(decodeQrSvg(svg.outerHTML)).toBe(wanted);
		}
		expect(DEFAULT_WARRANTY_LIST_URL).toMatch(/\/#\/jotallaskotelestermekek$/);
	});

	it('prints as two sheets: a break after the first, none after the second, each cut at 280 mm', () => {
		const { source } = render();
		const print = source.slice(source.indexOf('@media print'));
		expect(print).toMatch(/\.wc-page \{[^}]*height: 280mm; overflow: hidden;/);
		expect(print).toMatch(/\.wc-page-1 \{ page-break-after: always;/);
		expect(print).toMatch(/\.wc-page-2 \{ page-break-after: avoid;/);
		expect(source).toContain('@page { size: A4 portrait; margin: 8mm 10mm 8mm 10mm; }');
	});
});
