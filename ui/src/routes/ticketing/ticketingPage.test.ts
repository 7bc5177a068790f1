import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { codedRefusal, mockShell, removeShell } from '$lib/testing/mockShell';
import { untilAborted } from '$lib/testing/silentBackend';
import { STATS_POLL_MS, TicketingPage, VenueDialog } from './ticketing.svelte';
import { SaleTab } from './sale.svelte';
import { GateTab } from './scanning.svelte';
import { WristbandTab } from './wristband.svelte';
import { WAIT_MS } from '$lib/timeLimit';
import { routeScan } from '$lib/companion/scanRouting';

type Reply = { status?: number; json?: unknown } | 'hang';
let routes: Record<string, (body: any) => Reply>;
let calls: { path: string; body: any }[];

function backend(r: Record<string, (body: any) => Reply>) {
	routes = r;
	calls = [];
	vi.stubGlobal(
		'fetch',
		vi.fn((url: string, init: RequestInit) => {
			const path = new URL(url).pathname.replace('/api/ticketing', '');
			const body = init.body ? JSON.parse(init.body as string) : undefined;
			calls.push({ path, body });
			const reply = routes[`${init.method} ${path}`]?.(body) ?? { status: 404, json: { message: 'Resource was not found' } };
			if (reply === 'hang') return untilAborted(init);
			return Promise.resolve(new Response(JSON.stringify(reply.json ?? {}), { status: reply.status ?? 200 }));
		})
	);
}

const TYPES = [
	{ id: 1, name: 'Felnőtt', code: 'F', category: 'single_entry', price: 4500, total_entries: 1, is_active: true },
	{ id: 2, name: 'Régi', code: 'R', category: 'single_entry', price: 1, total_entries: 1, is_active: false },
	{ id: 3, name: 'Gyerek', code: 'GY', category: 'timed', price: 2500, total_entries: 0, duration_minutes: 120, is_active: true }
];
const stats = (inside: number) => ({ inside_now: inside, max_capacity: 10, occupancy_percent: inside * 10 });

beforeEach(() => mockShell({ get_setting: ({ key }) => (key === 'api_url' ? 'https://t.test' : key === 'cashier_name' ? 'Kata' : null) }));
afterEach(() => {
	document.body.replaceChildren();
	removeShell();
	vi.useRealTimers();
});

describe('figures', () => {
	it('polls every 5 s and never has two figures requests out', async () => {
		vi.useFakeTimers();
		let answered = 0;
		let out = 0;
		let mostOut = 0;
		backend({ 'GET /types': () => ({ json: TYPES }) });
		const fetchStats = vi.fn(() => {
			mostOut = Math.max(mostOut, ++out);
			// The first request never answers (it times out); the others take longer than a tick.
			const first = fetchStats.mock.calls.length === 1;
			return new Promise<Response>((resolve, reject) => {
				if (first) setTimeout(() => (out--, reject(new DOMException('aborted', 'AbortError'))), WAIT_MS);
				else setTimeout(() => (out--, resolve(new Response(JSON.stringify(stats(++answered))))), 7_000);
			});
		});
		const inner = fetch;
		vi.stubGlobal('fetch', (url: string, init: RequestInit) => (url.endsWith('/stats') ? fetchStats() : inner(url, init)));
		const page = new TicketingPage();
		void page.open();
		await vi.advanceTimersByTimeAsync(1_000);
		void page.reloadStats();
		void page.reloadStats();
		await vi.advanceTimersByTimeAsync(60_000);
		expect(mostOut).toBe(1);
		// 15 s lost on the first, then one every 7 s at most.
		expect(fetchStats.mock.calls.length).toBeGreaterThanOrEqual(6);
		expect(page.stats).toEqual(stats(answered));
		page.dispose();
		const sent = fetchStats.mock.calls.length;
		await vi.advanceTimersByTimeAsync(30_000);
		expect(fetchStats.mock.calls.length).toBeLessThanOrEqual(sent + 1);
	});

	it('starts no refresh when the page is left during its first loads', async () => {
		vi.useFakeTimers();
		backend({ 'GET /types': () => ({ json: TYPES }), 'GET /stats': () => ({ json: stats(1) }) });
		const page = new TicketingPage();
		const opened = page.open();
		page.dispose();
		await opened;
		await vi.advanceTimersByTimeAsync(STATS_POLL_MS * 3);
		expect(calls.filter((c) => c.path === '/stats')).toHaveLength(1);
	});

	it('keeps the last figures when a reload fails, and shows a types failure', async () => {
		backend({ 'GET /types': () => ({ status: 500, json: { error: 'Adatbázis hiba' } }), 'GET /stats': () => ({ json: stats(4) }) });
		const page = new TicketingPage();
		await page.open();
		page.dispose();
		expect(page.error).toBe('Adatbázis hiba');
		routes['GET /stats'] = () => ({ status: 404, json: { message: 'Resource was not found' } });
		await page.reloadStats();
		expect(page.stats).toEqual(stats(4));
	});

	it.each([1, 250, '250'])('saves the capacity %j as a whole number of people', async (capacity) => {
		backend({ 'POST /venue-config': () => ({ json: {} }), 'GET /stats': () => ({ json: stats(0) }) });
		const venue = new VenueDialog(new TicketingPage());
		venue.show();
		expect([venue.name, venue.capacity, venue.mode]).toEqual(['Termálfürdő & Strand', 500, 'continuous']);
		venue.name = '  Aréna ';
		venue.capacity = capacity;
		venue.mode = 'event';
		await venue.save();
		expect(calls[0].body).toEqual({ venue_name: 'Aréna', max_capacity: Number(capacity), operating_mode: 'event' });
		expect(venue.open).toBe(false);
	});

	it.each([0, 2.5, -1, -10, null, '', 'sok', Number.NaN, 1e20])('refuses the capacity %j unsent', async (capacity) => {
		backend({ 'POST /venue-config': () => ({ json: {} }), 'GET /stats': () => ({ json: stats(0) }) });
		const venue = new VenueDialog(new TicketingPage());
		venue.show();
		venue.capacity = capacity;
		await venue.save();
		expect(venue.error).toBe('A maximális létszámkorlát 1 vagy annál nagyobb egész szám legyen!');
		expect([calls, venue.open, venue.saving]).toEqual([[], true, false]);
	});
});

describe('sale', () => {
	async function cart(sold: (body: any) => Reply) {
		backend({ 'GET /types': () => ({ json: TYPES }), 'GET /stats': () => ({ json: stats(0) }), 'POST /tickets/sell': sold });
		const page = new TicketingPage();
		await page.loadTypes();
		const sale = new SaleTab(page);
		sale.change(page.types[1], 1);
		sale.change(page.types[0], 2);
		sale.change(page.types[0], -1);
		sale.change(page.types[0], 1);
		sale.customerName = ' Nagy Anna ';
		sale.customerEmail = ' anna&example.hu ';
		sale.wristbandUid = ' 04A1B2 ';
		return { page, sale };
	}
	let id = 0;
	const issued = (body: any) => ({
		json: {
			tickets: Array.from({ length: body.quantity }, () => ({ id: ++id, barcode: `TK${id}`, status: 'valid', remaining_entries: 1 })),
			total_amount: body.quantity * (body.ticket_type_id === 1 ? 4500 : 2500)
		}
	});

	it('sells one line per type, the wristband on the first only, the e-mail mended', async () => {
		const { sale } = await cart(issued);
		expect(sale.lines.map((l) => [l.type.id, l.quantity])).toEqual([[1, 2], [3, 1]]);
		expect(sale.total).toBe(11_500);
		await sale.sell();
		const sells = calls.filter((c) => c.path === '/tickets/sell').map((c) => c.body);
		expect(sells).toEqual([
			{ ticket_type_id: 1, quantity: 2, customer_name: 'Nagy Anna', customer_email: 'anna@example.hu', nfc_uid: '04A1B2', send_email: true, immediate_checkin: false },
			{ ticket_type_id: 3, quantity: 1, customer_name: 'Nagy Anna', customer_email: 'anna@example.hu', send_email: true, immediate_checkin: false }
		]);
		expect(sale.issued).toHaveLength(3);
		expect(sale.issuedTotal).toBe(11_500);
		expect([sale.count, sale.customerName, sale.customerEmail, sale.wristbandUid]).toEqual([0, '', '', '']);
	});

	it('keeps the cart and lists nothing when the first line fails', async () => {
		const { page, sale } = await cart((body) => (body.ticket_type_id === 1 ? { status: 409, json: { message: 'Elfogyott' } } : issued(body)));
		await sale.sell();
		expect(page.error).toBe('Elfogyott');
		expect(calls.filter((c) => c.path === '/tickets/sell')).toHaveLength(1);
		expect(sale.issued).toEqual([]);
		expect([sale.count, sale.customerEmail, sale.wristbandUid]).toEqual([3, 'anna@example.hu', ' 04A1B2 ']);
	});

	it('keeps only what was not sold when the second line fails, and a retry sells only that', async () => {
		let fail = true;
		const { page, sale } = await cart((body) =>
			body.ticket_type_id === 3 && fail ? { status: 500, json: { message: 'Server Error' } } : issued(body)
		);
		await sale.sell();
		expect(page.error).toBe(
			'Részben sikertelen értékesítés! Kiadva: Felnőtt × 2. Nem kiadva: Gyerek × 1 (Server Error). A kosárban csak a ki nem adott jegyek maradtak.'
		);
		expect(sale.lines.map((l) => [l.type.id, l.quantity])).toEqual([[3, 1]]);
		expect([sale.issued.length, sale.issuedTotal]).toEqual([2, 9000]);
		// The buyer stays for the rest; the wristband went with the first line.
		expect([sale.customerName, sale.customerEmail, sale.wristbandUid]).toEqual([' Nagy Anna ', 'anna@example.hu', '']);

		fail = false;
		await sale.sell();
		const sells = calls.filter((c) => c.path === '/tickets/sell').map((c) => [c.body.ticket_type_id, c.body.quantity, c.body.nfc_uid]);
		expect(sells).toEqual([[1, 2, '04A1B2'], [3, 1, undefined], [3, 1, undefined]]);
		expect([page.error, sale.count, sale.issued.length]).toEqual(['', 0, 1]);
	});

	it('sells once for a second press before the answer', async () => {
		const { sale } = await cart(issued);
		await Promise.all([sale.sell(), sale.sell()]);
		expect(calls.filter((c) => c.path === '/tickets/sell')).toHaveLength(2);
		expect(sale.issued).toHaveLength(3);
	});

	it.each([
		[true, 'anna&example', "Érvénytelen e-mail cím: 'anna@example'. Kérjük ellenőrizze a formátumot!", 0],
		[false, 'anna&example', '', 2]
	])('sending by e-mail %s checks the address', async (send, email, error, sent) => {
		const { page, sale } = await cart(issued);
		sale.sendEmail = send;
		sale.customerEmail = email;
		await sale.sell();
		expect(page.error).toBe(error);
		expect(calls.filter((c) => c.path === '/tickets/sell')).toHaveLength(sent);
	});

	it("sends a ticket's e-mail once for a second press before the answer", async () => {
		const { sale } = await cart(issued);
		routes['POST /tickets/5/send-email'] = () => ({ json: { message: 'Elküldve' } });
		sale.issued = [{ id: 5, barcode: 'TK5', status: 'valid', remaining_entries: 1, customer_email: 'anna@example.hu' }];
		const ask = vi.fn(() => null);
		await Promise.all([sale.email(sale.issued[0], ask), sale.email(sale.issued[0], ask)]);
		expect(calls.filter((c) => c.path === '/tickets/5/send-email')).toHaveLength(1);
		expect(sale.emailRunning['5']).toBe(false);
		await sale.email(sale.issued[0], ask);
		expect(calls.filter((c) => c.path === '/tickets/5/send-email')).toHaveLength(2);
		sale.dispose();
	});

	it('asks for an address the ticket lacks and keeps it', async () => {
		const { sale } = await cart(issued);
		routes['POST /tickets/5/send-email'] = () => ({ json: {} });
		sale.issued = [{ id: 5, barcode: 'TK5', status: 'valid', remaining_entries: 1, customer_email: 'x&y.hu' }];
		const ask = vi.fn(() => ' anna&example.hu ');
		await sale.email(sale.issued[0], ask);
		expect(ask).toHaveBeenCalledWith('Adja meg a vevő érvényes e-mail címét a jegy kiküldéséhez:', 'x@y.hu');
		expect(calls.at(-1)?.body).toEqual({ email: 'anna@example.hu' });
		expect(sale.issued[0].customer_email).toBe('anna@example.hu');
		expect(sale.notice).toBe('✓ Jegy PDF sikeresen elküldve (anna@example.hu)!');
		sale.dispose();
	});

	it.each([
		['an answer sends to it', (sale: SaleTab) => sale.answerEmail(' anna@example.hu '), 1],
		['cancelling sends nothing', (sale: SaleTab) => sale.cancelEmail(), 0],
		['an empty answer sends nothing', (sale: SaleTab) => sale.answerEmail('  '), 0],
		['leaving the page sends nothing', (sale: SaleTab) => sale.dispose(), 0]
	])('asks in its dialog for an address the ticket lacks: %s', async (_, close, sent) => {
		const { sale } = await cart(issued);
		routes['POST /tickets/5/send-email'] = () => ({ json: {} });
		sale.issued = [{ id: 5, barcode: 'TK5', status: 'valid', remaining_entries: 1, customer_email: 'x&y.hu' }];
		const sending = sale.email(sale.issued[0]);
		expect(sale.emailQuestion).toEqual({ text: 'Adja meg a vevő érvényes e-mail címét a jegy kiküldéséhez:', proposal: 'x@y.hu' });
		await sale.email(sale.issued[0]);
		close(sale);
		await sending;
		expect(sale.emailQuestion).toBeNull();
		expect(calls.filter((c) => c.path === '/tickets/5/send-email').map((c) => c.body)).toEqual(
			Array(sent).fill({ email: 'anna@example.hu' })
		);
		expect(sale.emailRunning['5']).toBe(false);
		sale.dispose();
	});
});

describe('the ticket PDF', () => {
	const SAVED = 'A fájl elmentve: /home/k/Downloads/jegy-TK5.pdf, de nem sikerült megnyitni: kilépési kód 3';
	it.each([
		{ name: 'opened', core: () => '/home/k/Downloads/jegy-TK5.pdf', notice: '✓ Jegy PDF sikeresen letöltve / megnyitva (TK5)!' },
		{
			name: 'saved but not opened',
			core: () => {
				throw codedRefusal(SAVED, 'saved_not_opened');
			},
			notice: `⚠️ ${SAVED}`
		}
	])('says what became of it when $name', async ({ core, notice }) => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const invoke = mockShell({ get_setting: ({ key }) => (key === 'api_url' ? 'https://t.test' : null), save_and_open_pdf: core });
		const opened = vi.spyOn(window, 'open').mockReturnValue(null);
		backend({ 'GET /tickets/5/pdf': () => ({ json: 'pdf' }) });
		const sale = new SaleTab(new TicketingPage());
		await sale.pdf({ id: 5, barcode: 'TK5', status: 'valid', remaining_entries: 1 });
		expect(sale.notice).toBe(notice);
		// No second copy through the web view's download.
		expect(invoke.mock.calls.filter(([cmd]) => cmd === 'save_and_open_pdf')).toHaveLength(1);
		expect(opened).not.toHaveBeenCalled();
		opened.mockRestore();
		sale.dispose();
	});
});

describe('gate', () => {
	it('turns a refusal into a denied result and offers the exit only for a ticket inside', async () => {
		backend({
			'POST /scan': (b) =>
				b.barcode === 'TK1'
					? { json: { granted: false, result: 'already_inside', message: 'A jegy tulajdonosa már bent tartózkodik', ticket: { id: 1, barcode: 'TK1', nfc_uid: '04A1', status: 'inside', remaining_entries: 0 } } }
					: { status: 404, json: { message: 'Resource was not found' } },
			'GET /stats': () => ({ json: stats(1) })
		});
		const gate = new GateTab(new TicketingPage());
		gate.code = ' TK1 ';
		await gate.submit();
		expect(calls[0].body).toEqual({ barcode: 'TK1', nfc_uid: 'TK1', scan_type: 'auto', gate_name: 'Főbejárat 1', scanned_by_user: 'Pénztáros' });
		expect(gate.offersExit).toBe(true);
		expect(gate.code).toBe('');
		await gate.recordExit();
		expect(calls.filter((c) => c.path === '/scan')[1].body).toMatchObject({ barcode: '04A1', scan_type: 'exit' });
		gate.code = 'NOPE';
		await gate.submit();
		expect(gate.result).toEqual({ granted: false, result: 'error', message: 'Beolvasás sikertelen', ticket: null });
		expect(gate.offersExit).toBe(false);
	});

	it.each([
		['its result code alone', { result: 'already_inside', message: 'Holder is inside' }, true],
		['its words alone', { result: 'denied', message: 'A vendég bent tartózkodik' }, true],
		['neither', { result: 'expired', message: 'A jegy már nem érvényes' }, false]
	])('offers the exit for a denial that says so by %s', async (_, denial, offered) => {
		backend({ 'POST /scan': () => ({ json: { granted: false, ticket: null, ...denial } }), 'GET /stats': () => ({ json: stats(1) }) });
		const gate = new GateTab(new TicketingPage());
		gate.code = 'TK1';
		await gate.submit();
		expect(gate.offersExit).toBe(offered);
	});
});

describe('a phone scan at the gate', () => {
	const ticket = { id: 1, barcode: 'TK7', status: 'inside', remaining_entries: 0 };
	function gateWithFields(tab: 'gate' | 'sale') {
		backend({ 'POST /scan': () => ({ json: { granted: true, result: 'entry', message: 'Belépés engedélyezve', ticket } }), 'GET /stats': () => ({ json: stats(1) }) });
		const page = new TicketingPage();
		page.tab = tab;
		const gate = new GateTab(page);
		const name = document.createElement('input');
		gate.input = document.createElement('input');
		document.body.append(name, gate.input);
		// As the page listens while it is shown.
		const listener = (e: Event) => {
			if (gate.takePhoneScan((e as CustomEvent).detail?.barcode)) e.preventDefault();
		};
		window.addEventListener('companion-barcode-scanned', listener);
		const deps = { products: () => [], variants: async () => [], addItem: vi.fn(), report: vi.fn() };
		const scan = async (barcode: string) => {
			await routeScan({ barcode }, deps);
			await vi.waitFor(() => expect(gate.scanning).toBe(false));
		};
		return { gate, name, deps, scan, done: () => window.removeEventListener('companion-barcode-scanned', listener) };
	}

	it.each([
		['nothing focused', () => (document.activeElement as HTMLElement | null)?.blur()],
		["the gate's own field focused", (g: GateTab) => g.input!.focus()]
	])('is the gate\'s scan with %s', async (_, focus) => {
		const { gate, deps, scan, done } = gateWithFields('gate');
		focus(gate);
		await scan(' TK7 ');
		expect(calls.filter((c) => c.path === '/scan').map((c) => c.body)).toEqual([
			{ barcode: 'TK7', nfc_uid: 'TK7', scan_type: 'auto', gate_name: 'Főbejárat 1', scanned_by_user: 'Pénztáros' }
		]);
		expect(gate.result?.message).toBe('Belépés engedélyezve');
		expect(deps.report).toHaveBeenCalledWith('Feldolgozva a megnyitott ablakban:  TK7 ');
		expect(deps.addItem).not.toHaveBeenCalled();
		done();
	});

	it('is typed into another focused field, and left alone on another tab', async () => {
		const atGate = gateWithFields('gate');
		atGate.name.focus();
		await atGate.scan('TK7');
		expect(atGate.name.value).toBe('TK7');
		atGate.done();
		const onSale = gateWithFields('sale');
		(document.activeElement as HTMLElement | null)?.blur();
		await onSale.scan('TK7');
		expect(onSale.deps.report).toHaveBeenCalledWith('Ismeretlen cikk: TK7', 'TK7');
		onSale.done();
		expect(calls.filter((c) => c.path === '/scan')).toEqual([]);
	});
});

describe('wristband desk', () => {
	function desk(reply: (b: any) => Reply) {
		backend({ 'POST /tickets/assign-wristband': reply, 'GET /stats': () => ({ json: stats(0) }) });
		const tab = new WristbandTab(new TicketingPage());
		tab.codeInput = document.createElement('input');
		tab.uidInput = document.createElement('input');
		document.body.append(tab.codeInput, tab.uidInput);
		return tab;
	}

	it('moves to the UID at the code\'s line end and pairs at the UID\'s', async () => {
		const tab = desk(() => ({ json: { message: 'Kész', nfc_uid: '04A1', ticket_type_name: 'Felnőtt', ticket: {} } }));
		tab.codeTyped('TK1\r\n');
		expect(document.activeElement).toBe(tab.uidInput);
		tab.uidTyped('04A1');
		expect(calls).toHaveLength(0);
		tab.uidTyped('04A1\n');
		await vi.waitFor(() => expect(tab.result?.message).toBe('Kész'));
		expect(calls[0].body).toEqual({ barcode: 'TK1', nfc_uid: '04A1', gate_name: 'Pénztár / Karszalag Kiadó', assigned_by_user: 'Pénztáros' });
		expect([tab.code, tab.uid]).toEqual(['', '']);
	});

	const notFound = "Nem található érvényes jegy ezzel a vonalkóddal: 'XX9'. Ellenőrizze a kódot vagy adja el a jegyet az Eladás fülön!";
	it.each([
		[409, { message: 'Resource was not found' }, notFound, 'code'],
		[404, { message: 'Ismeretlen vonalkód' }, notFound, 'code'],
		[409, { message: 'Ez a karszalag UID már foglalt' }, 'Ez a karszalag UID már foglalt', 'uid']
	])('shows a %i refusal and focuses the field it is about', async (status, json, text, field) => {
		vi.useFakeTimers();
		const tab = desk(() => ({ status, json }));
		tab.code = 'XX9';
		tab.uid = '04FF';
		await tab.pair();
		expect(tab.error).toBe(text);
		await vi.advanceTimersByTimeAsync(50);
		expect(document.activeElement).toBe(field === 'uid' ? tab.uidInput : tab.codeInput);
		tab.dispose();
	});
});
