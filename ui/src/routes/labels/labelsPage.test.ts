import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { dialogRequest, resolveDialog } from '$lib/dialogRequest';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import * as print from '$lib/printService';
import { EMPTY_QUEUE_ALERT, LabelsPage, NO_PRINTER, UNCHOSEN_PRINT } from './labelsPage.svelte';

const inventory = [
	{ product_id: 1, product_pid: 'p1', product_name: 'Tok Kék', sku: 'TOK-KEK', price: 2990, category_id: 1, quantity: 3 },
	{ product_id: 2, product_pid: 'p2', product_name: 'Kábel', sku: 'KAB-1', price: 1990, category_id: 1, quantity: 8 }
];

let failing: Set<string>;
let printers: unknown[];
let stored: Record<string, string>;
let invoke: ReturnType<typeof mockShell>;

const called = () => invoke.mock.calls.map(([cmd]) => cmd);

beforeEach(() => {
	failing = new Set();
	printers = [{ name: 'Office', is_default: true }, { name: 'Zebra_GK420', is_label_printer: true }];
	stored = {};
	invoke = mockShell();
	invoke.mockImplementation(async (cmd: string, args: { key?: string; value?: string }) => {
		if (failing.has(cmd)) throw `${cmd} failed`;
		if (cmd === 'get_inventory') return inventory;
		if (cmd === 'list_system_printers') return printers;
		if (cmd === 'configure_printer_label_size') return 'Címkeméret beállítva';
		if (cmd === 'get_setting') return stored[args.key!] ?? null;
		if (cmd === 'save_setting') stored[args.key!] = args.value!;
		return null;
	});
	vi.spyOn(console, 'warn').mockImplementation(() => {});
	vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => removeShell());

async function opened(query = '') {
	const page = new LabelsPage();
	await page.open(new URLSearchParams(query));
	return page;
}

describe('opening', () => {
	it.each([
		['sku=KAB-1&product=2', ['KAB-1']],
		['product=1', ['TOK-KEK']],
		['sku=NOPE', []],
		['', []]
	])('with %j queues %j', async (query, skus) => {
		const page = await opened(query);
		expect(page.queue.map((e) => e.sku)).toEqual(skus);
		expect(page.printerName).toBe('Zebra_GK420');
	});

	it('keeps an empty list when the inventory fails', async () => {
		failing.add('get_inventory');
		const page = await opened('sku=KAB-1');
		expect(page.inventory).toEqual([]);
		expect(page.loading).toBe(false);
	});
});

describe('printing', () => {
	it.each([
		[[{ name: 'Office', is_default: true }, { name: 'Zebra_GK420', is_label_printer: true }], '', 'Zebra_GK420'],
		[[{ name: 'Irodai_nyomtato' }], 'Irodai_nyomtato', 'Irodai_nyomtato'],
		[[{ name: 'A' }, { name: 'B', is_default: true }], 'A', 'A']
	])('among %j with %j chosen prints to the printer the card shows, %j, and names it', async (list, stored_, chosen) => {
		printers = list;
		if (stored_) stored.label_printer = stored_;
		const page = await opened('sku=KAB-1');
		expect(page.selected?.name).toBe(chosen);
		invoke.mockImplementation(async (cmd: string, args: { printerName?: string }) =>
			cmd === 'print_label_direct' ? `Nyomtatás elindítva: 50×30 mm → ${args.printerName}` : null
		);
		await page.print();
		expect(invoke).toHaveBeenCalledWith('print_label_direct', expect.objectContaining({ printerName: chosen }));
		expect(page.printed).toBe(`Nyomtatás elindítva: 50×30 mm → ${chosen}`);
	});

	it('says plainly that no printer is set up, and that a send to the printer failed', async () => {
		printers = [];
		let page = await opened('sku=KAB-1');
		expect([page.showCard, page.noPrinter]).toEqual([false, true]);
		failing.add('print_label_direct');
		await page.print();
		expect(page.printed).toBe(NO_PRINTER);
		printers = [{ name: 'Zebra_GK420', is_label_printer: true }];
		page = await opened('sku=KAB-1');
		expect(page.noPrinter).toBe(false);
		await page.print();
		expect(page.printed).toBe('A(z) Zebra_GK420 nyomtatóra nem sikerült küldeni (print_label_direct failed); a nyomtatási ablak nyílik meg.');
	});

	it('sends one job for a press, however often it comes while the job is on its way', async () => {
		const page = await opened('sku=KAB-1');
		let release!: () => void;
		invoke.mockImplementation((cmd: string) =>
			cmd === 'print_label_direct' ? new Promise((r) => (release = () => r('Nyomtatás elindítva'))) : Promise.resolve(null)
		);
		invoke.mockClear();
		const first = page.print();
		const second = page.print();
		await vi.waitFor(() => expect(called()).toContain('print_label_direct'));
		expect(page.printing).toBe(true);
		release();
		await Promise.all([first, second]);
		expect(called().filter((c) => c === 'print_label_direct')).toHaveLength(1);
		expect(page.printing).toBe(false);
	});

	it('sizes the label printer, then prints straight to it', async () => {
		const page = await opened('sku=KAB-1');
		invoke.mockClear();
		await page.print();
		expect(called()).toEqual(['configure_printer_label_size', 'print_label_direct']);
		expect(invoke.mock.calls[1][1]).toMatchObject({ labelWidthMm: 50, labelHeightMm: 30, printerName: 'Zebra_GK420' });
	});

	it.each([
		[['print_label_direct'], ['print_label_direct', 'print_label_html']],
		[['print_label_direct', 'print_label_html'], ['print_label_direct', 'print_label_html', 'open_html_document']]
	])('when %j fail the label goes on to %j', async (fails, road) => {
		printers = [];
		const page = await opened('sku=KAB-1');
		fails.forEach((f) => failing.add(f));
		invoke.mockClear();
		await page.print();
		expect(called()).toEqual(road);
		expect(invoke.mock.calls[0][1]).toMatchObject({ printerName: '' });
		const opened_ = invoke.mock.calls.find(([c]) => c === 'open_html_document');
		if (opened_) expect(opened_[1]).toMatchObject({ filenamePrefix: 'Címkék' });
	});

	it('names the A4 job after a roll job, not the roll job', async () => {
		vi.spyOn(print, 'printDocument').mockResolvedValue();
		const page = await opened('sku=KAB-1');
		await page.print();
		expect(page.printed).toMatch(/^Nyomtatás elindítva/);
		page.chooseTemplate('a4_24');
		page.allCopies(30);
		await page.print();
		expect([page.printed, page.printFailed]).toEqual(['A4 etikett ív a nyomtatási ablakba: 30 címke, 2 lap', false]);
	});

	it('prints an A4 sheet through the print module without sizing the printer', async () => {
		const printDocument = vi.spyOn(print, 'printDocument').mockResolvedValue();
		const page = await opened('sku=KAB-1');
		invoke.mockClear();
		page.chooseTemplate('a4_24');
		await page.print();
		expect(called()).toEqual([]);
		expect(printDocument).toHaveBeenCalledWith(expect.stringContaining('a4-page'), { widthMm: 210, heightMm: 297 });
	});

	it('asks for a product in the page’s own dialog when the queue is empty', async () => {
		const page = await opened();
		invoke.mockClear();
		const printing = page.print();
		await vi.waitFor(() => expect(get(dialogRequest)).toMatchObject({ kind: 'alert', message: EMPTY_QUEUE_ALERT }));
		resolveDialog(true);
		await printing;
		expect(called()).toEqual([]);
	});
});

describe('barcode refusals', () => {
	it('names a code too long for the bars of this template, and not on a wider one', async () => {
		const page = await opened();
		const entry = { id: 'x', name: 'Tok', sku: 'ABCDEFGHIJKLMN', price: 990, brand: 'Prémium', quantity: 1 };
		expect(page.refusal(entry)).toMatch(/^A „ABCDEFGHIJKLMN” kód túl hosszú ehhez a címkéhez/);
		page.chooseTemplate('60x40');
		expect(page.refusal(entry)).toBeNull();
		expect(page.refusal({ ...entry, sku: 'TOK-É' })).toContain('nem kódolható karakter: É');
	});
});

describe('the quantity box', () => {
	it('counts what the box shows, as it is typed and when it is left', async () => {
		const page = await opened('sku=KAB-1');
		expect(page.typeCopies(0, '100000', false)).toBe('9999');
		expect([page.queue[0].quantity, page.count]).toEqual([9999, 9999]);
		expect(page.typeCopies(0, '', false)).toBe('');
		expect(page.count).toBe(9999);
		expect(page.typeCopies(0, '', true)).toBe('1');
		expect([page.queue[0].quantity, page.count]).toEqual([1, 1]);
	});
});

describe('the label printer', () => {
	const sized = () => invoke.mock.calls.filter(([cmd]) => cmd === 'configure_printer_label_size').map(([, a]) => a.printerName);

	// The office laser is the default, by a maker of label printers too; the label printer says
	// nothing of itself; one more says by its model or paper that it prints labels.
	beforeEach(() => {
		printers = [
			{ name: 'Brother_HL_L2350DW', is_default: true },
			{ name: 'Godex_G500' },
			{ name: 'Zebra_GK420', is_label_printer: true }
		];
	});

	it('asks for the label printer and sizes none until it is chosen, never the office one', async () => {
		printers = printers.slice(0, 2);
		const page = await opened('sku=KAB-1');
		expect([page.showCard, page.selected, page.mayConfigure]).toEqual([true, undefined, false]);
		page.chooseTemplate('60x40');
		await page.calibrate('Brother_HL_L2350DW');
		// As the core does: no printer named, no direct print.
		failing.add('print_label_direct');
		await page.print();
		expect(sized()).toEqual([]);
		expect(invoke).toHaveBeenCalledWith('print_label_direct', expect.objectContaining({ printerName: '' }));
		expect(page.printed).toBe(UNCHOSEN_PRINT);
		failing.delete('print_label_direct');

		await page.choosePrinter('Godex_G500');
		expect(stored).toEqual({ label_printer: 'Godex_G500' });
		page.chooseTemplate('50x30');
		await page.print();
		expect(sized()).toEqual(['Godex_G500', 'Godex_G500']);
		expect(invoke).toHaveBeenLastCalledWith('print_label_direct', expect.objectContaining({ printerName: 'Godex_G500' }));
	});

	it.each([
		['Godex_G500', 'Godex_G500', true],
		['Brother_HL_L2350DW', 'Brother_HL_L2350DW', true],
		// A choice whose printer is gone: the one that says it prints labels.
		['Gone', 'Zebra_GK420', true],
		['', 'Zebra_GK420', true]
	])('opens on the stored choice %j with %j', async (chosen, shown, may) => {
		if (chosen) stored.label_printer = chosen;
		const page = await opened();
		expect([page.selected?.name, page.mayConfigure]).toEqual([shown, may]);
	});

	it('keeps a choice it could not store for the visit and says so', async () => {
		const page = await opened();
		failing.add('save_setting');
		await page.choosePrinter('Godex_G500');
		expect([page.printerName, page.mayConfigure]).toEqual(['Godex_G500', true]);
		expect(page.calibration).toBe('A címkenyomtató választása nem menthető: save_setting failed');
		await page.choosePrinter('Nincs_ilyen');
		expect(page.printerName).toBe('Godex_G500');
	});
});

describe('templates and calibration', () => {
	it('sizes the chosen printer for a roll template and marks a shelf tag', async () => {
		const page = await opened();
		invoke.mockClear();
		page.chooseTemplate('70x35');
		expect(page.settings).toMatchObject({ templateId: '70x35', widthMm: 70, heightMm: 35, isShelfTag: true });
		expect(invoke).toHaveBeenCalledWith('configure_printer_label_size', { printerName: 'Zebra_GK420', widthMm: 70, heightMm: 35 });
		page.chooseTemplate('50x30');
		expect(page.settings.isShelfTag).toBe(false);
	});

	it('shows the calibration answer for 4 s, and a failure until the next success', async () => {
		vi.useFakeTimers();
		try {
			const page = await opened();
			await page.calibrate('Zebra_GK420');
			expect(page.calibration).toBe('Címkeméret beállítva');
			vi.advanceTimersByTime(4000);
			expect(page.calibration).toBe('');
			failing.add('configure_printer_label_size');
			await page.calibrate('Zebra_GK420');
			expect(page.calibration).toBe('Hiba a beállításkor: configure_printer_label_size failed');
			vi.advanceTimersByTime(10_000);
			expect(page.calibration).toContain('Hiba');
		} finally {
			vi.useRealTimers();
		}
	});
});
