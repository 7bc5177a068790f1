import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import { cart } from '$lib/stores/cart';
import { products } from '$lib/stores/products';
import type { Category, Product } from '$lib/catalogRecords';
import { BURST_GAP_MS, MESSAGE_MS } from './catalogView.svelte';
import { SCAN_IDLE_MS, SalePage } from './salePage.svelte';
import { routeScan } from '$lib/companion/scanRouting';

const product = (id: number, name: string, category_id: number, barcode = ''): Product => ({
	id,
	pid: `p-${id}`,
	name,
	slug: '',
	sku: `SKU-${id}`,
	price: 1000 + id,
	category_id,
	image_url: '',
	is_active: true,
	barcode,
	updated_at: ''
});

const category = (id: number, name: string, parent_id: number | null): Category => ({
	id,
	pid: `c-${id}`,
	name,
	slug: '',
	parent_id
});

const CATALOG = [
	product(1, 'Szilikon tok', 3, '5999000000011'),
	product(2, 'Bőr tok', 2),
	product(3, 'USB-C kábel', 5, '5999000000035')
];
const CATEGORIES = [category(1, 'Tokok', null), category(2, 'iPhone', 1), category(3, 'iPhone 15', 2), category(5, 'Kábelek', null)];

let calls: { cmd: string; args: Record<string, unknown> }[];
let catalog: Product[];
let variants: Record<number, unknown[]>;
let lookup: unknown;
let sale: SalePage;

beforeEach(async () => {
	vi.useFakeTimers();
	calls = [];
	catalog = CATALOG;
	variants = { 1: [{ id: 11, sku: 'SKU-1', name: 'Alap', price: 0 }] };
	lookup = { status: 'not_found' };
	const invoke = mockShell();
	invoke.mockImplementation(async (cmd: string, args: Record<string, unknown>) => {
		calls.push({ cmd, args });
		if (cmd === 'get_products') return catalog;
		if (cmd === 'get_categories') return CATEGORIES;
		if (cmd === 'get_product_variants') return variants[args.productId as number] ?? [];
		if (cmd === 'lookup_catalog_barcode') return lookup;
		if (cmd === 'get_active_shift') return { id: 1, status: 'open' };
		return null;
	});
	vi.spyOn(console, 'error').mockImplementation(() => {});
	cart.clear();
	products.setSearchQuery('');
	products.setCategory(null);
	await products.loadProducts();
	sale = new SalePage();
	calls = [];
});

afterEach(() => {
	sale.dispose();
	removeShell();
	vi.useRealTimers();
});

const lines = () => get(cart).items.map((l) => [l.product_id, l.variant_id, l.quantity]);
const called = (cmd: string) => calls.filter((c) => c.cmd === cmd);
/** Lets what is under way (answers, the queue's turns) run on. */
const settle = () => vi.advanceTimersByTimeAsync(0);

/** Keys as a wedge scanner types them, `gap` ms apart. */
async function type(text: string, gap: number) {
	for (let i = 1; i <= text.length; i++) {
		sale.applySearch(text.slice(0, i));
		await vi.advanceTimersByTimeAsync(gap);
	}
}

describe('search', () => {
	it('shows what is typed by hand at the next frame', async () => {
		sale.applySearch('tok');
		expect(sale.view).toBe('top');
		await vi.advanceTimersByTimeAsync(20);
		expect(sale.view).toBe('search');
		expect(sale.shownSearch).toBe('tok');
		expect(sale.filtered.map((p) => p.id)).toEqual([1, 2]);
		expect(get(products).searchQuery).toBe('tok');
	});

	it("waits out a scanner's burst, then shows the whole code", async () => {
		await type('5999000000035', 1);
		expect(sale.shownSearch).toBe('');
		await vi.advanceTimersByTimeAsync(BURST_GAP_MS + 20);
		expect(sale.shownSearch).toBe('5999000000035');
		expect(sale.filtered.map((p) => p.id)).toEqual([3]);
	});

	it('goes back to the first page when the search changes', async () => {
		sale.goToPage(3);
		sale.applySearch('k');
		await vi.advanceTimersByTimeAsync(20);
		expect(sale.pageNo).toBe(1);
	});
});

describe('Enter in the search field', () => {
	it('puts a scanned code into the basket before the grid ever shows it', async () => {
		await type('5999000000011', 1);
		await sale.onSearchEnter();
		expect(lines()).toEqual([[1, 11, 1]]);
		expect(called('get_product_variants').map((c) => c.args)).toEqual([{ productId: 1 }]);
		expect(sale.search).toBe('');
		expect(sale.shownSearch).toBe('');
		expect(sale.view).toBe('top');
		await vi.advanceTimersByTimeAsync(50);
		expect(sale.view).toBe('top');
	});

	it('keeps the next scan when it comes before the last one has its variants', async () => {
		let answerFirst: (v: unknown[]) => void = () => {};
		const invoke = window.__DORVO_SHELL__!.invoke as ReturnType<typeof vi.fn>;
		const serve = invoke.getMockImplementation()!;
		invoke.mockImplementation(async (cmd: string, args: Record<string, unknown>) =>
			cmd === 'get_product_variants' && args.productId === 1
				? new Promise((resolve) => (answerFirst = resolve))
				: serve(cmd, args)
		);
		await type('5999000000011', 1);
		const first = sale.onSearchEnter();
		await type('5999000000035', 1);
		expect(sale.search).toBe('5999000000035');
		const second = sale.onSearchEnter();
		await vi.advanceTimersByTimeAsync(5);
		expect(lines()).toEqual([]);
		answerFirst([{ id: 11, sku: 'SKU-1', name: 'Alap', price: 0 }]);
		await Promise.all([first, second]);
		expect(lines()).toEqual([
			[1, 11, 1],
			[3, null, 1]
		]);
		expect(sale.search).toBe('');
	});

	it('looks the code up inside the selected category only', async () => {
		sale.selectCategory(1);
		sale.applySearch('5999000000035');
		await sale.onSearchEnter();
		expect(lines()).toEqual([]);
		// Not a product here: the grid shows the code at once, with nothing found.
		expect(sale.view).toBe('search');
		expect(sale.filtered).toEqual([]);
		expect(sale.search).toBe('5999000000035');
	});

	it('opens the chooser for several variants and adds the one whose SKU was scanned', async () => {
		variants[2] = [
			{ id: 21, sku: 'SKU-2', name: 'Piros', price: 1500 },
			{ id: 22, sku: 'SKU-2-K', name: 'Kék', price: 0 }
		];
		sale.applySearch('bőr');
		// The scan is in once a colour is chosen.
		const entered = sale.onSearchEnter();
		await settle();
		expect(sale.chooser?.variants.map((v) => v.id)).toEqual([21, 22]);
		sale.chooseVariant(sale.chooser!.variants[1]);
		await entered;
		sale.applySearch('sku-2');
		await sale.onSearchEnter();
		expect(sale.chooser).toBeNull();
		expect(get(cart).items.map((l) => [l.variant_id, l.unit_price])).toEqual([
			[22, 1002],
			[21, 1500]
		]);
	});

	it('asks the central catalog for an unknown 8 to 14 digit code', async () => {
		lookup = { status: 'found', product: { name: 'Új tok' } };
		sale.applySearch('4000000000001');
		const entered = sale.onSearchEnter();
		await settle();
		expect(called('lookup_catalog_barcode').map((c) => c.args)).toEqual([{ barcode: '4000000000001' }]);
		expect(sale.quick).toMatchObject({ barcode: '4000000000001', product: { name: 'Új tok' } });
		expect(sale.search).toBe('');
		sale.closeQuick();
		await entered;

		lookup = { status: 'not_found' };
		sale.applySearch('4000000000002');
		await sale.onSearchEnter();
		expect(sale.message).toBe('A vonalkód nem található a központi katalógusban sem.');
		expect(sale.search).toBe('4000000000002');
		await vi.advanceTimersByTimeAsync(MESSAGE_MS);
		expect(sale.message).toBe('');
	});

	// A case in two colours, each with its own SKU and EAN-13.
	const colours = () => {
		catalog = [
			...CATALOG,
			{
				...product(4, 'Szilikon tok iPhone 15', 3, '5990000000105'),
				variants: [
					{ id: 41, sku: 'TOK-4-KEK', name: 'Kék', barcode: '5990000000419' },
					{ id: 42, sku: 'TOK-4-PIR', name: 'Piros', barcode: '5990000000426' }
				]
			}
		];
		variants[4] = [
			{ id: 41, sku: 'TOK-4-KEK', name: 'Kék', price: 2990 },
			{ id: 42, sku: 'TOK-4-PIR', name: 'Piros', price: 0 }
		];
		return products.loadProducts();
	};

	it.each([
		['SKU', 'tok-4-pir', [4, 42, 1004]],
		['barcode', '5990000000419', [4, 41, 2990]],
		["product's barcode: the chooser", '5990000000105', null]
	])("adds the colour its own %s names, asking the central catalog nothing", async (_l, code, expected) => {
		await colours();
		sale.applySearch(code);
		const entered = sale.onSearchEnter();
		await settle();
		expect(get(cart).items.map((l) => [l.product_id, l.variant_id, l.unit_price])).toEqual(expected ? [expected] : []);
		expect(sale.chooser?.variants.length ?? null).toBe(expected ? null : 2);
		sale.closeChooser();
		await entered;
		expect(called('lookup_catalog_barcode')).toEqual([]);
		expect(sale.search).toBe('');
	});

	it('leaves a code that found nothing selected, so that the next scan replaces it', async () => {
		const field = document.createElement('input');
		document.body.append(field);
		sale.searchEl = field;
		for (const code of ['ABC-999', '4000000000002']) {
			field.value = code;
			sale.applySearch(code);
			await sale.onSearchEnter();
			expect(sale.search).toBe(code);
			expect([field.selectionStart, field.selectionEnd]).toEqual([0, code.length]);
		}
		field.remove();
	});

	it('asks nothing for other codes that match nothing', async () => {
		for (const code of ['400000', '4000000000000001', 'ABC-999']) {
			sale.applySearch(code);
			await sale.onSearchEnter();
		}
		expect(called('lookup_catalog_barcode')).toEqual([]);
		expect(lines()).toEqual([]);
	});
});

describe('keyboard wedge', () => {
	const key = (k: string, init: KeyboardEventInit = {}) => new KeyboardEvent('keydown', { key: k, cancelable: true, ...init });

	it('takes a key pressed outside any field into the search field', () => {
		const field = document.createElement('input');
		document.body.append(field);
		sale.searchEl = field;
		sale.applySearch('59');
		const press = key('9');
		sale.onWindowKey(press);
		expect(press.defaultPrevented).toBe(true);
		expect(sale.search).toBe('599');
		expect(document.activeElement).toBe(field);
		field.remove();
	});

	it.each([
		['with Ctrl', key('c', { ctrlKey: true })],
		['a named key', key('Shift')]
	])('leaves a key alone: %s', (_l, press) => {
		sale.onWindowKey(press);
		expect(press.defaultPrevented).toBe(false);
		expect(sale.search).toBe('');
	});

});

describe('scans while a dialog is shown', () => {
	const key = (k: string) => new KeyboardEvent('keydown', { key: k, cancelable: true, bubbles: true });
	const TWO_COLOURS = [
		{ id: 21, sku: 'SKU-2-P', name: 'Piros', price: 1500 },
		{ id: 22, sku: 'SKU-2-K', name: 'Kék', price: 0 }
	];
	let dialog: HTMLElement;

	beforeEach(() => {
		variants[2] = TWO_COLOURS;
		dialog = document.createElement('div');
		dialog.setAttribute('role', 'dialog');
	});
	afterEach(() => dialog.remove());

	/** A wedge scanner's keys at the window with nothing focused, then its Enter. */
	function wedge(code: string): KeyboardEvent {
		for (const k of code) sale.onWindowKey(key(k));
		const enter = key('Enter');
		sale.onWindowKey(enter);
		return enter;
	}

	it.each([
		['a colour is chosen', () => sale.chooseVariant(sale.chooser!.variants[1]), [[2, 22, 1]]],
		['the chooser is closed', () => sale.closeChooser(), []]
	])('adds the scans made while the chooser was open once %s, in order', async (_l, close, chosen) => {
		sale.applySearch('SKU-2');
		const entered = sale.onSearchEnter();
		await settle();
		expect(sale.chooser).not.toBeNull();
		document.body.append(dialog);
		expect(wedge('5999000000035').defaultPrevented).toBe(true);
		wedge('5999000000011');
		await settle();
		expect(lines()).toEqual([]);
		expect(sale.waiting).toBe(2);
		dialog.remove();
		close();
		await entered;
		await settle();
		expect(lines()).toEqual([...chosen, [3, null, 1], [1, 11, 1]]);
		expect(sale.waiting).toBe(0);
	});

	it('keeps a scan in one piece when the chooser opens in the middle of it', async () => {
		sale.applySearch('SKU-2');
		void sale.onSearchEnter();
		sale.applySearch('59990');
		await settle();
		document.body.append(dialog);
		wedge('00000035');
		sale.closeChooser();
		dialog.remove();
		await settle();
		expect(lines()).toEqual([[3, null, 1]]);
	});

	it('holds scans while any dialog is shown, and starts a new code after a pause', async () => {
		sale.applySearch('tok');
		await vi.advanceTimersByTimeAsync(SCAN_IDLE_MS + 1);
		document.body.append(dialog);
		wedge('5999000000011');
		await settle();
		expect([lines(), sale.heldByDialog, sale.waiting]).toEqual([[], true, 1]);
		dialog.remove();
		await settle();
		expect([lines(), sale.heldByDialog, sale.waiting]).toEqual([[[1, 11, 1]], false, 0]);
	});

	it("takes a scanner's code, and leaves the dialog its own presses", async () => {
		document.body.append(dialog);
		const taken = (k: string) => {
			const press = key(k);
			sale.onWindowKey(press);
			return press.defaultPrevented;
		};
		// A blank or an Enter with no code before it presses the focused button.
		expect([taken(' '), taken('Enter')]).toEqual([false, false]);
		expect(wedge('SKU-3').defaultPrevented).toBe(true);
		sale.applySearch('SKU-1');
		await vi.advanceTimersByTimeAsync(SCAN_IDLE_MS + 1);
		expect(taken('Enter')).toBe(false);
		dialog.remove();
		await settle();
		expect(lines()).toEqual([[3, null, 1]]);
	});

	it("takes a scanner's burst back out of a dialog's field and queues it", async () => {
		document.body.append(dialog);
		const field = document.createElement('input');
		dialog.append(field);
		field.focus();
		field.value = '2990';
		field.dispatchEvent(new Event('input'));
		const seen: string[] = [];
		field.addEventListener('input', () => seen.push(field.value));
		for (const k of 'SKU-3') {
			sale.onWindowKey(key(k));
			field.value += k;
		}
		const enter = key('Enter');
		sale.onWindowKey(enter);
		expect(enter.defaultPrevented).toBe(true);
		expect([field.value, seen]).toEqual(['2990', ['2990']]);
		await settle();
		expect(lines()).toEqual([]);
		dialog.remove();
		await settle();
		expect(lines()).toEqual([[3, null, 1]]);
	});

	it('lets every scan through the pairing dialog into the basket at once, and says what became of it', async () => {
		dialog.setAttribute('data-scans-through', '');
		document.body.append(dialog);
		const listen = (e: Event) => sale.onPhoneScan(e as CustomEvent);
		window.addEventListener('companion-barcode-scanned', listen);
		const said: string[] = [];
		const deps = {
			products: () => get(products).products as never,
			variants: async (id: number) => (variants[id] ?? []) as never,
			addItem: (line: Parameters<typeof cart.addItem>[0]) => cart.addItem(line),
			report: (text: string) => said.push(text)
		};
		await routeScan({ barcode: '5999000000035', scan_type: 'barcode' }, deps);
		window.removeEventListener('companion-barcode-scanned', listen);
		expect([lines(), said]).toEqual([[[3, null, 1]], ['USB-C kábel (5999000000035)']]);
		wedge('5999000000011');
		await settle();
		expect([lines(), sale.heldByDialog, sale.waiting]).toEqual([[[3, null, 1], [1, 11, 1]], false, 0]);
	});

	it("takes the phone's scan into the queue while a dialog is shown, and only then", async () => {
		const phone = (barcode: string) => {
			const scan = new CustomEvent('companion-barcode-scanned', { cancelable: true, detail: { barcode } });
			sale.onPhoneScan(scan);
			return scan.defaultPrevented;
		};
		expect(phone('5999000000011')).toBe(false);
		document.body.append(dialog);
		expect(phone(' 5999000000035 ')).toBe(true);
		await settle();
		expect(lines()).toEqual([]);
		dialog.remove();
		await settle();
		expect(lines()).toEqual([[3, null, 1]]);
	});
});

describe('quick creation', () => {
	const NEW = { ...product(9, 'Gyorstöltő 20W', 5, ''), pid: 'srv-9', sku: '4000000000001' };

	beforeEach(() => {
		lookup = { status: 'found', product: { name: 'Gyorstöltő 20W' } };
		const invoke = window.__DORVO_SHELL__!.invoke as ReturnType<typeof vi.fn>;
		const serve = invoke.getMockImplementation()!;
		invoke.mockImplementation(async (cmd: string, args: Record<string, unknown>) => {
			if (cmd !== 'quick_create_product') return serve(cmd, args);
			calls.push({ cmd, args });
			catalog = [...CATALOG, NEW];
			return { id: 777, pid: 'srv-9' };
		});
	});

	it('creates once for a double press, its line before the scans made meanwhile, the same code as a second piece', async () => {
		sale.applySearch('4000000000001');
		const entered = sale.onSearchEnter();
		await settle();
		expect(sale.quick).not.toBeNull();
		for (const code of ['5999000000035', '4000000000001']) {
			sale.applySearch(code);
			void sale.onSearchEnter();
		}
		await settle();
		expect(sale.waiting).toBe(2);
		sale.quick!.priceText = '3990';
		await Promise.all([sale.saveQuick(), sale.saveQuick()]);
		await entered;
		await settle();
		expect(called('quick_create_product')).toHaveLength(1);
		expect(sale.quick).toBeNull();
		expect(lines()).toEqual([
			[9, null, 2],
			[3, null, 1]
		]);
	});
});

describe('categories', () => {
	it('walks down the tree and back', () => {
		expect(sale.view).toBe('top');
		expect(sale.top.map((c) => c.id)).toEqual([1, 5]);
		expect(sale.counts.get(1)).toBe(2);
		sale.selectCategory(2);
		expect(sale.view).toBe('category');
		expect(sale.trail.map((c) => c.id)).toEqual([1, 2]);
		expect(sale.filtered.map((p) => p.id)).toEqual([1, 2]);
		sale.goBack();
		expect(sale.selected).toBe(1);
		sale.goBack();
		expect(sale.view).toBe('top');
		sale.openAll();
		expect([sale.view, sale.filtered.length]).toEqual(['all', 3]);
		sale.goBack();
		expect(sale.view).toBe('top');
	});
});

describe('opening', () => {
	it('loads an empty catalog beside the cashier and the shift, all asked for at once', async () => {
		catalog = [];
		await products.loadProducts();
		catalog = CATALOG;
		calls = [];
		const opening = sale.open();
		expect(calls.map((c) => c.cmd).sort()).toEqual(['get_active_shift', 'get_categories', 'get_products', 'get_setting']);
		await opening;
		expect(sale.ready).toBe(true);
		expect(sale.allList).toHaveLength(3);
	});

	it('keeps a catalog already loaded', async () => {
		await sale.open();
		expect(called('get_products')).toEqual([]);
		expect(sale.ready).toBe(true);
	});

	it('pulls the catalog at once when the till has none', async () => {
		catalog = [];
		await products.loadProducts();
		calls = [];
		await sale.open();
		expect(sale.ready).toBe(true);
		expect(sale.initialDownload).toBe(true);
		expect(called('pull_catalog')).toHaveLength(1);
		await vi.advanceTimersByTimeAsync(0);
		expect(sale.initialDownload).toBe(false);
	});
});
