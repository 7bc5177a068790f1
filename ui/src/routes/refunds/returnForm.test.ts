import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import { NO_LINES, ReturnForm, type ReturnHost } from './returnForm.svelte';
import type { Order, ReturnableItem } from '$lib/records';
import { recordedOrder } from '$lib/testing/records';
import { PressGuard } from '$lib/pressGuard.svelte';

const order = (pid: string): Order =>
	recordedOrder({ pid, order_number: `ORD-${pid}`, created_at: '2024-05-10T10:00:00Z', total: 3000 });
const line = (id: number, name: string, bought = 1): ReturnableItem => ({
	order_item_id: id,
	product_name: name,
	purchased_quantity: bought,
	already_returned: 0,
	returnable_quantity: bought,
	unit_price: 1000
}) as ReturnableItem;

function deferred<T>() {
	let resolve!: (value: T) => void;
	const promise = new Promise<T>((r) => (resolve = r));
	return { promise, resolve };
}

let host: ReturnHost & { flash: ReturnType<typeof vi.fn>; loadReturns: ReturnType<typeof vi.fn> };
let form: ReturnForm;

beforeEach(() => {
	host = { press: new PressGuard(), flash: vi.fn(), loadReturns: vi.fn(async () => {}) };
	form = new ReturnForm(host);
	vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
	form.dispose();
	removeShell();
	vi.restoreAllMocks();
});

describe('choosing a sale', () => {
	it('keeps the lines of the sale chosen last, whichever answer comes first', async () => {
		const answers: Record<string, ReturnType<typeof deferred<ReturnableItem[]>>> = {
			a: deferred(),
			b: deferred()
		};
		mockShell({ get_order_items: ({ orderPid }) => answers[orderPid as string].promise });
		const first = form.choose(order('a'));
		const second = form.choose(order('b'));
		answers.a.resolve([line(1, 'Tok')]);
		await first;
		expect(form.items).toEqual([]);
		expect(form.itemsLoading).toBe(true);
		answers.b.resolve([line(2, 'Fólia', 2)]);
		await second;
		expect(form.items.map((i) => i.product_name)).toEqual(['Fólia']);
		expect(form.quantities).toEqual({ 2: 2 });
		expect(form.itemsLoading).toBe(false);
	});

	it.each([
		{ name: 'no lines left', answer: () => [], shown: NO_LINES },
		{ name: 'a refusal', answer: () => { throw 'Bizonylat nem található'; }, shown: 'Bizonylat nem található' },
		{ name: 'a refusal without text', answer: () => { throw ''; }, shown: 'Nem sikerült betölteni a bizonylat tételeit.' }
	])('says so for $name', async ({ answer, shown }) => {
		mockShell({ get_order_items: answer });
		await form.choose(order('a'));
		expect(form.lineMessage).toBe(shown);
		expect(form.items).toEqual([]);
		expect(form.itemsLoading).toBe(false);
	});
});

describe('the refund method of a chosen sale', () => {
	it.each([
		['card', 'card'],
		['szep_card', 'card'],
		['cash', 'cash'],
		['internal_account', 'cash']
	])('is the sale\'s own for a %s sale (%s), its line amounts not cash-rounded for a card', async (paid, method) => {
		mockShell({ get_order_items: () => [{ ...line(1, 'Tok'), unit_price: 1002 }] });
		// The cashier had chosen the other way for the sale before.
		form.refundMethod = method === 'cash' ? 'card' : 'cash';
		await form.choose({ ...order('a'), payment_method: paid });
		expect(form.refundMethod).toBe(method);
		expect(form.totals.amount).toBe(method === 'cash' ? 1000 : 1002);
	});
});

describe('recording the chosen lines', () => {
	async function chosen(handlers: Parameters<typeof mockShell>[0]) {
		const invoke = mockShell({ get_order_items: () => [line(1, 'Tok'), line(2, 'Fólia')], ...handlers });
		form.open = true;
		await form.choose(order('a'));
		form.reason = 'Méretcsere';
		return invoke;
	}
	const creates = (invoke: ReturnType<typeof mockShell>) =>
		invoke.mock.calls.filter(([cmd]) => cmd === 'create_return').map(([, args]) => args.orderItemId);

	it('keeps the form when a line cannot be recorded, and lists what was', async () => {
		const invoke = await chosen({
			create_return: ({ orderItemId }) => {
				if (orderItemId === 2) throw 'database is locked';
				return { pid: 'r-1' };
			}
		});
		await form.submit();
		expect(creates(invoke)).toEqual([1, 2]);
		expect(host.flash).toHaveBeenCalledWith('Hiba a visszaküldés létrehozásakor', 4000, true);
		expect(host.loadReturns).toHaveBeenCalledTimes(1);
		expect(form.open).toBe(true);
		expect(form.selected?.pid).toBe('a');
		expect(host.press.busy).toBe(false);
	});

	it('closes the form after a run whose refund failed, and shows that longer', async () => {
		await chosen({
			create_return: ({ orderItemId }) => ({ pid: `r-${orderItemId}` }),
			process_refund: ({ returnPid }) => {
				if (returnPid === 'r-2') throw 'disk I/O error';
			}
		});
		await form.submit();
		const [text, ms, failed] = host.flash.mock.calls[0];
		expect(text).toContain('disk I/O error');
		expect([ms, failed]).toEqual([4000, true]);
		expect(host.loadReturns).toHaveBeenCalledTimes(1);
		expect(form).toMatchObject({ open: false, selected: null, items: [], reason: '', search: '' });
	});

	it('starts nothing while another return is being saved', async () => {
		const invoke = await chosen({ create_return: () => ({ pid: 'r-1' }) });
		const held = deferred<void>();
		void host.press.run(() => held.promise);
		expect(form.submittable).toBe(false);
		await form.submit();
		expect(creates(invoke)).toEqual([]);
		expect(host.flash).not.toHaveBeenCalled();
		held.resolve();
	});
});
