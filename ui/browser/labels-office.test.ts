// The labels page in a shop whose default printer is the office laser (a driver that names A4
// and Letter) and whose label printer's name says nothing of labels: the laser is never given
// a label size nor a label, the printer the cashier picks gets the labels and its size, and
// the pick is kept.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { invoke, settled, signIn, startTill, type Till } from './till';
import { socketPrinter, startCups, type Cups, type SocketPrinter } from './cups';
import { stockForLabels } from './labelStock';

let till: Till;
let cups: Cups;
let laser: SocketPrinter;
let godex: SocketPrinter;

const OFFICE = 'Irodai_Lezer';
const LABELS = 'Godex_G500';

/** What the scheduler keeps of the office queue's paper: its default media, and its driver's
 *  choices with their defaults. */
const office = async () => [await cups.attribute(OFFICE, 'media-default'), cups.client(['lpoptions', '-p', OFFICE, '-l']).out];

beforeAll(async () => {
	cups = await startCups();
	laser = await socketPrinter();
	godex = await socketPrinter();
	cups.addPrinter(OFFICE, laser, 'drv:///sample.drv/generic.ppd');
	cups.addPrinter(LABELS, godex);
	expect(cups.client(['lpadmin', '-d', OFFICE]).status).toBe(0);
	till = await startTill({ env: cups.env });
	await signIn(till);
	stockForLabels(till, [{ sku: 'CAB-1', name: 'USB-C kábel', price: 990, stock: 7 }]);
});

afterAll(async () => {
	await till?.stop();
	await laser?.close();
	await godex?.close();
	await cups?.stop();
});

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
	await expect(laser.nextJob(1000)).rejects.toThrow('nothing reached the printer');

	await card.getByRole('combobox', { name: 'Címkenyomtató' }).selectOption(LABELS);
	await expect.poll(() => invoke(page, 'get_setting', { key: 'label_printer' })).toEqual({ ok: LABELS });
	expect(await page.getByTestId('printer-unchosen').count()).toBe(0);
	// A double click is one press: one job.
	await page.getByRole('button', { name: 'Nyomtatás indítása (1 db)' }).dblclick();
	expect((await godex.nextJob()).toString('latin1').startsWith('%PDF-')).toBe(true);
	await expect.poll(() => result.innerText()).toBe(`Nyomtatás elindítva: 50×30 mm → ${LABELS}`);
	await settled(page);
	await expect(godex.nextJob(1000)).rejects.toThrow('nothing reached the printer');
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
