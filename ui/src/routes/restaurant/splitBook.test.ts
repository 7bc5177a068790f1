// The even split as the till keeps it: a page loaded anew, or a till started again, finds each
// open order's shares and the shares paid; a closed order's split is dropped.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { TableView } from '$lib/hospitalityService';

const core = vi.hoisted(() => ({
	settings: new Map<string, string>(),
	saveFails: null as string | null,
	shift: vi.fn(),
	record: vi.fn(),
	payOrderPartial: vi.fn(),
	payOrder: vi.fn(),
	alert: vi.fn()
}));
vi.mock('$lib/posApi', () => ({
	getSetting: vi.fn(async (key: string) => core.settings.get(key) ?? null),
	saveSetting: vi.fn(async (key: string, value: string) => {
		if (core.saveFails) throw core.saveFails;
		core.settings.set(key, value);
	}),
	getActiveShift: core.shift,
	recordHospitalityPayment: core.record
}));
vi.mock('$lib/hospitalityService', async (orig) => ({
	...(await orig<object>()),
	payOrder: core.payOrder,
	payOrderPartial: core.payOrderPartial
}));
vi.mock('$lib/dialogRequest', () => ({ showAlert: core.alert, showConfirm: vi.fn() }));

import { PaymentDialog, type StandingCharge } from './payment.svelte';
import { readSplits, SPLITS_SETTING, SplitBook } from './splitBook';

const dinner = [{ id: 1, product_name: 'Családi tál', quantity: 1, unit_price: 8370, total_price: 8370, status: 'ordered' }];

/** Table 2's order 55 of 8,370 Ft, opened for 4 guests, at a backend that answers the
 *  payments taken so far (`listed`: whether the order lists them). */
function evening(listed: boolean) {
	const payments: { kind: string; amount: number }[] = [];
	const open = () => 8370 - payments.reduce((s, p) => s + p.amount, 0);
	const table = (): TableView => {
		const t = { id: 12, zone_id: 1, table_number: 2, status: 'occupied' };
		const order = { id: 55, subtotal: 8370, total_amount: open(), guest_count: 4, ...(listed ? { payments: [...payments] } : {}) };
		return { ...t, table: t, active_order: open() > 0 ? order : null, active_items: dinner } as TableView;
	};
	core.payOrderPartial.mockImplementation(async (_id: number, amount: number) => {
		payments.push({ kind: 'partial', amount });
		return { order_closed: open() <= 0, paid_amount: amount, remaining_amount: open() };
	});
	return { open, table, payments };
}

/** The restaurant page as the dialog sees it, with the till's splits: a new one is a reload. */
function pageOf(table: () => TableView) {
	const failed = vi.fn();
	const splits = new SplitBook(failed);
	const open = () => new Set(table().active_order ? [String(table().active_order!.id)] : []);
	const page = {
		selected: table(),
		standingCharges: new Map<string, StandingCharge>(),
		splits,
		failed,
		settled: vi.fn(async () => {}),
		load: vi.fn(async () => {
			await splits.refresh(open());
			page.selected = table();
		}),
		reread: vi.fn(async () => {
			page.selected = table();
			return page.selected;
		})
	};
	return page;
}

const splitDialog = (page: ReturnType<typeof pageOf>) => {
	const pay = new PaymentDialog(page);
	pay.chooseMode('split');
	return pay;
};

beforeEach(() => {
	core.settings.clear();
	core.saveFails = null;
	for (const f of [core.shift, core.record, core.payOrderPartial, core.payOrder, core.alert]) f.mockReset();
	core.shift.mockResolvedValue({ id: 1, status: 'open' });
	core.record.mockResolvedValue({ success: true });
	core.payOrder.mockResolvedValue({ success: true });
});

describe('a split for 3 of a table opened for 4, the page loaded anew after the second guest', () => {
	it.each([
		['the backend lists the payments', true],
		['the backend lists none', false]
	])('asks the last guest for the whole rest (%s)', async (_name, listed) => {
		const { open, table } = evening(listed);
		let page = pageOf(table);
		await page.load();
		const first = splitDialog(page);
		expect([first.persons, first.splitAmount]).toEqual([4, 2093]);
		first.fewer();
		expect([first.persons, first.splitAmount]).toEqual([3, 2790]);
		await first.pay();
		expect([first.persons, first.splitAmount]).toEqual([2, 2790]);
		await first.pay();
		await page.splits.settled();

		page = pageOf(table);
		await page.load();
		const last = splitDialog(page);
		expect([last.persons, last.splitAmount]).toEqual([1, 2790]);
		await last.pay();
		expect(open()).toBe(0);
		expect(core.record.mock.calls.map(([p]) => p.total)).toEqual([2790, 2790, 2790]);
		await page.splits.settled();
		// Closed: the till holds no split of it any more.
		expect(readSplits(core.settings.get(SPLITS_SETTING))).toEqual(new Map());
		expect(page.failed).not.toHaveBeenCalled();
	});
});

describe('the splits the till keeps', () => {
	it('drops those of orders no longer open and keeps the rest, a second window’s included', async () => {
		core.settings.set(SPLITS_SETTING, JSON.stringify({ 55: { guests: 3, paid: 1 }, 56: { guests: 2, paid: 0 } }));
		const one = new SplitBook(vi.fn());
		const other = new SplitBook(vi.fn());
		await one.refresh(new Set(['55', '56', '57']));
		await other.refresh(new Set(['55', '56', '57']));
		one.set('57', { guests: 5, paid: 0 });
		await one.settled();
		other.set('56', { guests: 4, paid: 1 });
		await other.settled();
		expect(readSplits(core.settings.get(SPLITS_SETTING))).toEqual(
			new Map([
				['55', { guests: 3, paid: 1 }],
				['56', { guests: 4, paid: 1 }],
				['57', { guests: 5, paid: 0 }]
			])
		);
		// Order 55 was paid at another till, 56 moved on: only 57 is still open.
		await one.refresh(new Set(['57']));
		expect([one.get('55'), one.get('57')]).toEqual([undefined, { guests: 5, paid: 0 }]);
		expect(JSON.parse(core.settings.get(SPLITS_SETTING)!)).toEqual({ 57: { guests: 5, paid: 0 } });
	});

	it('keeps a change made while a read was under way', async () => {
		core.settings.set(SPLITS_SETTING, JSON.stringify({ 55: { guests: 4, paid: 0 } }));
		const book = new SplitBook(vi.fn());
		const read = book.refresh(new Set(['55']));
		book.set('55', { guests: 3, paid: 0 });
		await read;
		expect(book.get('55')).toEqual({ guests: 3, paid: 0 });
		await book.settled();
		expect(readSplits(core.settings.get(SPLITS_SETTING)).get('55')).toEqual({ guests: 3, paid: 0 });
	});

	it.each([
		['nothing stored', undefined],
		['a damaged text', '{"55": {"guests": 3'],
		['a list', '[1, 2]'],
		['splits that are no splits', '{"55": {"guests": 0, "paid": 0}, "56": {"guests": 2.5, "paid": 0}, "57": {"guests": 2, "paid": -1}, "58": null}']
	])('reads %s as no split', (_name, text) => {
		expect(readSplits(text)).toEqual(new Map());
	});

	it('says so when the till does not keep a change', async () => {
		core.saveFails = 'attempt to write a readonly database';
		const failed = vi.fn();
		const book = new SplitBook(failed);
		book.set('55', { guests: 3, paid: 0 });
		await book.settled();
		expect(failed).toHaveBeenCalledWith('attempt to write a readonly database');
		// The page goes on with the split it was shown.
		expect(book.get('55')).toEqual({ guests: 3, paid: 0 });
	});

	it('drops the split of an order paid whole', async () => {
		const { table } = evening(true);
		const page = pageOf(table);
		await page.load();
		const pay = splitDialog(page);
		pay.fewer();
		pay.chooseMode('full');
		await pay.pay();
		await page.splits.settled();
		expect(core.payOrder).toHaveBeenCalledTimes(1);
		expect(readSplits(core.settings.get(SPLITS_SETTING))).toEqual(new Map());
	});
});
