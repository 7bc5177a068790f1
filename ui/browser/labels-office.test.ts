// The labels page in a shop whose default printer is an office laser by a maker of label
// printers too (A4 and Letter), beside a label printer that says nothing of itself and a queue
// named for labels that takes A4 alone. A whole session: the page asks for the label printer
// and changes no queue until one is chosen, a queue without the label's size is refused
// before anything about it changes, and the chosen label printer alone ends with other
// options than it had.
import { beforeAll, expect, it } from 'vitest';
import { invoke, settled } from './till';
import { testPpd } from './cups';
import { cups, printers, stockForLabels, till, usePrintingTill } from './labelStock';

const OFFICE = 'Brother_HL_L2350DW';
const LABELS = 'Godex_G500';
const A4_ONLY = 'Label_A4_only';
const QUEUES = [OFFICE, LABELS, A4_ONLY];

/** Every queue's options as `lpoptions -p` lists them. */
const options = () => Object.fromEntries(QUEUES.map((q) => [q, cups.client(['lpoptions', '-p', q]).out]));

usePrintingTill([[OFFICE, testPpd('office-laser')], [LABELS], [A4_ONLY, testPpd('a4-only')]], { defaultQueue: OFFICE });
beforeAll(() => stockForLabels(till, [{ sku: 'CAB-1', name: 'USB-C kábel', price: 990, stock: 7 }]));

it('changes no queue but the label printer the cashier chooses, and prints there alone', async () => {
	// The label printer holds an earlier day's size. (The scheduler lists a driver's own default
	// paper among a queue's options only from the first change of any queue's paper on, as the
	// A4 queues' media=iso_a4_210x297mm: made before the baseline, the lists show what the
	// session changed and nothing else.)
	expect(cups.client(['lpadmin', '-p', LABELS, '-o', 'media-default=Custom.40x20mm']).status).toBe(0);
	const before = options();
	expect(before[A4_ONLY]).toContain('media=iso_a4_210x297mm');
	expect(before[OFFICE]).toContain("printer-make-and-model='Brother HL-L2350DW series'");
	const { page } = till;
	const card = page.getByTestId('printer-card');
	const picker = card.getByRole('combobox', { name: 'Címkenyomtató' });
	const result = page.getByTestId('print-result');
	const press = () => page.getByRole('button', { name: 'Nyomtatás indítása (1 db)' }).click();
	await page.goto(`${till.origin}/labels?sku=CAB-1`);

	// Nobody has chosen and no queue says it prints labels: the page asks, and the default is
	// not taken for a label printer.
	await expect.poll(() => card.locator('strong').innerText()).toBe('🖨️ Nincs kiválasztott címkenyomtató');
	expect(await page.getByTestId('printer-unchosen').innerText()).toBe(
		'Válassza ki, melyik nyomtató a címkenyomtató: addig a pénztár egyik nyomtató beállításait sem módosítja.'
	);
	expect(await card.getByRole('button', { name: 'Méret beállítása (50×30 mm)' }).isDisabled()).toBe(true);
	await page.locator('#pos-sel-template').selectOption('60x40');
	await page.locator('#pos-sel-template').selectOption('50x30');
	const opened = till.opened().length;
	await press();
	await expect.poll(() => result.innerText()).toBe('Nincs kiválasztott címkenyomtató: a címkék a nyomtatási ablakon át nyomtathatók.');
	// The host has no label window: the labels open outside, under their own name.
	await expect.poll(() => till.opened().length).toBe(opened + 1);
	expect(till.opened().at(-1)).toMatch(/\/Címkék-[0-9a-f-]{36}\.html$/);
	await settled(page);
	expect(options()).toEqual(before);

	// A queue chosen whose paper has no such label: refused before anything about it changes,
	// on a template change, a calibration and a print alike.
	await picker.selectOption(A4_ONLY);
	await expect.poll(() => invoke(page, 'get_setting', { key: 'label_printer' })).toEqual({ ok: A4_ONLY });
	await page.locator('#pos-sel-template').selectOption('60x40');
	const refusal = `A(z) „${A4_ONLY}” nyomtató papírméretei között nincs 60×40 mm-es címke`;
	await card.getByRole('button', { name: 'Méret beállítása (60×40 mm)' }).click();
	await expect.poll(() => card.getByRole('status').innerText()).toBe(`Hiba a beállításkor: ${refusal}`);
	await press();
	await expect.poll(() => result.innerText()).toContain(refusal);
	expect(await result.getAttribute('role')).toBe('alert');
	await settled(page);
	expect(options()).toEqual(before);

	// The label printer chosen: sized and printed on, one job for a double click.
	await picker.selectOption(LABELS);
	await expect.poll(() => invoke(page, 'get_setting', { key: 'label_printer' })).toEqual({ ok: LABELS });
	expect(await page.getByTestId('printer-unchosen').count()).toBe(0);
	await page.locator('#pos-sel-template').selectOption('50x30');
	await page.getByRole('button', { name: 'Nyomtatás indítása (1 db)' }).dblclick();
	expect((await printers[LABELS].nextJob()).toString('latin1').startsWith('%PDF-')).toBe(true);
	await expect.poll(() => result.innerText()).toBe(`Nyomtatás elindítva: 50×30 mm → ${LABELS}`);
	await settled(page);
	await expect(printers[LABELS].nextJob(1000)).rejects.toThrow('nothing reached the printer');
	expect(await cups.attribute(LABELS, 'media-default')).toEqual(['Custom.50x30mm']);

	// The A4 sheet goes through the window: the message is its own, not the roll's.
	await page.evaluate(() => (window.print = () => {}));
	await page.locator('#pos-sel-template').selectOption('a4_24');
	await press();
	await expect.poll(() => result.innerText()).toBe('A4 etikett ív a nyomtatási ablakba: 1 címke, 1 lap');
	expect(await result.getAttribute('role')).toBe('status');

	// The choice is kept for the next visit.
	await page.goto(`${till.origin}/labels?sku=CAB-1`);
	await expect.poll(() => card.locator('strong').innerText()).toBe(`🖨️ ${LABELS}`);
	await settled(page);

	for (const queue of [OFFICE, A4_ONLY]) await expect(printers[queue].nextJob(500)).rejects.toThrow('nothing reached the printer');
	const after = options();
	expect({ ...after, [LABELS]: '' }).toEqual({ ...before, [LABELS]: '' });
	expect(before[LABELS]).toContain('media=Custom.40x20mm');
	expect(after[LABELS]).toContain('media=Custom.50x30mm');
});
