import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { codedRefusal, mockShell, removeShell } from '$lib/testing/mockShell';
import { BUILT_IN_BACKEND_URL } from '$lib/backendUrls';
import { PHONE_INVALID, PHONE_MISSING } from '$lib/phoneNumber';
import { MESSAGE_MS, WebOrdersPage, type PageDeps, type PhoneQuestion } from './webOrders.svelte';
import { orderDate, rowAction, shippingProviderLabel, STORE_PICKUP_LABEL, type WebOrder } from './webOrderFormat';

const order = (over: Partial<WebOrder> = {}): WebOrder => ({
	pid: 'wo-1',
	order_number: 'WEB-1001',
	customer_name: 'Kiss Anna',
	customer_phone: '+36301234567',
	total: '12990',
	shipping_provider: 'foxpost',
	status: 'confirmed',
	foxpost_barcode: null,
	created_at: '2025-03-14T09:30:00Z',
	...over
});

type Handler = (args: Record<string, unknown>) => unknown;

function setUp(handlers: Record<string, Handler>, settings: Record<string, string> = {}) {
	const invoke = mockShell({
		get_setting: (a) => settings[a.key as string] ?? null,
		fetch_web_orders: () => [order()],
		save_and_open_pdf: (a) => `/home/k/Downloads/${a.filename}`,
		...handlers
	});
	const alerts: string[] = [];
	// The cashier's answers to the page's questions, in turn; yes once they run out.
	const questions: string[] = [];
	const answers: boolean[] = [];
	const deps: PageDeps = {
		alert: async (text) => alerts.push(text),
		confirm: async (text) => (questions.push(text), answers.shift() ?? true)
	};
	const page = new WebOrdersPage(deps);
	const calls = (cmd: string) => invoke.mock.calls.filter((c) => c[0] === cmd).map((c) => c[1]);
	const asked: PhoneQuestion[] = [];

	/** Runs the parcel flow, giving the phone dialog each answer in turn (null: "Mégse"). */
	async function label(o: WebOrder, ...answers: (string | null)[]) {
		let done = false;
		const flow = page.openFoxpostLabel(o).finally(() => (done = true));
		while (!done) {
			const q = page.phoneQuestion;
			if (q) {
				asked.push(q);
				const answer = answers.shift();
				if (answer === undefined || answer === null) page.cancelPhone();
				else page.answerPhone(answer);
			}
			await new Promise((r) => setTimeout(r, 0));
		}
		await flow;
	}
	return { page, invoke, asked, alerts, questions, answers, calls, label };
}

const fetchSpy = vi.fn();
beforeEach(() => {
	vi.spyOn(console, 'error').mockImplementation(() => {});
	fetchSpy.mockReset();
	vi.stubGlobal('fetch', fetchSpy);
	localStorage.clear();
});
afterEach(() => {
	removeShell();
	vi.useRealTimers();
});

describe('how an order reads', () => {
	it.each([
		['store', STORE_PICKUP_LABEL],
		['pickup', '🏪 Bolti átvétel (Budapest)'],
		['foxpost', '🦊 Foxpost'],
		['gls_locker', '📦 GLS Pont'],
		['gls_courier', '🚚 GLS Házhoz'],
		['gls', '🚚 GLS Házhoz'],
		['dpd', 'dpd'],
		['', '—'],
		[null, '—'],
		[undefined, '—']
	])('shipping %j shows %j', (provider, label) => {
		expect(shippingProviderLabel(provider)).toBe(label);
	});

	it.each([
		[{ shipping_provider: 'pickup', status: 'pending' }, 'pickup:processing'],
		[{ shipping_provider: 'store', status: 'confirmed' }, 'pickup:processing'],
		[{ shipping_provider: 'pickup', status: 'shipped' }, 'pickup:delivered'],
		[{ shipping_provider: 'store', status: 'processing' }, 'pickup:delivered'],
		[{ shipping_provider: 'store', status: 'delivered' }, 'picked-up'],
		[{ shipping_provider: 'store', status: 'cancelled' }, 'none'],
		[{ shipping_provider: 'foxpost', foxpost_barcode: '' }, 'foxpost:false'],
		[{ shipping_provider: 'gls', foxpost_barcode: 'FP1' }, 'foxpost:true'],
		[{ shipping_provider: 'gls' }, 'none']
	])('%j carries %s', (over, kind) => {
		const a = rowAction(order(over));
		const shown = a.kind === 'pickup' ? `pickup:${a.next}` : a.kind === 'foxpost' ? `foxpost:${a.ready}` : a.kind;
		expect(shown).toBe(kind);
	});

	it('dates the order by its own date part', () => {
		expect(orderDate('2025-03-14T23:30:00-02:00')).toBe('2025. 03. 14.');
		expect(orderDate('tegnap')).toBe('tegnap');
	});
});

describe('loading', () => {
	it.each([
		['', { limit: 100 }],
		['shipped', { status: 'shipped', limit: 100 }]
	])('filter %j asks for %j', async (filter, args) => {
		const t = setUp({});
		t.page.setFilter(filter);
		await vi.waitFor(() => expect(t.page.loading).toBe(false));
		expect(t.calls('fetch_web_orders')).toEqual([args]);
		expect(t.page.orders.map((o) => o.pid)).toEqual(['wo-1']);
	});

	it('keeps the list on a failed load and shows the failure; an answer that is no list shows none', async () => {
		const answers: unknown[] = [[order()], Promise.reject('boom'), { error: 'Unauthorized' }];
		const t = setUp({ fetch_web_orders: () => answers.shift() });
		await t.page.loadWebOrders();
		await t.page.loadWebOrders();
		expect(t.page.error).toBe('Nem sikerült betölteni a web rendeléseket.');
		expect(t.page.orders).toHaveLength(1);
		await t.page.loadWebOrders();
		expect(t.page.error).toBe('');
		expect(t.page.orders).toEqual([]);
	});
});

describe('changing a state', () => {
	it('marks a pickup order packed, then handed over, with a passing message', async () => {
		vi.useFakeTimers();
		const t = setUp({
			fetch_web_orders: () => [order({ shipping_provider: 'pickup', status: 'pending' }), order({ pid: 'wo-2' })],
			update_web_order_status: (a) => order({ shipping_provider: 'pickup', status: a.status as string })
		});
		await t.page.loadWebOrders();
		for (const next of ['processing', 'delivered']) {
			const a = rowAction(t.page.orders[0]);
			expect(a.kind === 'pickup' && a.next).toBe(next);
			const running = t.page.changeWebOrderStatus('wo-1', next);
			expect(t.page.busyOrder).toBe('wo-1');
			await running;
			expect(t.page.busyOrder).toBe('');
		}
		expect(t.calls('update_web_order_status')).toEqual([
			{ orderPid: 'wo-1', status: 'processing' },
			{ orderPid: 'wo-1', status: 'delivered' }
		]);
		expect(rowAction(t.page.orders[0]).kind).toBe('picked-up');
		expect(t.page.orders[1].pid).toBe('wo-2');
		expect(t.page.message).toBe('Állapot frissítve');
		await vi.advanceTimersByTimeAsync(MESSAGE_MS);
		expect(t.page.message).toBe('');
	});

	it.each([
		['an empty body', null],
		['an answer without the order', { success: true }]
	])('reads the list again after %s, never putting it into a row', async (_, answer) => {
		const lists = [[order(), order({ pid: 'wo-2' })], [order({ status: 'shipped' }), order({ pid: 'wo-2' })]];
		const t = setUp({ fetch_web_orders: () => lists.shift(), update_web_order_status: () => answer });
		await t.page.loadWebOrders();
		await t.page.changeWebOrderStatus('wo-1', 'shipped');
		expect(t.calls('fetch_web_orders')).toHaveLength(2);
		expect(t.page.orders.map((o) => [o.pid, o.status])).toEqual([
			['wo-1', 'shipped'],
			['wo-2', 'confirmed']
		]);
		expect(t.page.message).toBe('Állapot frissítve');
		expect(t.alerts).toEqual([]);
	});

	it('counts the calls it waits for, to the end of a refused or timed-out one', async () => {
		vi.useFakeTimers();
		let answer!: (v: unknown) => void;
		const t = setUp({
			update_web_order_status: () => new Promise((r) => (answer = r)),
			foxpost_download_label: () => new Promise(() => {})
		});
		const change = t.page.changeWebOrderStatus('wo-1', 'shipped');
		const labelRun = t.page.openFoxpostLabel(order({ pid: 'wo-2', foxpost_barcode: 'FP1' }));
		await vi.advanceTimersByTimeAsync(0);
		expect(t.page.waits).toBe(2);
		answer(order({ status: 'shipped' }));
		await change;
		expect(t.page.waits).toBe(1);
		await vi.advanceTimersByTimeAsync(60_000);
		await labelRun;
		expect(t.page.waits).toBe(0);
		expect(t.alerts).toEqual(['Foxpost címke hiba: A szerver 60 másodpercen belül nem válaszolt.']);
	});

	it('changes an order once for a second press made before the answer', async () => {
		const answers: ((v: unknown) => void)[] = [];
		const t = setUp({ update_web_order_status: () => new Promise((r) => answers.push(r)) });
		const first = t.page.changeWebOrderStatus('wo-1', 'processing');
		const second = t.page.changeWebOrderStatus('wo-1', 'delivered');
		await vi.waitFor(() => expect(answers.length).toBeGreaterThan(0));
		for (const answer of answers) answer(order({ status: 'processing' }));
		await Promise.all([first, second]);
		expect(t.calls('update_web_order_status')).toEqual([{ orderPid: 'wo-1', status: 'processing' }]);
		expect(t.page.busyOrder).toBe('');
	});

	it("changes an order once for a second press made while another order's change has taken the busy mark", async () => {
		const answers: ((v: unknown) => void)[] = [];
		const t = setUp({ update_web_order_status: () => new Promise((r) => answers.push(r)) });
		const first = t.page.changeWebOrderStatus('wo-1', 'processing');
		const other = t.page.changeWebOrderStatus('wo-2', 'processing');
		await vi.waitFor(() => expect(answers).toHaveLength(2));
		expect(t.page.busyOrder).toBe('wo-2');
		const again = t.page.changeWebOrderStatus('wo-1', 'delivered');
		await new Promise((r) => setTimeout(r, 10));
		for (const answer of answers) answer(null);
		await Promise.all([first, other, again]);
		expect(t.calls('update_web_order_status')).toEqual([
			{ orderPid: 'wo-1', status: 'processing' },
			{ orderPid: 'wo-2', status: 'processing' }
		]);
	});

	it.each([
		{ name: 'declined', answer: false, sent: [], status: 'confirmed' },
		{ name: 'confirmed', answer: true, sent: [{ orderPid: 'wo-1', status: 'cancelled' }], status: 'cancelled' }
	])('asks before cancelling an order, and cancels only when $name', async ({ answer, sent, status }) => {
		const t = setUp({ update_web_order_status: (a) => order({ status: a.status as string }) });
		await t.page.loadWebOrders();
		t.answers.push(answer);
		await t.page.changeWebOrderStatus('wo-1', 'cancelled');
		expect(t.questions).toEqual(['Biztosan lemondod a(z) WEB-1001 rendelést?']);
		expect(t.calls('update_web_order_status')).toEqual(sent);
		expect(t.page.orders[0].status).toBe(status);
		expect(t.page.busyOrder).toBe('');
	});

	it('asks nothing for the other states', async () => {
		const t = setUp({ update_web_order_status: (a) => order({ status: a.status as string }) });
		for (const next of ['pending', 'confirmed', 'processing', 'shipped', 'delivered']) await t.page.changeWebOrderStatus('wo-1', next);
		expect(t.questions).toEqual([]);
		expect(t.calls('update_web_order_status')).toHaveLength(5);
	});

	it('asks once and cancels once for a second press made while the question is open', async () => {
		let reply!: (yes: boolean) => void;
		const t = setUp({ update_web_order_status: (a) => order({ status: a.status as string }) });
		const questions: string[] = [];
		const page = new WebOrdersPage({ alert: async () => {}, confirm: (q) => (questions.push(q), new Promise((r) => (reply = r))) });
		const first = page.changeWebOrderStatus('wo-1', 'cancelled');
		const second = page.changeWebOrderStatus('wo-1', 'cancelled');
		reply(true);
		await Promise.all([first, second]);
		expect(questions).toHaveLength(1);
		expect(t.calls('update_web_order_status')).toEqual([{ orderPid: 'wo-1', status: 'cancelled' }]);
	});

	it('shows a refused change and keeps the row', async () => {
		const t = setUp({ update_web_order_status: () => Promise.reject('Nincs jogosultság') });
		await t.page.loadWebOrders();
		await t.page.changeWebOrderStatus('wo-1', 'cancelled');
		expect(t.alerts).toEqual(['Nincs jogosultság']);
		expect(t.page.orders[0].status).toBe('confirmed');
		expect(t.page.busyOrder).toBe('');
	});
});

const PHONE_REFUSAL = 'Foxpost csomag létrehozása sikertelen: {"error":"A címzett telefonszáma hiányzik (recipient phone required)"}';
const LABEL = [37, 80, 68, 70];

describe('parcel and label', () => {
	it('goes straight to the label of an order that has its barcode', async () => {
		const t = setUp({ foxpost_download_label: () => LABEL });
		await t.page.openFoxpostLabel(order({ foxpost_barcode: 'FP123' }));
		expect(t.calls('foxpost_create_parcel')).toEqual([]);
		expect(t.calls('save_and_open_pdf')).toEqual([{ bytes: LABEL, filename: 'foxpost-WEB-1001.pdf' }]);
		expect(t.page.message).toBe('Foxpost címke megnyitva');
		expect(t.calls('fetch_web_orders')).toHaveLength(1);
		expect(t.page.busyOrder).toBe('');
	});

	it('keeps the table in place while it reads the list after a label or a change', async () => {
		let listed!: (v: unknown) => void;
		const t = setUp({
			foxpost_download_label: () => LABEL,
			update_web_order_status: () => null,
			fetch_web_orders: () => new Promise((r) => (listed = r))
		});
		for (const press of [
			() => t.page.openFoxpostLabel(order({ foxpost_barcode: 'FP123' })),
			() => t.page.changeWebOrderStatus('wo-1', 'shipped')
		]) {
			const run = press();
			await vi.waitFor(() => expect(listed).toBeTypeOf('function'));
			expect(t.page.loading).toBe(false);
			expect(t.page.waits).toBe(1);
			listed([order({ foxpost_barcode: 'FP123', status: 'shipped' })]);
			await run;
			listed = undefined as never;
			expect(t.page.orders[0]).toMatchObject({ foxpost_barcode: 'FP123', status: 'shipped' });
		}
	});

	it('creates the parcel first, then saves its label and reloads', async () => {
		const t = setUp({ foxpost_create_parcel: () => ({ ok: true }), foxpost_download_label: () => LABEL });
		await t.page.openFoxpostLabel(order());
		expect(t.calls('foxpost_create_parcel')).toEqual([{ orderPid: 'wo-1' }]);
		expect(t.calls('save_and_open_pdf')).toHaveLength(1);
		expect(t.alerts).toEqual([]);
	});

	it('asks for the phone number and sends it with the stored token, the order id as one path segment', async () => {
		fetchSpy.mockResolvedValue(new Response('{}', { status: 201 }));
		localStorage.setItem('backend_token', 'from-web-storage');
		const t = setUp(
			{ foxpost_create_parcel: () => Promise.reject(PHONE_REFUSAL), foxpost_download_label: () => LABEL },
			{ api_url: 'http://shop.test/', backend_token: '', pos_token: 'device-tok' }
		);
		await t.label(order({ pid: 'wo/7 a', order_number: 'WEB-7' }), '  +36 70 111 2222 ');
		expect(t.asked).toEqual([
			{
				orderNumber: 'WEB-7',
				text: 'A rendeléshez (WEB-7) Foxpost csomagfeladáshoz telefonszám szükséges (+36...):\nKérjük, adja meg:',
				phone: '+36301234567',
				problem: ''
			}
		]);
		expect(t.page.phoneQuestion).toBeNull();
		const [url, init] = fetchSpy.mock.calls[0] as [string, RequestInit];
		expect(url).toBe('http://shop.test/api/orders/wo%2F7%20a/foxpost/parcel');
		expect(init.method).toBe('POST');
		expect(init.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer device-tok' });
		expect(JSON.parse(String(init.body))).toEqual({ recipient_phone: '+36 70 111 2222' });
		expect(init.signal).toBeInstanceOf(AbortSignal);
		expect(t.calls('save_and_open_pdf')).toEqual([{ bytes: LABEL, filename: 'foxpost-WEB-7.pdf' }]);
	});

	it('sends no token it does not have, to the built-in address', async () => {
		fetchSpy.mockResolvedValue(new Response('', { status: 200 }));
		const t = setUp({ foxpost_create_parcel: () => Promise.reject(PHONE_REFUSAL), foxpost_download_label: () => LABEL });
		await t.label(order({ customer_phone: null }), '+36301234567');
		expect(t.asked[0].phone).toBe('');
		const [url, init] = fetchSpy.mock.calls[0] as [string, RequestInit];
		expect(url).toBe(`${BUILT_IN_BACKEND_URL}/api/orders/wo-1/foxpost/parcel`);
		expect(init.headers).toEqual({ 'Content-Type': 'application/json' });
	});

	it('refuses in its dialog what is no phone number, sending nothing until a number is given', async () => {
		fetchSpy.mockResolvedValue(new Response('{}', { status: 201 }));
		const t = setUp({ foxpost_create_parcel: () => Promise.reject(PHONE_REFUSAL), foxpost_download_label: () => LABEL });
		await t.label(order({ customer_phone: 'nincs' }), 'abc', '  ', '06 30 123 4567');
		expect(t.asked.map((q) => [q.phone, q.problem])).toEqual([
			['nincs', ''],
			['abc', PHONE_INVALID],
			['  ', PHONE_MISSING]
		]);
		expect(fetchSpy).toHaveBeenCalledTimes(1);
		expect(JSON.parse(String((fetchSpy.mock.calls[0] as [string, RequestInit])[1].body))).toEqual({ recipient_phone: '06 30 123 4567' });
		expect(t.calls('save_and_open_pdf')).toHaveLength(1);
	});

	const SHOWN_REFUSAL = 'Foxpost címke hiba: Foxpost csomag létrehozása sikertelen: A címzett telefonszáma hiányzik (recipient phone required)';
	/** The backend answers the number given in the dialog with `body`; the alert gives `words`. */
	const refused = (name: string, body: string, status: number, words: string) => ({
		name,
		answers: ['+36 30 123 4567'],
		reply: new Response(body, { status }),
		alert: `Foxpost címke hiba: Foxpost hiba: ${words}`
	});
	it.each([
		{ name: 'a cancelled dialog', answers: [null], reply: null, alert: SHOWN_REFUSAL },
		{ name: 'a refused number, then cancelled', answers: ['abc', null], reply: null, alert: SHOWN_REFUSAL },
		refused('a JSON refusal', '{"message":"Érvénytelen telefonszám"}', 400, 'Érvénytelen telefonszám'),
		refused('a refusal with a description', '{"error":"bad","description":"Hibás körzetszám"}', 422, 'Hibás körzetszám'),
		refused(
			'a refusal whose error is an object',
			'{"error":{"code":7,"message":"A Foxpost nem érhető el"}}',
			503,
			'A Foxpost nem érhető el'
		),
		refused('a plain-text refusal', 'Bad Gateway', 502, 'Bad Gateway')
	])('ends with an alert after $name, without a label or a reload', async ({ answers, reply, alert }) => {
		if (reply) fetchSpy.mockResolvedValue(reply);
		const t = setUp({ foxpost_create_parcel: () => Promise.reject(PHONE_REFUSAL) });
		await t.label(order(), ...answers);
		expect(t.alerts).toEqual([alert]);
		if (!reply) expect(fetchSpy).not.toHaveBeenCalled();
		expect(t.calls('foxpost_download_label')).toEqual([]);
		expect(t.calls('fetch_web_orders')).toEqual([]);
		expect(t.page.busyOrder).toBe('');
	});

	it('shows other refusals without asking for a phone number', async () => {
		const t = setUp({ foxpost_create_parcel: () => Promise.reject('Foxpost csomag létrehozása sikertelen: weight missing') });
		await t.label(order());
		expect(t.asked).toEqual([]);
		expect(t.alerts).toEqual(['Foxpost címke hiba: Foxpost csomag létrehozása sikertelen: weight missing']);
	});

	it('shows a JSON body of a failed label download by its message', async () => {
		const t = setUp({
			foxpost_create_parcel: () => ({ barcode: 'CLFOX0004' }),
			foxpost_download_label: () => Promise.reject('Foxpost címke letöltése sikertelen: {"message":"A címke még készül"}')
		});
		await t.label(order());
		expect(t.alerts).toEqual(['Foxpost címke hiba: Foxpost címke letöltése sikertelen: A címke még készül']);
	});

	it('never creates a second parcel after a label that failed', async () => {
		const labels: unknown[] = [Promise.reject('Foxpost címke letöltése sikertelen: Bad Gateway'), LABEL];
		const t = setUp({
			foxpost_create_parcel: () => ({ parcel_id: 'p1' }),
			foxpost_download_label: () => labels.shift()
		});
		const o = order();
		await t.page.openFoxpostLabel(o);
		expect(t.alerts).toEqual(['Foxpost címke hiba: Foxpost címke letöltése sikertelen: Bad Gateway']);
		await t.page.openFoxpostLabel(o);
		expect(t.calls('foxpost_create_parcel')).toHaveLength(1);
		expect(t.calls('save_and_open_pdf')).toHaveLength(1);
	});

	it('creates one parcel for presses made before the first answer, the busy mark moved on or not', async () => {
		let created!: (v: unknown) => void;
		const t = setUp({
			foxpost_create_parcel: () => new Promise((r) => (created = r)),
			foxpost_download_label: () => LABEL,
			update_web_order_status: (a) => order({ pid: 'wo-2', status: a.status as string })
		});
		const o = order();
		const first = t.page.openFoxpostLabel(o);
		const second = t.page.openFoxpostLabel(o);
		expect(t.page.labelRunning('wo-1')).toBe(true);
		// Another order's action takes the busy mark; this order's flow still runs.
		await t.page.changeWebOrderStatus('wo-2', 'processing');
		expect(t.page.busyOrder).toBe('');
		const third = t.page.openFoxpostLabel(o);
		created({ barcode: 'CLFOX0002' });
		await Promise.all([first, second, third]);
		expect(t.calls('foxpost_create_parcel')).toHaveLength(1);
		expect(t.calls('save_and_open_pdf')).toHaveLength(1);
		expect(t.page.labelRunning('wo-1')).toBe(false);
		// Once answered, a new press acts again (the label only: the parcel exists).
		await t.page.openFoxpostLabel(o);
		expect(t.calls('foxpost_create_parcel')).toHaveLength(1);
		expect(t.calls('save_and_open_pdf')).toHaveLength(2);
	});

	it('says where a label it could not open was saved, and reads the list again', async () => {
		const saved = 'A fájl elmentve: /home/k/Downloads/foxpost-WEB-1001.pdf, de nem sikerült megnyitni: kilépési kód 3';
		const t = setUp({
			foxpost_create_parcel: () => ({ barcode: 'CLFOX0003' }),
			foxpost_download_label: () => LABEL,
			save_and_open_pdf: () => Promise.reject(codedRefusal(saved, 'saved_not_opened'))
		});
		await t.page.openFoxpostLabel(order());
		expect(t.alerts).toEqual([saved]);
		expect(t.page.message).toBe('');
		expect(t.calls('fetch_web_orders')).toHaveLength(1);
	});

	it('takes a barcode the creation answers into the row', async () => {
		const t = setUp({
			foxpost_create_parcel: () => ({ barcode: 'CLFOX0001' }),
			foxpost_download_label: () => Promise.reject('Foxpost címke letöltése sikertelen: later'),
			fetch_web_orders: () => [order()]
		});
		await t.page.loadWebOrders();
		await t.page.openFoxpostLabel(t.page.orders[0]);
		expect(t.page.orders[0].foxpost_barcode).toBe('CLFOX0001');
		expect(rowAction(t.page.orders[0])).toEqual({ kind: 'foxpost', ready: true });
	});

	it.each([
		['the command', () => Promise.reject(codedRefusal('Foxpost csomag létrehozása sikertelen: {"error":"Parcel already exists"}', 'parcel_exists')), null],
		['the command by its code alone', () => Promise.reject(codedRefusal('Foxpost csomag létrehozása sikertelen: {"error":"Conflict"}', 'parcel_exists')), null],
		['the request with the phone number', () => Promise.reject(PHONE_REFUSAL), new Response('{"error":"A csomag már létezik"}', { status: 409 })],
		['a bare conflict to the request with the phone number', () => Promise.reject(PHONE_REFUSAL), new Response('', { status: 409 })]
	])('fetches only the label when %s says the parcel exists', async (_, create, reply) => {
		if (reply) fetchSpy.mockResolvedValue(reply);
		const t = setUp({ foxpost_create_parcel: create, foxpost_download_label: () => LABEL });
		await t.label(order(), '+36 30 123 4567');
		expect(t.alerts).toEqual([]);
		expect(t.calls('save_and_open_pdf')).toHaveLength(1);
		await t.page.openFoxpostLabel(order());
		expect(t.calls('foxpost_create_parcel')).toHaveLength(1);
	});
});
