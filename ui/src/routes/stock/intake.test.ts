import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import { get } from 'svelte/store';
import { dialogRequest, resolveDialog } from '$lib/dialogRequest';
import { products } from '$lib/stores/products';
import type { InventoryItem, Product } from '$lib/catalogRecords';
import { StockPage } from './stockPage.svelte';
import { Intake } from './intake.svelte';

let calls: { cmd: string; args: Record<string, unknown> }[];
let posts: { path: string; body: Record<string, unknown> }[];
let serverProducts: Record<string, unknown>[];
let adjustFails: string | null;
let catalog: Product[];
let page: StockPage;
let intake: Intake;

const line = (fields: Partial<InventoryItem>) =>
	({ product_id: 7, product_pid: 'v7', product_name: 'Tok', sku: 'TOK-1', price: 990, category_id: 2, quantity: 3, ...fields }) as InventoryItem;

beforeEach(() => {
	calls = [];
	posts = [];
	serverProducts = [];
	adjustFails = null;
	catalog = [];
	const invoke = mockShell();
	invoke.mockImplementation(async (cmd: string, args: Record<string, unknown>) => {
		calls.push({ cmd, args });
		if (cmd === 'get_setting') return args.key === 'api_url' ? 'http://backend.test' : null;
		if (cmd === 'adjust_inventory' && adjustFails) throw adjustFails;
		if (cmd === 'quick_create_product') return { pid: 'new-pid', id: 99 };
		if (cmd === 'get_products') return catalog;
		if (cmd.startsWith('get_')) return [];
		return null;
	});
	vi.stubGlobal(
		'fetch',
		vi.fn(async (url: string, init?: RequestInit) => {
			const path = new URL(url).pathname;
			if (init?.method === 'POST') posts.push({ path, body: JSON.parse(String(init.body)) });
			const answer = path === '/api/products' && init?.method === 'GET' ? serverProducts : { ok: true };
			return new Response(JSON.stringify(answer), { status: 200 });
		})
	);
	vi.spyOn(console, 'error').mockImplementation(() => {});
	page = new StockPage();
	intake = new Intake(page);
});

afterEach(() => {
	page.dispose();
	removeShell();
});

const adjustments = () => calls.filter((c) => c.cmd === 'adjust_inventory').map((c) => c.args);
const updates = () => posts.filter((p) => p.path === '/api/products/quick-update').map((p) => p.body);

describe('booking an existing product', () => {
	it('finds the inventory line by a lower-case code and adds to the backend figure', async () => {
		page.inventory = [line({})];
		serverProducts = [{ pid: 'srv-7', sku: 'TOK-1', total_stock: 10 }];
		await intake.lookup('tok-1');
		expect(intake.match?.product_id).toBe(7);
		intake.cardQuantity = '2';
		await intake.confirmExisting();
		expect(updates()).toEqual([{ barcode: 'TOK-1', stock_quantity: 12, store_price: 990 }]);
		expect(adjustments()).toEqual([{ productId: 7, quantityChange: 2, reason: 'Gyors készletnövelés' }]);
		expect(intake.log.map((e) => [e.name, e.stock, e.isExistingIncrement])).toEqual([['Tok', 2, true]]);
		expect(page.message).toEqual({ text: '✓ Tok készlete megnövelve (+2 db)', error: false });
	});

	it('leaves the focus on the card of a scan made right after a reset', async () => {
		vi.useFakeTimers();
		try {
			const [code, quantity] = [document.createElement('input'), document.createElement('input')];
			document.body.append(code, quantity);
			intake.fields.code = code;
			intake.fields.quantity = quantity;
			page.inventory = [line({})];
			intake.reset();
			expect(document.activeElement).toBe(code);
			await intake.lookup('TOK-1');
			await vi.advanceTimersByTimeAsync(0);
			expect(document.activeElement).toBe(quantity);
			await vi.advanceTimersByTimeAsync(40);
			expect(document.activeElement).toBe(quantity);
			// With nothing scanned since, the reset takes the focus back to the code field.
			intake.reset();
			quantity.focus();
			await vi.advanceTimersByTimeAsync(40);
			expect(document.activeElement).toBe(code);
			code.remove();
			quantity.remove();
		} finally {
			vi.useRealTimers();
		}
	});

	it.each([
		['empty', '', 1],
		['0', '0', 1],
		['-3', '-3', 1],
		['4', '4', 4]
	])('a quantity field of %s books %i', async (_, typed, n) => {
		page.inventory = [line({})];
		serverProducts = [{ sku: 'TOK-1', stock_quantity: 0 }];
		await intake.lookup('TOK-1');
		intake.cardQuantity = typed;
		await intake.confirmExisting();
		expect(adjustments()[0].quantityChange).toBe(n);
	});

	it('hands a restocked product of local category 16 back to the holding category', async () => {
		page.inventory = [line({ category_id: 16 })];
		serverProducts = [{ sku: 'TOK-1', total_stock: 1 }];
		await intake.lookup('TOK-1');
		await intake.bookQuick(5);
		expect(updates()).toEqual([{ barcode: 'TOK-1', stock_quantity: 6, store_price: 990, category_id: 73, is_active: false }]);
	});

	it('writes no backend stock when the backend figure cannot be read, and says so', async () => {
		page.inventory = [line({})];
		await intake.lookup('TOK-1');
		await intake.confirmExisting();
		expect(updates()).toEqual([]);
		expect(adjustments()).toHaveLength(1);
		expect(page.message?.error).toBe(true);
		expect(page.message?.text).toContain('a szerver készlete nem olvasható');
	});

	it('shows a refused local adjustment to the cashier', async () => {
		page.inventory = [line({})];
		serverProducts = [{ sku: 'TOK-1', total_stock: 1 }];
		adjustFails = 'Nincs elegendő készlet';
		await intake.lookup('TOK-1');
		await intake.confirmExisting();
		expect(page.message).toEqual({ text: 'Helyi készlet módosítása sikertelen: Nincs elegendő készlet', error: true });
		expect(intake.log).toHaveLength(1);
	});

	it('sends nothing for a scanned code typed into the quantity, the backend included', async () => {
		page.inventory = [line({})];
		serverProducts = [{ pid: 'srv-7', sku: 'TOK-1', total_stock: 10 }];
		await intake.lookup('TOK-1');
		intake.cardQuantity = '5999999999999';
		await intake.confirmExisting();
		expect([updates(), adjustments(), intake.log]).toEqual([[], [], []]);
		expect(page.message).toEqual({ text: 'A készlet egy lépésben legfeljebb 1 000 000 darabbal változhat', error: true });
		expect(intake.match?.product_id).toBe(7);
	});
});

describe('creating a new product', () => {
	it.each([
		['0', '', 1, 0],
		['-2', '1500', 0, 1500],
		['3', '990', 3, 990]
	])('stock field %s and price %s create %i pieces at %i Ft', async (stock, price, pieces, amount) => {
		await intake.lookup('5999000000001');
		expect(intake.form.source).toBe('Kézi bevitel');
		Object.assign(intake.form, { name: ' Új tok ', stock, price });
		await intake.saveNew();
		const sent = calls.find((c) => c.cmd === 'quick_create_product')?.args.payload;
		expect(sent).toMatchObject({
			name: 'Új tok',
			sku: '5999000000001',
			price: amount,
			store_price: amount,
			stock_quantity: pieces,
			category_id: 73,
			is_active: false
		});
		expect(intake.log[0]).toMatchObject({ pid: 'new-pid', isNewlyCreated: true, stock: pieces });
	});

	it('creates nothing with a starting stock beyond one step', async () => {
		await intake.lookup('5999000000001');
		Object.assign(intake.form, { name: 'Új tok', stock: '1000001', price: '990' });
		await intake.saveNew();
		expect(calls.filter((c) => c.cmd === 'quick_create_product')).toEqual([]);
		expect(page.message?.error).toBe(true);
		expect(intake.form.name).toBe('Új tok');
	});
});

// One case in four colours: each colour is an inventory line of the same product.
describe('a product in four colours', () => {
	const colours = ['Fekete', 'Kék', 'Piros', 'Zöld'].map((colour, i) =>
		line({
			product_pid: `tok-${i}`,
			product_name: `Szilikon tok – ${colour}`,
			sku: `TOK-1-${colour.slice(0, 3).toUpperCase()}`,
			quantity: i === 0 ? 0 : 1,
			variant_id: 70 + i
		})
	);

	beforeEach(() => {
		page.inventory = colours;
	});

	it('books the scanned colour on its own variant, and log corrections and undo follow it', async () => {
		await intake.lookup('tok-1-kék');
		expect(intake.match?.product_name).toBe('Szilikon tok – Kék');
		await intake.bookQuick(5);
		expect(adjustments()).toEqual([{ productId: 7, quantityChange: 5, reason: 'Gyors készletnövelés', variantId: 71 }]);
		await intake.correct(intake.log[0], 1);
		const [entry] = intake.log;
		expect(entry.variantId).toBe(71);
		const undone = intake.undo(entry);
		await vi.waitFor(() => expect(get(dialogRequest)).not.toBeNull());
		resolveDialog(true);
		await undone;
		expect(adjustments().slice(1).map((a) => [a.quantityChange, a.variantId])).toEqual([
			[1, 71],
			[-6, 71]
		]);
	});

	it('books a code that names only the product on its first variant', async () => {
		page.inventory = [];
		catalog = [{ id: 7, pid: 'p7', name: 'Szilikon tok', sku: 'TOK-1', barcode: '599', price: 990 } as Product];
		await products.loadProducts();
		await intake.lookup('599');
		await intake.confirmExisting();
		expect(adjustments()).toEqual([{ productId: 7, quantityChange: 1, reason: 'Gyors készletnövelés' }]);
	});

	it('adjusts the colour row chosen in the stock list', async () => {
		page.openAdjustment(colours[2]);
		page.change = -1;
		await page.saveAdjustment();
		expect(adjustments()).toEqual([{ productId: 7, quantityChange: -1, reason: 'Kézi módosítás', variantId: 72 }]);
	});

	it('adjusts once when "Mentés" is pressed again before the answer', async () => {
		page.openAdjustment(colours[1]);
		page.change = 2;
		await Promise.all([page.saveAdjustment(), page.saveAdjustment()]);
		expect(adjustments()).toHaveLength(1);
	});
});
