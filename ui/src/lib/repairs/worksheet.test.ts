import { describe, expect, it } from 'vitest';
import { formatMoney } from '$lib/moneyFormat';
import { buildRepairWorksheetHtml } from './worksheet';
import type { RepairNote } from './repairRecords';

function ticket(over: Partial<RepairNote> = {}): RepairNote {
	return {
		pid: 'r-1',
		ticket_number: 'JAV-2026-0007',
		status: 'received',
		created_at: '2026-09-08T10:30:00Z',
		customer_name: 'Kovács Anna',
		customer_phone: '+36301234567',
		device_type: 'smartphone',
		device_brand: 'Apple',
		device_model: 'iPhone 13',
		issue_description: 'Betört kijelző',
		...over
	};
}

function render(t: RepairNote) {
	const source = buildRepairWorksheetHtml(t);
	const doc = new DOMParser().parseFromString(source, 'text/html');
	const text = doc.body.textContent!.replace(/\s+/g, ' ');
	const value = (label: string) =>
		[...doc.querySelectorAll('.ws-line')].find((l) => l.firstElementChild?.textContent === label)?.lastElementChild
			?.textContent ?? null;
	return { source, doc, text, value };
}

const plain = (s: string) => s.replace(/\s/g, ' ');

describe('buildRepairWorksheetHtml', () => {
	it('escapes every value taken from the ticket', () => {
		const hostile = '<img src=x onerror=alert(1)>&"\'';
		const fields: (keyof RepairNote)[] = [
			'ticket_number', 'customer_name', 'customer_phone', 'customer_email', 'customer_address', 'device_type',
			'device_brand', 'device_model', 'device_color', 'imei', 'serial_number', 'issue_description', 'diagnosis',
			'resolution', 'store_name', 'company_name', 'service_address', 'service_phone', 'service_email', 'status'
		];
		const t = ticket(Object.fromEntries(fields.map((f) => [f, `${f}:${hostile}`])));
		const { source, doc } = render(t);
		expect(doc.querySelector('img')).toBeNull();
		expect(source).not.toContain('<img src=x');
		for (const f of fields) expect(source, f).toContain(`${f}:&lt;img src=x onerror=alert(1)&gt;&amp;&quot;&#039;`);
	});

	it('puts the logo address in as an escaped image address', () => {
		const { doc } = render(ticket({ logo_url: 'https://cdn.example/logo.png?a=1&b="2"', logo_svg: '<svg><rect/></svg>' }));
		expect(doc.querySelector('.ws-brand img')?.getAttribute('src')).toBe('https://cdn.example/logo.png?a=1&b="2"');
		expect(doc.querySelector('.ws-brand svg')).toBeNull();
	});

	it('inserts a logo given as SVG without its script, handlers or foreign references', () => {
		const svg = '<svg viewBox="0 0 4 4" onload="parent.invoke()"><script>steal()</script><image href="http://evil.example/t.png"/><rect width="4" height="4" fill="#0a0"/></svg>';
		const { doc, source } = render(ticket({ logo_svg: svg }));
		expect(doc.querySelector('.ws-brand svg rect')?.getAttribute('fill')).toBe('#0a0');
		expect(source).not.toMatch(/onload|steal|evil\.example/);
	});

	it.each([
		['received', 'Beérkezett'],
		['diagnosed', 'Diagnosztizálva'],
		['awaiting_parts', 'Alkatrészre vár'],
		['in_repair', 'Javítás alatt'],
		['quality_check', 'Minőségellenőrzés'],
		['completed', 'Kész'],
		['ready_for_pickup', 'Átvehető'],
		['returned', 'Visszaadva'],
		['cancelled', 'Törölve'],
		['on_hold', 'on_hold']
	])('labels status %s as %s', (status, label) => {
		expect(render(ticket({ status })).doc.querySelector('.ws-badge')?.textContent).toBe(label);
	});

	it.each([
		[{ estimated_cost: 25000 }, `Becsült költség: ${formatMoney(25000)}`, `Végleges összeg: ${formatMoney(25000)}`],
		[{ estimated_cost: '25000', final_cost: '31990.4' }, `Becsült költség: ${formatMoney(25000)}`, `Végleges összeg: ${formatMoney(31990)}`],
		[{}, 'Becsült költség: Egyeztetés alatt', 'Végleges összeg: Megállapítás alatt'],
		[{ estimated_cost: '', final_cost: null }, 'Becsült költség: Egyeztetés alatt', 'Végleges összeg: Megállapítás alatt'],
		[{ estimated_cost: 'kb. húszezer' }, 'Becsült költség: Egyeztetés alatt', 'Végleges összeg: Megállapítás alatt'],
		[{ estimated_cost: 12000, deposit_amount: 5000 }, `Becsült költség: ${formatMoney(12000)} · Letét/Előleg: ${formatMoney(5000)}`, `Végleges összeg: ${formatMoney(12000)}`],
		[{ estimated_cost: 12000, deposit_amount: 0 }, `Becsült költség: ${formatMoney(12000)}`, `Végleges összeg: ${formatMoney(12000)}`],
		[{ estimated_cost: 12000, deposit_amount: '0' }, `Becsült költség: ${formatMoney(12000)}`, `Végleges összeg: ${formatMoney(12000)}`]
	])('prints the costs of %j in the hu-HU form', (costs, left, right) => {
		const box = render(ticket(costs)).doc.querySelector('.ws-costs')!;
		expect(plain(box.children[0].textContent!)).toBe(plain(left));
		expect(plain(box.children[1].textContent!)).toBe(plain(right));
	});

	it('names the shop Dorvo everywhere without store and company names', () => {
		const { doc, text } = render(ticket());
		expect(doc.querySelector('.ws-brand .ws-shop')?.textContent).toBe('Dorvo');
		// No service address, phone or e-mail: no bare separators and no "Tel:" without a number.
		expect(doc.querySelector('.ws-contact')?.textContent).toBe('Dorvo Szervizközpont');
		expect(text).toContain('Dorvo Szerviz Munkalap (JAV-2026-0007)');
		expect(text).toContain('Átvevő (Dorvo Szerviz)');
		expect(doc.title).toBe('Javítási Munkalap - JAV-2026-0007');
		expect(doc.documentElement.lang).toBe('hu');
	});

	it.each([
		[{ service_address: '1111 Budapest, Fő u. 1.', service_phone: '+3611234567', service_email: 'szerviz@x.hu' }, 'Dorvo Szervizközpont • 1111 Budapest, Fő u. 1. • Tel: +3611234567 • szerviz@x.hu'],
		[{ service_phone: '+3611234567' }, 'Dorvo Szervizközpont • Tel: +3611234567'],
		[{ company_name: 'Szerviz Kft.', service_address: '  ', service_phone: '', service_email: 'szerviz@x.hu' }, 'Szerviz Kft. • szerviz@x.hu']
	])('joins only the service details given: %j', (over, contact) => {
		expect(render(ticket(over)).doc.querySelector('.ws-contact')?.textContent).toBe(contact);
	});

	it.each([
		['smartphone', 'Okostelefon'],
		['tablet', 'Tablet'],
		['smartwatch', 'Okosóra'],
		['other', 'Egyéb'],
		['drone', 'drone']
	])('names the device type %s as the intake form does: %s', (device_type, shown) => {
		expect(render(ticket({ device_type })).value('Eszköz típusa:')).toBe(shown);
	});

	it('shows the optional lines only when they are given', () => {
		const bare = render(ticket());
		for (const label of ['E-mail cím:', 'Lakcím:', 'Szín:', 'IMEI szám:', 'Gyári sorozatszám:']) expect(bare.value(label), label).toBeNull();
		expect(bare.value('Márka & Típus:')).toBe('Apple iPhone 13');
		expect(bare.value('Eszköz típusa:')).toBe('Okostelefon');
		expect(bare.text).not.toContain('Elvégzett javítási műveletek');
		expect(bare.text).toContain('Bevizsgálás alatt.');
		const full = render(ticket({ customer_email: 'a@b.hu', customer_address: 'Budapest', device_color: 'Fekete', imei: '358240051111110', serial_number: 'SN1', diagnosis: 'Kijelző csere', resolution: 'Új kijelző' }));
		expect(full.value('IMEI szám:')).toBe('358240051111110');
		expect(full.value('Lakcím:')).toBe('Budapest');
		expect(full.text).toContain('Elvégzett javítási műveletek & Beépített alkatrészekÚj kijelző');
		expect(full.text).toContain('Szerviz diagnózis & Műszaki megállapításKijelző csere');
	});

	it('carries the service terms, the signatures and its own print button', () => {
		const { text, source } = render(ticket());
		expect(text).toContain('A megrendelő kijelenti, hogy a készülék leadásakor átvette a jelen szerviz átvételi elismervényt. A készüléken tárolt adatokért a szerviz felelősséget nem vállal.');
		expect(text).toContain('Az elkészült készülékeket az értesítéstől számított 30 napon belül kérjük átvenni. A szakszerűen beépített cserealkatrészekre 6 hónap szervizgaranciát biztosítunk.');
		expect(text).toContain('Megrendelő (Ügyfél aláírása)');
		expect(source).toContain("postMessage({ type: 'POS_TRIGGER_PRINT' }, '*')");
		expect(source).toMatch(/@page \{ size: A4 portrait; margin: 12mm 14mm 12mm 14mm; \}/);
	});
});
