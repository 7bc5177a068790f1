// The labels page in a shop whose default printer is the office laser (a driver that names A4
// and Letter) and whose label printer's name says nothing of labels: the laser is never given
// a label size nor a label, the printer the cashier picks gets the labels and its size, and
// the pick is kept.
import { beforeAll, expect, it } from 'vitest';
import { invoke, settled } from './till';
import { cups, printers, stockForLabels, till, usePrintingTill } from './labelStock';

const OFFICE = 'Irodai_Lezer';
const LABELS = 'Godex_G500';

/** What the scheduler keeps of the office queue's paper: its default media, and its driver's
 *  choices with their defaults. */
const office = async () => [await cups.attribute(OFFICE, 'media-default'), cups.client(['lpoptions', '-p', OFFICE, '-l']).out];

usePrintingTill([[OFFICE, 'drv:///sample.drv/generic.ppd'], [LABELS]], OFFICE);
beforeAll(() => stockForLabels(till, [{ sku: 'CAB-1', name: 'USB-C kábel', price: 990, stock: 7 }]));

it('leaves the office printer as it was and prints on the label printer the cashier picks', async () => {
	const before = await office();
	expect(before[0]).toEqual(['na_letter_8.5x11in']);
	const { page } = till;
	const card = page.getByTestId('printer-card');
	const result = page.getByTestId('print-result');
	await page.goto(`${till.origin}/labels?sku=CAB-1`);

	// Nobody has chosen yet: the default is shown, and it takes no label size.
	await expect.poll(() => card.locator('strong').innerText()).toBe(`🖨️ ${OFFICE}`);
	expect(await page.getByTestId('printer-unchosen').count()).toBe(1);
	await page.locator('#pos-sel-template').selectOption('60x40');
	await page.locator('#pos-sel-template').selectOption('50x30');
	await page.getByRole('button', { name: 'Nyomtatás indítása (1 db)' }).click();
	await expect.poll(() => result.innerText()).toContain(`„${OFFICE}” nyomtató papírméretei között nincs 50×30 mm-es címke`);
	expect(await result.getAttribute('role')).toBe('alert');
	await settled(page);
	expect(await office()).toEqual(before);
	await expect(printers[OFFICE].nextJob(1000)).rejects.toThrow('nothing reached the printer');

	await card.getByRole('combobox', { name: 'Címkenyomtató' }).selectOption(LABELS);
	await expect.poll(() => invoke(page, 'get_setting', { key: 'label_printer' })).toEqual({ ok: LABELS });
	expect(await page.getByTestId('printer-unchosen').count()).toBe(0);
	// A double click is one press: one job.
	await page.getByRole('button', { name: 'Nyomtatás indítása (1 db)' }).dblclick();
	expect((await printers[LABELS].nextJob()).toString('latin1').startsWith('%PDF-')).toBe(true);
	await expect.poll(() => result.innerText()).toBe(`Nyomtatás elindítva: 50×30 mm → ${LABELS}`);
	await settled(page);
	await expect(printers[LABELS].nextJob(1000)).rejects.toThrow('nothing reached the printer');
	expect(await cups.attribute(LABELS, 'media-default')).toEqual(['Custom.50x30mm']);
	await page.locator('#pos-sel-template').selectOption('40x20');
	await expect.poll(() => cups.attribute(LABELS, 'media-default')).toEqual(['Custom.40x20mm']);
	expect(await office()).toEqual(before);

	// The A4 sheet goes through the window: the message is its own, not the roll's.
	await page.evaluate(() => (window.print = () => {}));
	await page.locator('#pos-sel-template').selectOption('a4_24');
	await page.getByRole('button', { name: 'Nyomtatás indítása (1 db)' }).click();
	await expect.poll(() => result.innerText()).toBe('A4 etikett ív a nyomtatási ablakba: 1 címke, 1 lap');
	expect(await result.getAttribute('role')).toBe('status');

	// The pick is kept for the next visit.
	await page.goto(`${till.origin}/labels?sku=CAB-1`);
	await expect.poll(() => card.locator('strong').innerText()).toBe(`🖨️ ${LABELS}`);
	await settled(page);
	expect(await office()).toEqual(before);
});
