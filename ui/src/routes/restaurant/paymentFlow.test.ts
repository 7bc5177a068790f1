// The pay flow against stand-ins for the backend and the core: what is charged, paid and
// recorded, and what a retry after a refused backend payment does.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { TableView } from '$lib/hospitalityService';

const svc = vi.hoisted(() => ({
	payOrder: vi.fn(),
	payOrderItems: vi.fn(),
	payOrderPartial: vi.fn(),
	charge: vi.fn(),
	record: vi.fn(),
	shift: vi.fn(),
	alert: vi.fn()
}));
vi.mock('$lib/hospitalityService', async (orig) => ({
	...(await orig<object>()),
	payOrder: svc.payOrder,
	payOrderItems: svc.payOrderItems,
	payOrderPartial: svc.payOrderPartial
}));
vi.mock('$lib/internalAccountService', () => ({ chargeInternalAccount: svc.charge, verifyInternalAccount: vi.fn() }));
vi.mock('$lib/posApi', () => ({ recordHospitalityPayment: svc.record, getActiveShift: svc.shift }));
vi.mock('$lib/dialogRequest', () => ({ showAlert: svc.alert, showConfirm: vi.fn() }));

import { CLOSED_REGISTER_ALERT } from '$lib/stores/shift';
import { PaymentDialog, type SplitMemory, type StandingCharge } from './payment.svelte';

function tableWith(order: object, items: object[]): TableView {
	const t = { id: 7, zone_id: 1, table_number: 3, name: 'Ablak', status: 'occupied' };
	return { ...t, table: t, active_order: { id: 55, guest_count: 4, ...order }, active_items: items } as TableView;
}

/** Each of `guests` pays in turn through the dialog `next` gives; answers, guest by guest, how
 *  many were still to pay and the share asked of them. */
async function payInTurn(guests: number, next: (guest: number) => PaymentDialog): Promise<[number, number][]> {
	const seen: [number, number][] = [];
	for (let guest = 0; guest < guests; guest++) {
		const pay = next(guest);
		seen.push([pay.persons, pay.splitAmount]);
		await pay.pay();
	}
	return seen;
}

function host(selected: TableView) {
	const h = {
		selected,
		standingCharges: new Map<string, StandingCharge>(),
		splits: new Map<string, SplitMemory>(),
		settled: vi.fn(async () => {}),
		load: vi.fn(async () => {}),
		/** The backend's table as it stands: unchanged unless a test changes it. */
		reread: vi.fn(async (): Promise<TableView | null> => h.selected)
	};
	return h;
}

const recorded = () => svc.record.mock.calls.map(([payload]) => payload);

beforeEach(() => {
	for (const f of Object.values(svc)) f.mockReset();
	svc.payOrder.mockResolvedValue({ success: true });
	svc.charge.mockResolvedValue({ ok: true });
	svc.record.mockResolvedValue({ success: true });
	svc.shift.mockResolvedValue({ id: 1, status: 'open' });
});

const sent = () =>
	[svc.payOrder, svc.payOrderItems, svc.payOrderPartial, svc.charge, svc.record].reduce((n, f) => n + f.mock.calls.length, 0);

describe('opening', () => {
	it('splits between the guests from the start', () => {
		const pay = new PaymentDialog(host(tableWith({ subtotal: 12_345, total_amount: 12_345 }, [])));
		expect([pay.persons, pay.splitAmount, pay.mode, pay.method, pay.servicePct]).toEqual([4, 3087, 'full', 'card', 10]);
	});
});

describe('internal account retry', () => {
	const lines = [{ id: 1, product_name: 'Gulyás', quantity: 2, unit_price: 2490, total_price: 4980, status: 'ordered' }];

	it('charges once, then only retries the backend payment', async () => {
		const h = host(tableWith({ subtotal: 4980, total_amount: 4980 }, lines));
		const pay = new PaymentDialog(h);
		pay.method = 'internal_account';
		pay.accountId = ' HA-0042 ';
		pay.pin = '4321';
		svc.payOrder.mockRejectedValueOnce(new Error('Asztalszámla fizetése sikertelen'));
		await pay.pay();
		expect(svc.charge).toHaveBeenCalledTimes(1);
		expect(svc.charge).toHaveBeenCalledWith('HA-0042', 5478, '4321', {
			order_id: 55,
			channel: 'hospitality',
			note: 'Éttermi fogyasztás - Asztal #3'
		});
		expect(svc.alert.mock.calls[0][0]).toMatch(/^Fizetési hiba: Asztalszámla fizetése sikertelen\nA belső számla terhelése/);
		expect(pay.standing).toEqual({ identifier: 'HA-0042', amount: 5478 });
		expect(svc.record).not.toHaveBeenCalled();

		await pay.pay();
		expect(svc.charge).toHaveBeenCalledTimes(1);
		expect(svc.payOrder).toHaveBeenCalledTimes(2);
		expect(recorded()).toHaveLength(1);
		expect(recorded()[0]).toMatchObject({ total: 5478, payment_method: 'internal_account' });
		expect(pay.standing).toBeNull();
		expect(h.settled).toHaveBeenCalled();
	});

	it('keeps the standing charge for a dialog opened again, and refuses another amount', async () => {
		const h = host(tableWith({ subtotal: 4980, total_amount: 4980 }, lines));
		const first = new PaymentDialog(h);
		first.method = 'internal_account';
		first.accountId = 'HA-0042';
		svc.payOrder.mockRejectedValueOnce(new Error('Hálózati hiba'));
		await first.pay();

		const again = new PaymentDialog(h);
		again.method = 'internal_account';
		again.accountId = 'HA-0042';
		again.servicePct = 0;
		await again.pay();
		expect(svc.charge).toHaveBeenCalledTimes(1);
		expect(svc.payOrder).toHaveBeenCalledTimes(1);
		expect(svc.alert.mock.calls.at(-1)![0]).toMatch(/^A belső számla már terhelve van/);
		again.servicePct = 10;
		await again.pay();
		expect(svc.charge).toHaveBeenCalledTimes(1);
		expect(svc.payOrder).toHaveBeenCalledTimes(2);
	});
});

describe('whole bill after earlier payments', () => {
	it('records only what this payment pays', async () => {
		const lines = [
			{ id: 1, product_name: 'Gulyás', quantity: 1, unit_price: 2490, total_price: 2490, status: 'paid' },
			{ id: 2, product_name: 'Sör', quantity: 2, unit_price: 1390, total_price: 2780, status: 'ordered' },
			{ id: 3, product_name: 'Kávé', quantity: 1, unit_price: 790, total_price: 790, status: 'cancelled' }
		];
		const pay = new PaymentDialog(host(tableWith({ subtotal: 5270, total_amount: 2780 }, lines)));
		pay.aam = false;
		pay.servicePct = 10;
		pay.tipPct = 5;
		expect(pay.f.due).toBe(2780 + 278 + 139);
		await pay.pay();
		expect(svc.payOrder).toHaveBeenCalledWith(55, { payment_method: 'card', service_charge: 278, notes: 'Borravaló: 139 Ft (5%)' });
		const [payload] = recorded();
		expect(payload).toMatchObject({
			order_number: 'ASZTAL-3-#55',
			table_number: 3,
			table_name: 'Ablak',
			total: 3197,
			tax_amount: 152,
			subtotal: 3045,
			tax_rate: 0.05,
			order_type: 'dine_in',
			notes: 'Borravaló: 139 Ft | Szervizdíj: 278 Ft'
		});
		expect(payload.items.map((l: { product_name: string }) => l.product_name)).toEqual(['Sör']);
	});
});

describe('split and items', () => {
	const lines = [
		{ id: 1, product_name: 'A', quantity: 1, unit_price: 6000, total_price: 6000, status: 'ordered' },
		{ id: 2, product_name: 'B', quantity: 1, unit_price: 6345, total_price: 6345, status: 'ordered' }
	];

	/** Pays line 2 (6,345 of the 12,345 Ft) through the items mode; 6,000 stays open. */
	async function payLineTwo(): Promise<PaymentDialog> {
		const pay = new PaymentDialog(host(tableWith({ subtotal: 12_345, total_amount: 12_345 }, lines)));
		pay.chooseMode('items');
		pay.toggle(2);
		svc.payOrderItems.mockResolvedValue({ order_closed: false, paid_amount: 6345, remaining_amount: 6000 });
		await pay.pay();
		return pay;
	}

	it('pays a share, records one line, and offers the next share of what is left', async () => {
		const h = host(tableWith({ subtotal: 12_345, total_amount: 12_345 }, lines));
		const pay = new PaymentDialog(h);
		pay.chooseMode('split');
		pay.method = 'szep';
		pay.szepIssuer = 'KH';
		pay.szepAuth = '748192';
		svc.payOrderPartial.mockResolvedValue({ order_closed: false, paid_amount: 3087, remaining_amount: 9258 });
		await pay.pay();
		expect(svc.payOrderPartial).toHaveBeenCalledWith(55, 3087, 'szep');
		const [payload] = recorded();
		expect(payload).toMatchObject({ payment_method: 'szep_card', total: 3087, notes: 'SZÉP Kártya (KH, Eng: 748192) | Szervizdíj: 0 Ft' });
		expect(payload.items).toEqual([
			{ product_id: null, product_name: 'Éttermi fogyasztás (Asztal #3)', quantity: 1, unit_price: 3087, total_price: 3087 }
		]);
		// The guest who paid is out of the split: what is left is shared by the three still to pay.
		expect([pay.persons, pay.splitAmount]).toEqual([3, 3086]);
		expect(h.load).toHaveBeenCalled();
		expect(h.settled).not.toHaveBeenCalled();
	});

	it('splits what is left, not the total before the payment, until the table reload shows it', async () => {
		const h = host(tableWith({ subtotal: 12_345, total_amount: 12_345 }, lines));
		const pay = new PaymentDialog(h);
		pay.chooseMode('split');
		svc.payOrderPartial.mockResolvedValue({ order_closed: false, paid_amount: 3087, remaining_amount: 9258 });
		await pay.pay();
		pay.fewer();
		expect(pay.splitAmount).toBe(4629); // 9258 between 2, not 12345 between 2
		h.selected = tableWith({ subtotal: 12_345, total_amount: 9258 }, lines);
		pay.more();
		expect(pay.splitAmount).toBe(3086);
		// Someone added to the order since: the reloaded total stands.
		h.selected = tableWith({ subtotal: 14_345, total_amount: 11_258 }, lines);
		pay.fewer();
		expect(pay.splitAmount).toBe(5629);
	});

	it('settles the table: each guest pays the rest over those still to pay, the last one all of it', async () => {
		const table = [{ id: 1, product_name: 'Vacsora', quantity: 1, unit_price: 5823, total_price: 5823, status: 'ordered' }];
		const h = host(tableWith({ subtotal: 5823, total_amount: 5823, guest_count: 3 }, table));
		let open = 5823;
		svc.payOrderPartial.mockImplementation(async (_id: number, amount: number) => {
			open -= amount;
			return { order_closed: open <= 0, paid_amount: amount, remaining_amount: open };
		});
		const pay = new PaymentDialog(h);
		pay.chooseMode('split');
		const methods = ['card', 'cash', 'card'] as const;
		const seen = await payInTurn(methods.length, (guest) => {
			pay.method = methods[guest];
			return pay;
		});
		expect(seen).toEqual([
			[3, 1941],
			[2, 1941],
			[1, 1941]
		]);
		expect([open, h.settled.mock.calls.length]).toEqual([0, 1]);
		// The guest paying cash handed over 1,940: the message names what was taken.
		expect(svc.alert.mock.calls.map(([text]) => String(text).replace(/\s/g, ' '))).toEqual([
			'1941 Ft kifizetve. Hátralévő összeg: 3882 Ft',
			'1940 Ft kifizetve. Hátralévő összeg: 1941 Ft',
			'Asztal #3 teljes hátraléka kiegyenlítve! Az asztal lezárva.'
		]);
		expect(recorded().map((p) => [p.payment_method, p.total])).toEqual([
			['card', 1941],
			['cash', 1940],
			['card', 1941]
		]);
	});

	it('lets the persons go down to one, whose share is the whole rest', () => {
		const pay = new PaymentDialog(host(tableWith({ subtotal: 5823, total_amount: 5823, guest_count: 2 }, lines)));
		pay.chooseMode('split');
		pay.fewer();
		expect([pay.persons, pay.splitAmount]).toEqual([1, 5823]);
		pay.fewer();
		expect([pay.persons, pay.splitAmount]).toEqual([1, 5823]);
	});

	it('splits what is left after paying chosen lines, too', async () => {
		const pay = await payLineTwo();
		pay.chooseMode('split');
		expect(pay.splitAmount).toBe(1500);
	});

	it('refuses an item payment without lines before any call', async () => {
		const pay = new PaymentDialog(host(tableWith({ subtotal: 12_345, total_amount: 12_345 }, lines)));
		pay.chooseMode('items');
		await pay.pay();
		expect(svc.alert).toHaveBeenCalledWith('Válassz ki legalább egy tételt a fizetéshez!');
		expect(svc.payOrderItems).not.toHaveBeenCalled();
	});

	it('goes on when the local record fails', async () => {
		svc.record.mockRejectedValue('disk I/O error');
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const pay = await payLineTwo();
		expect(error).toHaveBeenCalledWith('Hiba a vendéglátás tranzakció helyi rögzítésekor:', 'disk I/O error');
		expect(svc.alert.mock.calls.at(-1)![0]).toMatch(/sikeresen kifizetve! Hátralévő összeg:/);
		expect(pay.chosen).toEqual([]);
	});
});

describe('a split that remembers who has paid', () => {
	const dinner = [{ id: 1, product_name: 'Vacsora', quantity: 1, unit_price: 8370, total_price: 8370, status: 'ordered' }];

	/** A table of 8,370 Ft for three guests at a backend that keeps its payments; `listed`:
	 *  whether the order it answers lists them. */
	function evening(listed: boolean) {
		const payments: { kind: string; amount: number }[] = [];
		const open = () => 8370 - payments.reduce((s, p) => s + p.amount, 0);
		const order = () => ({ subtotal: 8370, total_amount: open(), guest_count: 3, ...(listed ? { payments: [...payments] } : {}) });
		const h = host(tableWith(order(), dinner));
		h.load.mockImplementation(async () => {
			h.selected = tableWith(order(), dinner);
		});
		svc.payOrderPartial.mockImplementation(async (_id: number, amount: number) => {
			payments.push({ kind: 'partial', amount });
			return { order_closed: open() <= 0, paid_amount: amount, remaining_amount: open() };
		});
		return { h, open, order };
	}

	/** Opens the dialog on the split, as the waiter does for each guest. */
	const splitFor = (h: ReturnType<typeof host>) => {
		const pay = new PaymentDialog(h);
		pay.chooseMode('split');
		return pay;
	};

	it.each([
		['the backend lists the payments', true],
		['the backend lists none', false]
	])('shares the rest between those still to pay when the dialog is opened again (%s)', async (_name, listed) => {
		const { h, open } = evening(listed);
		const seen = await payInTurn(3, () => splitFor(h));
		expect(seen).toEqual([
			[3, 2790],
			[2, 2790],
			[1, 2790]
		]);
		expect([open(), h.settled.mock.calls.length]).toEqual([0, 1]);
	});

	it.each([
		['the backend lists the payments', true],
		['the backend lists none', false]
	])('opens again on the split after a share is paid, with no service on the rest (%s)', async (_name, listed) => {
		const { h } = evening(listed);
		await splitFor(h).pay();
		const pay = new PaymentDialog(h);
		expect([pay.mode, pay.persons, pay.f.service, pay.f.due]).toEqual(['split', 2, 0, 2790]);
	});

	it('shares the rest after a reload, from what the backend lists as paid', async () => {
		const { h, order } = evening(true);
		await splitFor(h).pay();
		// The page loaded anew: nothing of the dialogs is left but the backend's order.
		const reloaded = host(tableWith(order(), dinner));
		const pay = splitFor(reloaded);
		expect([pay.persons, pay.splitAmount]).toEqual([2, 2790]);
	});

	it('keeps the guests the waiter set for the order', async () => {
		const { h } = evening(true);
		const first = splitFor(h);
		// One of the three is invited: the two others share the bill.
		first.fewer();
		expect([first.persons, first.splitAmount]).toEqual([2, 4185]);
		await first.pay();
		const last = splitFor(h);
		expect([last.persons, last.splitAmount]).toEqual([1, 4185]);
	});
});

describe('once per press', () => {
	const lines = [{ id: 1, product_name: 'A', quantity: 1, unit_price: 6074, total_price: 6074, status: 'ordered' }];

	it('pays and records once for a second press before the answer', async () => {
		let answer!: (v: unknown) => void;
		svc.payOrderPartial.mockReturnValue(new Promise((r) => (answer = r)));
		const pay = new PaymentDialog(host(tableWith({ subtotal: 6074, total_amount: 6074 }, lines)));
		pay.chooseMode('split');
		const first = pay.pay();
		const second = pay.pay();
		await vi.waitFor(() => expect(svc.payOrderPartial).toHaveBeenCalled());
		answer({ order_closed: false, paid_amount: 3037, remaining_amount: 3037 });
		await Promise.all([first, second]);
		expect(svc.shift).toHaveBeenCalledTimes(1);
		expect(svc.payOrderPartial).toHaveBeenCalledTimes(1);
		expect(recorded()).toHaveLength(1);
		expect(pay.processing).toBe(false);
	});
});

describe('refused before anything is sent', () => {
	const lines = [{ id: 1, product_name: 'A', quantity: 1, unit_price: 6074, total_price: 6074, status: 'ordered' }];

	it.each([
		[
			'an amount above the open total',
			(p: PaymentDialog) => (p.chooseMode('split'), (p.splitAmount = 6075)),
			'A fizetendő összeg (6075 Ft) nem lehet több az asztal nyitott hátralékánál (6074 Ft)!'
		],
		['no amount', (p: PaymentDialog) => (p.chooseMode('split'), (p.splitAmount = 0)), 'Kérlek adj meg érvényes összeget a fizetéshez!'],
		[
			'chosen lines on an account',
			(p: PaymentDialog) => (p.chooseMode('items'), (p.method = 'internal_account'), (p.accountId = 'HA-1')),
			'A fizetendő összegnek 0-nál nagyobbnak kell lennie!'
		],
		['no chosen lines', (p: PaymentDialog) => p.chooseMode('items'), 'Válassz ki legalább egy tételt a fizetéshez!'],
		['the register closed', () => svc.shift.mockResolvedValue(null), CLOSED_REGISTER_ALERT],
		['the register closed, by its state', () => svc.shift.mockResolvedValue({ id: 1, status: 'closed' }), CLOSED_REGISTER_ALERT]
	])('%s', async (_name, setup, alert) => {
		const pay = new PaymentDialog(host(tableWith({ subtotal: 6074, total_amount: 6074 }, lines)));
		pay.method = 'internal_account';
		pay.accountId = 'HA-1';
		pay.method = 'card';
		setup(pay);
		await pay.pay();
		expect(svc.alert.mock.calls.map(([text]) => String(text).replace(/\s/g, ' '))).toEqual([alert.replace(/\s/g, ' ')]);
		expect(sent()).toBe(0);
	});

	it('sends nothing when the register cannot be asked', async () => {
		svc.shift.mockRejectedValue('database is locked');
		const pay = new PaymentDialog(host(tableWith({ subtotal: 6074, total_amount: 6074 }, lines)));
		await pay.pay();
		expect(svc.alert).toHaveBeenCalledWith('Fizetési hiba: database is locked');
		expect(sent()).toBe(0);
	});
});

describe('cash', () => {
	const lines = [{ id: 1, product_name: 'A', quantity: 1, unit_price: 6074, total_price: 6074, status: 'ordered' }];

	it.each([
		['split', 6075, 6074, 5785, 289],
		['full', 6075, 6074, 5785, 289]
	] as const)('in %s mode the backend settles the amount, the sale holds the cash taken', async (mode, taken, due, net, vat) => {
		svc.payOrderPartial.mockResolvedValue({ order_closed: true, paid_amount: due, remaining_amount: 0 });
		const pay = new PaymentDialog(host(tableWith({ subtotal: 6074, total_amount: 6074 }, lines)));
		pay.aam = false;
		pay.servicePct = 0;
		pay.method = 'cash';
		pay.chooseMode(mode);
		pay.persons = 1;
		pay.splitAmount = due;
		expect([pay.f.taken, pay.f.rounding]).toEqual([taken, 1]);
		await pay.pay();
		if (mode === 'split') expect(svc.payOrderPartial).toHaveBeenCalledWith(55, due, 'cash');
		else expect(svc.payOrder).toHaveBeenCalledWith(55, { payment_method: 'cash', service_charge: 0, notes: undefined });
		const [payload] = recorded();
		expect(payload).toMatchObject({ payment_method: 'cash', total: taken, subtotal: net, tax_amount: vat });
		expect(payload.items.reduce((s: number, l: { total_price: number }) => s + l.total_price, 0)).toBe(due);
	});
});

describe('an order another waiter changed meanwhile', () => {
	const before = [
		{ id: 1, product_name: 'Gulyásleves', quantity: 2, unit_price: 2490, total_price: 4980, status: 'ordered' },
		{ id: 2, product_name: 'Rántott csirke', quantity: 1, unit_price: 3990, total_price: 3990, status: 'ordered' }
	];
	const dessert = { id: 3, product_name: 'Somlói galuska', quantity: 1, unit_price: 1890, total_price: 1890, status: 'ordered' };
	const shown = () => tableWith({ subtotal: 8970, total_amount: 8970 }, before);
	const plain = (s: unknown) => String(s).replace(/\s/g, ' ');
	const changedText = (due: string) =>
		`Az asztal rendelése közben megváltozott. Új végösszeg: 10 860 Ft${due}. Nézd át az összeget, és erősítsd meg újra a fizetést!`;

	it.each([
		[
			'the whole bill with service and tip',
			(p: PaymentDialog) => (p.tipPct = 5),
			[10_316, 12_489],
			' (most fizetendő: 12 489 Ft)',
			() => expect(svc.payOrder).toHaveBeenCalledWith(55, { payment_method: 'card', service_charge: 1086, notes: 'Borravaló: 543 Ft (5%)' })
		],
		[
			'chosen lines',
			(p: PaymentDialog) => {
				p.chooseMode('items');
				p.toggle(1);
			},
			[4980, 4980],
			' (most fizetendő: 4980 Ft)',
			() => expect(svc.payOrderItems).toHaveBeenCalledWith(55, [1], 'card')
		],
		[
			'an even share',
			(p: PaymentDialog) => p.chooseMode('split'),
			[2243, 2715],
			' (most fizetendő: 2715 Ft)',
			() => expect(svc.payOrderPartial).toHaveBeenCalledWith(55, 2715, 'card')
		]
	])('%s: sends nothing, shows the new figures, and the next press pays them', async (_name, choose, [was, now], due, paid) => {
		svc.payOrderItems.mockResolvedValue({ order_closed: false, paid_amount: 4980, remaining_amount: 5880 });
		svc.payOrderPartial.mockResolvedValue({ order_closed: false, paid_amount: 2715, remaining_amount: 8145 });
		const h = host(shown());
		const pay = new PaymentDialog(h);
		choose(pay);
		expect(pay.f.due).toBe(was);
		// Another waiter puts a dessert on the table while the dialog is open.
		h.reread.mockImplementationOnce(async () => (h.selected = tableWith({ subtotal: 10_860, total_amount: 10_860 }, [...before, dessert])));
		await pay.pay();
		expect(sent()).toBe(0);
		expect(svc.alert.mock.calls.map(([text]) => plain(text))).toEqual([changedText(due)]);
		expect(pay.f.due).toBe(now);

		await pay.pay();
		paid();
		expect(recorded().map((p) => p.total)).toEqual([now]);
	});

	it('charges no internal account for a figure nobody saw', async () => {
		const h = host(shown());
		const pay = new PaymentDialog(h);
		pay.method = 'internal_account';
		pay.accountId = 'HA-0042';
		pay.servicePct = 0;
		h.reread.mockImplementationOnce(async () => (h.selected = tableWith({ subtotal: 10_860, total_amount: 10_860 }, [...before, dessert])));
		await pay.pay();
		expect(svc.charge).not.toHaveBeenCalled();
		await pay.pay();
		expect(svc.charge).toHaveBeenCalledWith('HA-0042', 10_860, undefined, expect.anything());
	});

	it('sends nothing for an order settled meanwhile, and closes', async () => {
		const h = host(shown());
		const pay = new PaymentDialog(h);
		h.reread.mockImplementationOnce(async () => (h.selected = { ...shown(), active_order: null, active_items: [] }));
		await pay.pay();
		expect(sent()).toBe(0);
		expect(svc.alert.mock.calls).toEqual([['Az asztal rendelése közben megváltozott: az asztalon nincs már nyitott rendelés.']]);
		expect(h.settled).toHaveBeenCalled();
	});

	it('pays at once when the order read again is the one shown', async () => {
		const h = host(shown());
		const pay = new PaymentDialog(h);
		h.reread.mockImplementationOnce(async () => (h.selected = shown()));
		await pay.pay();
		expect(svc.payOrder).toHaveBeenCalledTimes(1);
	});
});
