import { describe, expect, it, vi } from 'vitest';
import {
	canSubmit,
	filterOrders,
	fullQuantities,
	lineReason,
	modeFor,
	recordAndRefund,
	runMessage,
	summary,
	toggled,
	withQuantity,
	paidUnitPrice,
	type Quantities,
	type ReturnableItem
} from './refundRules';
import type { Order } from '$lib/records';
import { recordedOrder } from '$lib/testing/records';

// Without the share, as a core that answers none: the page offers the line at its price.
const line = (id: number, returnable: number, price: number, bought = returnable): ReturnableItem => ({
	order_item_id: id,
	product_name: `Termék ${id}`,
	purchased_quantity: bought,
	already_returned: bought - returnable,
	returnable_quantity: returnable,
	unit_price: price
}) as ReturnableItem;

const order = (over: Partial<Order> = {}): Order =>
	recordedOrder({ created_at: '2024-05-10T10:00:00Z', total: 1000, ...over });

describe('quantities and modes', () => {
	const items = [line(1, 3, 1000), line(2, 1, 2500, 2)];

	it('starts full and turns partial when a line drops, full again at the maximum', () => {
		let q = fullQuantities(items);
		expect(modeFor(items, q)).toBe('full');
		q = withQuantity(q, items[0], 2);
		expect(modeFor(items, q)).toBe('partial');
		q = withQuantity(q, items[0], 3);
		expect(modeFor(items, q)).toBe('full');
	});

	it.each([
		{ wanted: -1, kept: 0 },
		{ wanted: 2, kept: 2 },
		{ wanted: 9, kept: 3 }
	])('keeps $wanted within 0…3 as $kept', ({ wanted, kept }) => {
		expect(withQuantity({}, items[0], wanted)[1]).toBe(kept);
	});

	it('ticks a line to its maximum and back to 0', () => {
		const on = toggled({ 1: 0 }, items[0]);
		expect(on[1]).toBe(3);
		expect(toggled(on, items[0])[1]).toBe(0);
	});

	it('sums pieces and, without a share from the core, unit price × quantity over the lines', () => {
		expect(summary(items, { 1: 2, 2: 1 })).toMatchObject({ count: 3, amount: 4500 });
		expect(summary(items, {})).toEqual({ count: 0, amount: 0, byLine: {} });
	});

	// The core's cases: 8,990 + 5,994 Ft bought with a 3 % tier discount (and points, and cash
	// rounding, at 13,235 Ft). The page shows what the core will pay back.
	const paid = (id: number, qty: number, price: number, share: number, back = 0, paidBack?: number): ReturnableItem => ({
		...line(id, qty - back, price, qty),
		paid_total: share,
		...(paidBack === undefined ? {} : { paid_back: paidBack })
	});
	it.each<{ name: string; lines: ReturnableItem[]; q: Quantities; method: string; byLine: Record<number, number> }>([
		{ name: 'the tier-discounted line by card', lines: [paid(1, 1, 8990, 8720), paid(2, 1, 5994, 5814)], q: { 2: 1 }, method: 'card', byLine: { 2: 5814 } },
		// A line whole in cash: its share to the 5 Ft below, never more than it paid.
		{ name: 'both lines in cash', lines: [paid(1, 1, 8990, 7941), paid(2, 1, 5994, 5294)], q: { 1: 1, 2: 1 }, method: 'cash', byLine: { 1: 7940, 2: 5290 } },
		{ name: 'the second line in cash after the first', lines: [paid(1, 1, 8990, 7941, 1), paid(2, 1, 5994, 5294)], q: { 2: 1 }, method: 'cash', byLine: { 2: 5290 } },
		{ name: 'a card sale paid back in cash', lines: [paid(1, 1, 8990, 8720, 1), paid(2, 1, 5994, 5814)], q: { 2: 1 }, method: 'cash', byLine: { 2: 5810 } },
		{ name: 'one of two pieces by card', lines: [paid(1, 1, 10490, 10175), paid(2, 2, 10991, 21323)], q: { 2: 1 }, method: 'card', byLine: { 2: 10662 } },
		{ name: 'the other piece by card', lines: [paid(1, 1, 10490, 10175), paid(2, 2, 10991, 21323, 1)], q: { 2: 1 }, method: 'card', byLine: { 2: 10661 } },
		// 40 Ft by card for 5 pieces, 4 back by card, cash, card, cash (8 + 5 + 8 + 5): the last
		// piece takes what is left of the 40.
		{ name: 'the last piece by card after mixed refunds', lines: [paid(1, 5, 8, 40, 4, 26)], q: { 1: 1 }, method: 'card', byLine: { 1: 14 } },
		{ name: 'the last piece in cash after mixed refunds', lines: [paid(1, 5, 8, 40, 4, 26)], q: { 1: 1 }, method: 'cash', byLine: { 1: 10 } },
		{ name: 'the last two pieces together', lines: [paid(1, 5, 8, 40, 3, 21)], q: { 1: 2 }, method: 'card', byLine: { 1: 19 } },
		{ name: 'a piece short of the last', lines: [paid(1, 5, 8, 40, 3, 21)], q: { 1: 1 }, method: 'card', byLine: { 1: 8 } }
	])('pays back the share of what was charged: $name', ({ lines, q, method, byLine }) => {
		const s = summary(lines, q, method);
		expect(s.byLine).toEqual(byLine);
		expect(s.amount).toBe(Object.values(byLine).reduce((a, b) => a + b, 0));
	});

	it('shows the unit price paid', () => {
		expect(paidUnitPrice(paid(2, 2, 10991, 21323))).toBeCloseTo(10661.5, 9);
		expect(paidUnitPrice(line(1, 3, 1000))).toBe(1000);
	});

	it('counts an order whose lines are all returned as nothing to submit', () => {
		const gone = [line(1, 0, 1000, 2)];
		const q = fullQuantities(gone);
		expect(summary(gone, q).count).toBe(0);
		expect(canSubmit(order(), gone, q, 'Méretcsere', false)).toBe(false);
	});

	it.each([
		{ reason: '', saving: false, q: { 1: 1 }, ok: false },
		{ reason: '   ', saving: false, q: { 1: 1 }, ok: false },
		{ reason: 'Méretcsere', saving: false, q: { 1: 0, 2: 0 }, ok: false },
		{ reason: 'Méretcsere', saving: true, q: { 1: 1 }, ok: false },
		{ reason: 'Méretcsere', saving: false, q: { 1: 1 }, ok: true }
	] as { reason: string; saving: boolean; q: Quantities; ok: boolean }[])('submit with reason "$reason", saving $saving: $ok', ({ reason, saving, q, ok }) => {
		expect(canSubmit(order(), items, q, reason, saving)).toBe(ok);
	});

	it.each([
		{ note: 'sérült csomagolás', text: 'Méretcsere — sérült csomagolás' },
		{ note: '  ', text: 'Méretcsere' },
		{ note: undefined, text: 'Méretcsere' }
	])('records the reason with note $note as "$text"', ({ note, text }) => {
		expect(lineReason(' Méretcsere ', note)).toBe(text);
	});
});

describe('order finder filters', () => {
	const now = new Date(2024, 4, 10, 15, 0, 0);
	const at = (d: Date) => d.toISOString();
	const orders = [
		order({ pid: 'today', created_at: at(new Date(2024, 4, 10, 0, 5)) }),
		order({ pid: 'yesterday', created_at: at(new Date(2024, 4, 9, 23, 55)), payment_method: 'card' }),
		order({ pid: 'week', created_at: at(new Date(2024, 4, 3, 16, 0)), payment_method: 'szep' }),
		order({ pid: 'old', created_at: at(new Date(2024, 4, 3, 14, 0)) }),
		order({ pid: 'sqlite', created_at: '2024-05-10 12:00:00', payment_method: 'internal' })
	];
	const pids = (period: 'all' | 'today' | 'yesterday' | 'week', pay: 'all' | 'cash' | 'card') =>
		filterOrders(orders, period, pay, now).map((o) => o.pid);

	it.each([
		{ period: 'all', pay: 'all', shown: ['today', 'yesterday', 'week', 'old', 'sqlite'] },
		{ period: 'today', pay: 'all', shown: ['today', 'sqlite'] },
		{ period: 'yesterday', pay: 'all', shown: ['yesterday'] },
		{ period: 'week', pay: 'all', shown: ['today', 'yesterday', 'week', 'sqlite'] },
		{ period: 'all', pay: 'cash', shown: ['today', 'old'] },
		{ period: 'week', pay: 'card', shown: ['yesterday'] }
	] as const)('$period and $pay show $shown', ({ period, pay, shown }) => {
		expect(pids(period, pay)).toEqual(shown);
	});
});

describe('recording and refunding', () => {
	const items = [line(1, 2, 1000), line(2, 0, 500, 1), line(3, 1, 300)];

	function api(fail: { create?: number; refund?: number[] } = {}) {
		const calls: string[] = [];
		return {
			calls,
			createReturn: vi.fn(async (_o: string, id: number, qty: number, reason: string, method: string) => {
				calls.push(`create ${id} ${qty} ${reason} ${method}`);
				if (fail.create === id) throw 'database is locked';
				return { pid: `r-${id}` };
			}),
			processRefund: vi.fn(async (pid: string) => {
				calls.push(`refund ${pid}`);
				if (fail.refund?.includes(Number(pid.slice(2)))) throw 'Visszáru nem található';
			})
		};
	}

	it('records and refunds each chosen line before the next one', async () => {
		const a = api();
		const run = await recordAndRefund(a, order(), items, { 1: 2, 3: 1 }, { 3: 'karcos' }, 'Méretcsere', 'card');
		expect(a.calls).toEqual([
			'create 1 2 Méretcsere card',
			'refund r-1',
			'create 3 1 Méretcsere — karcos card',
			'refund r-3'
		]);
		expect(runMessage(run)).toBe('2 visszavételi tétel sikeresen lekönyvelve és visszatérítve!');
	});

	it('does not count a line whose refund failed, and says so', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const a = api({ refund: [1] });
		const run = await recordAndRefund(a, order(), items, { 1: 1, 3: 1 }, {}, 'Hibás', 'cash');
		expect(run).toMatchObject({ recorded: 2, refunded: 1, refundError: 'Visszáru nem található' });
		const text = runMessage(run);
		expect(text).toContain('Hiba');
		expect(text).toContain('Visszáru nem található');
		expect(text).not.toContain('sikeresen');
	});

	it('stops at the first line it cannot record', async () => {
		const a = api({ create: 1 });
		const run = await recordAndRefund(a, order(), items, { 1: 1, 3: 1 }, {}, 'Hibás', 'cash');
		expect(a.calls).toEqual(['create 1 1 Hibás cash']);
		expect(run).toMatchObject({ recorded: 0, createError: 'database is locked' });
	});
});
