import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { codedRefusal, mockShell, removeShell } from '$lib/testing/mockShell';
import { dialogRequest, resolveDialog } from '$lib/dialogRequest';
import { products } from '$lib/stores/products';
import type { Product, StockAuditDetail, StockAuditItem } from '$lib/catalogRecords';
import { StockPage } from './stockPage.svelte';
import { AuditEditor, notOpenAnyMore } from './audit.svelte';
import { StockScans } from './stockScans';
import { auditFigures, phoneCount } from './auditRules';

const item = (product_id: number, product_name: string, expected_quantity: number): StockAuditItem => ({
	id: product_id,
	pid: `i${product_id}`,
	audit_id: 1,
	product_id,
	product_name,
	expected_quantity,
	counted_quantity: null,
	difference: null,
	note: null
});

const detail = (status = 'open'): StockAuditDetail => ({
	audit: {
		id: 1,
		pid: '3f2a9c1e-0000-4000-8000-000000000000',
		status,
		started_at: '2024-07-01 09:15:00',
		finished_at: null,
		total_items: 3,
		discrepancy_items: 0,
		notes: null
	},
	items: [item(1, 'Tok', 4), item(2, 'Fólia', 2), item(3, 'Kábel', 0)]
});

let calls: { cmd: string; args: Record<string, unknown> }[];
let failing: Record<string, string>;
let served: () => StockAuditDetail;
let catalog: Product[];
let page: StockPage;
let audit: AuditEditor;
let unsubscribeDialog: () => void;

beforeEach(async () => {
	vi.useFakeTimers();
	calls = [];
	failing = {};
	served = () => detail();
	catalog = [];
	const invoke = mockShell();
	invoke.mockImplementation(async (cmd: string, args: Record<string, unknown>) => {
		calls.push({ cmd, args });
		if (failing[cmd]) throw failing[cmd];
		if (cmd === 'get_stock_audit') return served();
		if (cmd === 'finalize_stock_audit') return detail('finalized');
		if (cmd === 'get_products') return catalog;
		if (cmd === 'get_setting') return args.key === 'backend_token' ? 'cashier-token' : null;
		if (cmd === 'save_and_open_pdf') return '/home/till/Downloads/stock-audit-3f2a9c1e.pdf';
		if (cmd.startsWith('get_') || cmd.startsWith('list_') || cmd.startsWith('search_')) return [];
		return null;
	});
	// Every question is answered yes.
	unsubscribeDialog = dialogRequest.subscribe((r) => r && queueMicrotask(() => resolveDialog(true)));
	vi.spyOn(console, 'error').mockImplementation(() => {});
	page = new StockPage();
	page.inventory = [{ product_id: 1, product_pid: 'p1', product_name: 'Tok', sku: 'TOK-1', price: 1, category_id: 0, quantity: 4 }];
	audit = new AuditEditor(page);
	await audit.openAudit('3f2a9c1e');
	calls = [];
});

afterEach(() => {
	unsubscribeDialog();
	page.dispose();
	removeShell();
	vi.useRealTimers();
});

const saves = () => calls.filter((c) => c.cmd === 'set_audit_item_count').map((c) => c.args);
const called = (cmd: string) => calls.some((c) => c.cmd === cmd);

describe('counting', () => {
	it('sends one save 400 ms after the last of three scans', async () => {
		for (let i = 0; i < 3; i++) {
			audit.scanText = 'tok-1';
			await audit.submitScan();
		}
		await vi.advanceTimersByTimeAsync(399);
		expect(saves()).toEqual([]);
		await vi.advanceTimersByTimeAsync(1);
		expect(saves()).toEqual([{ auditPid: detail().audit.pid, productId: 1, counted: 3 }]);
		expect(audit.visible[0].product_id).toBe(1);
	});

	it('stores the expected figure when "Mind megvan" follows a typed count within 400 ms', async () => {
		audit.typeCount(detail().items[0], '2');
		await audit.allThere(detail().items[0]);
		await vi.advanceTimersByTimeAsync(1000);
		expect(saves().map((s) => s.counted)).toEqual([4]);
	});

	it('shows a failed "Mind megvan"', async () => {
		failing.set_audit_item_count = 'Nyitott leltár nem található';
		await audit.allThere(detail().items[1]);
		expect(page.message).toEqual({ text: 'Nyitott leltár nem található', error: true });
	});

	it('stops the bulk match at the first failure and shows it', async () => {
		failing.set_audit_item_count = 'database is locked';
		await audit.bulkMatch();
		expect(saves()).toHaveLength(1);
		expect(page.message).toEqual({ text: 'database is locked', error: true });
	});

	it.each([
		[{ barcode: 'TOK-1', counted_quantity: 5 }, 2, 5],
		[{ barcode: 'TOK-1' }, 2, 3],
		[{ barcode: 'TOK-1' }, null, 1],
		[{ barcode: 'TOK-1', counted: -4 }, 2, 0]
	])('phone scan %j on a count of %s gives %i', (scan, current, count) => {
		expect(phoneCount(current, scan)).toBe(count);
	});

	it('names the code when no item matches', async () => {
		audit.scanText = 'NINCS';
		await audit.submitScan();
		expect(page.message).toEqual({ text: '⚠️ Vonalkód (NINCS): nem található tétel ebben a leltárban', error: true });
		expect(audit.counts.get(1)).toBeNull();
	});

	it('works out the figures', () => {
		const counts = new Map<number, number | null>([[1, 5], [2, 2], [3, null]]);
		expect(auditFigures(detail().items, counts)).toEqual({
			total: 3, counted: 2, pending: 1, progress: 67, differing: 1, surplus: 1, deficit: 0, matching: 1,
			surplusUnits: 1, deficitUnits: 0
		});
	});
});

// A press that comes while the last one's work is under way adds nothing: one of each.
describe('pressed again while busy', () => {
	const count = (cmd: string) => calls.filter((c) => c.cmd === cmd).length;
	it.each([
		{ press: 'Új leltár indítása', act: () => audit.create(), cmd: 'create_stock_audit' },
		{ press: 'Számok mentése', act: () => audit.saveAll(), cmd: 'get_stock_audit' },
		{ press: 'PDF újra letöltése', act: () => audit.exportReport(detail('finalized')), cmd: 'save_and_open_pdf' }
	])('$press', async ({ act, cmd }) => {
		vi.stubGlobal('fetch', vi.fn(async () => new Response(new Uint8Array([37]), { status: 200 })));
		await Promise.all([act(), act()]);
		expect(count(cmd)).toBe(1);
	});
});

describe('finalising', () => {
	it('finalises nothing when saving the counts fails', async () => {
		audit.typeCount(detail().items[0], '3');
		failing.set_audit_item_count = 'database is locked';
		await audit.finalize();
		expect(called('finalize_stock_audit')).toBe(false);
		expect(page.message).toEqual({ text: 'database is locked', error: true });
	});

	it('saves, finalises and posts the report with the bearer token', async () => {
		const fetchMock = vi.fn(async () => new Response(new Uint8Array([37, 80, 68, 70]), { status: 200 }));
		vi.stubGlobal('fetch', fetchMock);
		audit.typeCount(detail().items[0], '3');
		await audit.finalize();
		expect(calls.map((c) => c.cmd).filter((c) => /audit|pdf/.test(c))).toEqual([
			'set_audit_item_count',
			'get_stock_audit',
			'list_stock_audits',
			'finalize_stock_audit',
			'list_stock_audits',
			'save_and_open_pdf'
		]);
		const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
		expect(url).toBe('http://localhost:5150/api/stock/audits/pdf');
		expect((init.headers as Record<string, string>).Authorization).toBe('Bearer cashier-token');
		expect(JSON.parse(String(init.body)).items[2]).toEqual({
			product_name: 'Kábel', expected_quantity: 0, counted_quantity: null, difference: null
		});
		expect(calls.find((c) => c.cmd === 'save_and_open_pdf')?.args).toEqual({
			bytes: [37, 80, 68, 70],
			filename: 'stock-audit-3f2a9c1e.pdf'
		});
		expect(page.message?.text).toBe('Leltár PDF mentve: /home/till/Downloads/stock-audit-3f2a9c1e.pdf');
		expect(audit.finalized).toBe(true);
	});

	it('says where a report saved but not opened lies, not that the export failed', async () => {
		vi.stubGlobal('fetch', vi.fn(async () => new Response(new Uint8Array([37, 80, 68, 70]), { status: 200 })));
		const text = 'A fájl elmentve: /home/till/Downloads/stock-audit-3f2a9c1e.pdf, de nem sikerült megnyitni: kilépési kód 3';
		(failing as Record<string, unknown>).save_and_open_pdf = codedRefusal(text, 'saved_not_opened');
		await audit.exportReport(detail('finalized'));
		expect(page.message).toEqual({ text, error: false });
	});
});

// A case in four colours: each colour is an item of its own, with its own expected stock.
describe('a product in four colours', () => {
	const colours = ['Fekete', 'Kék', 'Piros', 'Zöld'];
	const colourDetail = (): StockAuditDetail => ({
		...detail(),
		items: colours.map((colour, i) => ({
			...item(7, `Szilikon tok – ${colour}`, i === 0 ? 5 : 1),
			id: 20 + i,
			pid: `i${20 + i}`,
			variant_id: 70 + i
		}))
	});

	beforeEach(async () => {
		page.inventory = colours.map((colour, i) => ({
			product_id: 7,
			product_pid: `v${70 + i}`,
			product_name: `Szilikon tok – ${colour}`,
			sku: `TOK-7-${i}`,
			price: 1,
			category_id: 0,
			quantity: i === 0 ? 5 : 1,
			variant_id: 70 + i
		}));
		served = colourDetail;
		await audit.openAudit('3f2a9c1e');
		calls = [];
	});

	it('counts a scanned colour on its own item and saves it for that variant', async () => {
		audit.scanText = 'tok-7-2';
		await audit.submitScan();
		expect(page.message?.text).toBe('⚡ Beolvasva: Szilikon tok – Piros (1 db)');
		expect(audit.counts.get(22)).toBe(1);
		expect(audit.counts.get(20)).toBeNull();
		expect(audit.figures).toMatchObject({ counted: 1, differing: 0, matching: 1 });
		expect(audit.visible[0].id).toBe(22);
		await vi.advanceTimersByTimeAsync(400);
		expect(saves()).toEqual([{ auditPid: detail().audit.pid, productId: 7, counted: 1, variantId: 72 }]);
	});

	it('counts a phone scan of a colour and every count of "Számok mentése" on its variant', async () => {
		await audit.phoneScan({ barcode: 'TOK-7-1', counted_quantity: 3 });
		audit.typeCount(audit.open!.items[3], '2');
		await audit.saveAll();
		expect(saves().map((s) => [s.counted, s.variantId])).toEqual([
			[3, 71],
			[3, 71],
			[2, 73]
		]);
	});

	it('counts a code that names only the product on its first colour', async () => {
		catalog = [{ id: 7, pid: 'p7', name: 'Szilikon tok', sku: 'TOK-7', barcode: '5990007', price: 1 } as Product];
		await products.loadProducts();
		// Listed last, it is still the product's first variant.
		served = () => ({ ...colourDetail(), items: colourDetail().items.reverse() });
		await audit.openAudit('3f2a9c1e');
		audit.scanText = '5990007';
		await audit.submitScan();
		expect(page.message?.text).toBe('⚡ Beolvasva: Szilikon tok – Fekete (1 db)');
		expect(audit.counts.get(20)).toBe(1);
	});

	it("counts a colour's own barcode, from the scanner and from the phone, on that colour", async () => {
		catalog = [
			{
				id: 7,
				pid: 'p7',
				name: 'Szilikon tok',
				sku: 'TOK-7',
				barcode: '5990007',
				price: 1,
				variants: colours.map((colour, i) => ({ id: 70 + i, sku: `TOK-7-${i}`, name: colour, barcode: `599000700${i}` }))
			} as Product
		];
		await products.loadProducts();
		audit.scanText = '5990007003';
		await audit.submitScan();
		expect(page.message?.text).toBe('⚡ Beolvasva: Szilikon tok – Zöld (1 db)');
		await audit.phoneScan({ barcode: '5990007001', counted_quantity: 2 });
		expect([...audit.counts].filter(([, c]) => c != null)).toEqual([
			[21, 2],
			[23, 1]
		]);
	});

	it('keeps the counts of the colours apart in the figures', () => {
		const counts = new Map<number, number | null>([[20, 5], [21, 0], [22, null], [23, 1]]);
		expect(auditFigures(colourDetail().items, counts)).toMatchObject({ counted: 3, deficit: 1, matching: 2 });
	});
});

describe('a scan taken out of a question', () => {
	const PID = '3f2a9c1e-0000-4000-8000-000000000000';

	it.each([
		{ name: 'the deletion, answered Mégse', ask: () => audit.remove(PID), yes: false, count: 1, deleted: false },
		{ name: 'the bulk match, answered Mégse', ask: () => audit.bulkMatch(), yes: false, count: 1, deleted: false },
		{ name: 'the deletion, answered yes', ask: () => audit.remove(PID), yes: true, count: null, deleted: true }
	])('waits for $name, then counts in its audit or is refused', async ({ ask, yes, count, deleted }) => {
		unsubscribeDialog();
		unsubscribeDialog = () => {};
		const toIntake = vi.fn(async () => {});
		const scans = new StockScans(audit, toIntake);
		const asked = ask();
		await vi.advanceTimersByTimeAsync(0);
		const taken = scans.take('TOK-1');
		await vi.advanceTimersByTimeAsync(1000);
		// Nothing changes while the question is open.
		expect([audit.counts.get(1), called('delete_stock_audit'), saves()]).toEqual([null, false, []]);
		resolveDialog(yes);
		await asked;
		await taken;
		await vi.advanceTimersByTimeAsync(1000);
		expect([audit.counts.get(1) ?? null, called('delete_stock_audit')]).toEqual([count, deleted]);
		expect(saves()).toEqual(count ? [expect.objectContaining({ productId: 1, counted: 1 })] : []);
		if (deleted) expect(page.message).toEqual({ text: notOpenAnyMore('TOK-1'), error: true });
		expect(toIntake).not.toHaveBeenCalled();
	});

	it('goes to the intake with no audit open', async () => {
		audit.close();
		const toIntake = vi.fn(async () => {});
		await new StockScans(audit, toIntake).take(' CAB-1 ');
		expect(toIntake).toHaveBeenCalledWith('CAB-1');
	});
});
