import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { mockShell } from '$lib/testing/mockShell';
import { takeDown } from '$lib/testing/takeDown';
import { recordedOrder, returnRecord } from '$lib/testing/records';
import Page from './+page.svelte';
import { RefundsPage } from './refundsPage.svelte';
import { CASH_NEEDS_SHIFT } from './returnForm.svelte';

let component: ReturnType<typeof mount> | null = null;

const ORDER = recordedOrder({ created_at: '2024-05-10T10:00:00Z', total: 5000 });
const LINES = [
	{ order_item_id: 1, product_name: 'Tok', purchased_quantity: 2, already_returned: 0, returnable_quantity: 2, unit_price: 1000 },
	{ order_item_id: 2, product_name: 'Fólia', purchased_quantity: 1, already_returned: 1, returnable_quantity: 0, unit_price: 3000 }
];

const OPEN_SHIFT = { pid: 's-1', status: 'open' };

function deferred<T = unknown>() {
	let resolve!: (value: T) => void;
	const promise = new Promise<T>((r) => (resolve = r));
	return { promise, resolve };
}

beforeEach(() => vi.useFakeTimers());

afterEach(() => {
	component = takeDown(component, unmount);
});

async function settle(ms = 0) {
	await vi.advanceTimersByTimeAsync(ms);
	flushSync();
}

async function open(handlers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
	const invoke = mockShell({
		get_returns: () => [],
		fetch_web_returns: () => [],
		get_active_shift: () => OPEN_SHIFT,
		get_orders: () => [ORDER],
		search_orders: () => [ORDER],
		get_order_items: () => LINES,
		...handlers
	});
	component = mount(Page, { target: document.body });
	await settle();
	const toggle = [...document.querySelectorAll('button')].find((b) => b.textContent?.includes('Új bolti visszáru'));
	toggle!.click();
	await settle();
	return invoke;
}

const type = async (value: string) => {
	const field = document.querySelector('#order-search') as HTMLInputElement;
	field.value = value;
	field.dispatchEvent(new Event('input', { bubbles: true }));
	await settle();
};
const searches = (invoke: ReturnType<typeof mockShell>) => invoke.mock.calls.filter(([c]) => c === 'search_orders');
const byText = (text: string) =>
	[...document.querySelectorAll('button')].find((b) => b.textContent?.trim().startsWith(text)) as HTMLButtonElement;

describe('refunds page', () => {
	it('searches once, 250 ms after the last key, and not for an emptied field', async () => {
		const invoke = await open();
		await type('OR');
		await settle(200);
		await type('ORD-1 ');
		await settle(249);
		expect(searches(invoke)).toHaveLength(0);
		await settle(1);
		expect(searches(invoke).map(([, a]) => a)).toEqual([{ query: 'ORD-1' }]);
		await type('');
		await settle(500);
		expect(searches(invoke)).toHaveLength(1);
		expect(document.body.textContent).toContain('Legutóbbi bolti eladások & bizonylatok (1)');
	});

	it('starts a chosen order in full mode and leaves a returned line without controls', async () => {
		await open();
		byText('Kiválasztás visszavételhez').click();
		await settle();
		expect(document.querySelectorAll('input[type="checkbox"]')).toHaveLength(1);
		expect(document.body.textContent).toContain('Már korábban teljesen visszavételezve');
		expect(document.querySelector('.mode.active')?.textContent).toContain('Teljes bizonylat visszavétele');
		expect(document.querySelector('.totals')?.textContent?.replace(/\s+/g, ' ')).toMatch(/2 db tétel/);
		// Nothing may go without a reason.
		expect(byText('Visszáru jóváhagyása').disabled).toBe(true);
		byText('−').click();
		await settle();
		expect(document.querySelector('.mode.active')?.textContent).toContain('Részleges visszavétel');
		byText('+').click();
		await settle();
		expect(document.querySelector('.mode.active')?.textContent).toContain('Teljes bizonylat visszavétele');
	});

	it('keeps the form and says so when a line cannot be recorded', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const invoke = await open({
			create_return: () => {
				throw 'Túl sok darab visszaküldése (max: 1)';
			}
		});
		byText('Kiválasztás visszavételhez').click();
		await settle();
		byText('Téves vásárlás').click();
		await settle();
		byText('Visszáru jóváhagyása').click();
		await settle();
		expect(document.querySelector('.message')?.textContent).toBe('Hiba a visszaküldés létrehozásakor');
		expect(document.querySelector('.message')?.classList.contains('error')).toBe(true);
		expect(document.body.textContent).toContain('Tok');
		expect(invoke.mock.calls.filter(([c]) => c === 'process_refund')).toHaveLength(0);
		await settle(4000);
		expect(document.querySelector('.message')).toBeNull();
	});
});

describe('the register and cash refunds', () => {
	const radio = (value: string) => document.querySelector(`input[name="refund-method"][value="${value}"]`) as HTMLInputElement;
	const pick = async (value: string) => {
		radio(value).click();
		await settle();
	};
	const warned = () => document.body.textContent!.includes(CASH_NEEDS_SHIFT);

	it('says before any line is picked that cash needs an open register, and lets a card refund go', async () => {
		let shift: unknown = null;
		const invoke = await open({ get_active_shift: () => shift });
		expect(warned()).toBe(true);
		byText('Kiválasztás visszavételhez').click();
		await settle();
		byText('Téves vásárlás').click();
		await settle();
		expect(byText('Visszáru jóváhagyása').disabled).toBe(true);

		await pick('card');
		expect(warned()).toBe(false);
		expect(byText('Visszáru jóváhagyása').disabled).toBe(false);

		// Choosing cash asks the till again: the register was opened meanwhile.
		shift = OPEN_SHIFT;
		const asked = invoke.mock.calls.filter(([c]) => c === 'get_active_shift').length;
		await pick('cash');
		expect(invoke.mock.calls.filter(([c]) => c === 'get_active_shift').length).toBe(asked + 1);
		expect(warned()).toBe(false);
		expect(byText('Visszáru jóváhagyása').disabled).toBe(false);
	});

	it('shows why a pending return could not be refunded', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		mockShell({
			process_refund: () => {
				throw 'Készpénzes visszatérítés nem lehetséges: a napi kassza zárva van!';
			}
		});
		const page = new RefundsPage();
		await page.completeReturn(returnRecord({ reason: 'x', refund_amount: 1000, refund_method: 'cash' }));
		expect(page.message).toBe('Hiba a visszatérítés feldolgozásakor: Készpénzes visszatérítés nem lehetséges: a napi kassza zárva van!');
		expect(page.saving).toBe(false);
		page.dispose();
	});
});

describe('once per press', () => {
	const pending = returnRecord({ reason: 'x', refund_amount: 1000, refund_method: 'card' });
	const web = { pid: 'wr-1', order_id: 7, status: 'approved' };
	it.each([
		{
			name: 'the approval of the chosen lines',
			command: 'create_return',
			prepare: async (page: RefundsPage) => {
				await page.form.choose(ORDER);
				page.form.reason = 'Méretcsere';
			},
			press: (page: RefundsPage) => page.form.submit(),
			// a recorded sale closes the form
			again: false
		},
		{ name: 'the refund of a pending return', command: 'process_refund', prepare: async () => {}, press: (page: RefundsPage) => page.completeReturn(pending), again: true },
		{ name: 'the refund of a web return', command: 'process_web_return', prepare: async () => {}, press: (page: RefundsPage) => page.webAction(web, 'complete'), again: true }
	])('$name acts once until its answer is in', async ({ command, prepare, press, again }) => {
		const answer = deferred();
		const invoke = mockShell({
			get_returns: () => [],
			fetch_web_returns: () => [],
			get_order_items: () => [LINES[0]],
			[command]: () => answer.promise
		});
		const page = new RefundsPage();
		await prepare(page);
		const first = press(page);
		const second = press(page);
		await settle();
		expect(invoke.mock.calls.filter(([c]) => c === command)).toHaveLength(1);
		answer.resolve({ pid: 'r-1' });
		await Promise.all([first, second]);
		await settle();
		if (again) {
			// The next press, after the answer, goes through.
			const third = press(page);
			await settle();
			expect(invoke.mock.calls.filter(([c]) => c === command)).toHaveLength(2);
			await third;
		}
		page.dispose();
	});
});

describe('refunds page state', () => {
	it.each([
		{ name: 'a list', answer: () => [{ pid: 'wr-1', order_id: 1, status: 'pending' }], count: 1, error: '' },
		{ name: 'a refusal sent as an object', answer: () => ({ error: 'Unauthorized' }), count: 0, error: 'Nem sikerült betölteni a web visszaküldéseket.' },
		{ name: 'a failed call', answer: () => { throw 'timed out'; }, count: 0, error: 'Nem sikerült betölteni a web visszaküldéseket.' }
	])('takes $name as the web returns', async ({ answer, count, error }) => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		mockShell({ fetch_web_returns: answer });
		const page = new RefundsPage();
		await page.loadWebReturns();
		expect(page.webReturns).toHaveLength(count);
		expect(page).toMatchObject({ webError: error, webLoading: false });
		page.dispose();
	});

	it('shows a newer message for its own time, not what was left of the older one', () => {
		const page = new RefundsPage();
		page.flash('Web visszaküldés frissítve!', 3000);
		vi.advanceTimersByTime(2000);
		page.flash('Hiba a web visszaküldés feldolgozásakor', 4000);
		vi.advanceTimersByTime(3999);
		expect(page.message).toBe('Hiba a web visszaküldés feldolgozásakor');
		vi.advanceTimersByTime(1);
		expect(page.message).toBe('');
		page.flash('Visszatérítés feldolgozva!', 3000);
		page.dispose();
		vi.advanceTimersByTime(3000);
		expect(page.message).toBe('Visszatérítés feldolgozva!');
	});
});
