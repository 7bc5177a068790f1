// The labels page with a shop's one ordinary printer: a CUPS queue that is not the default and
// whose name, model and paper say nothing of labels. The page asks whether it is the label
// printer, and once the cashier says so prints to it and says so.
import { beforeAll, expect, it } from 'vitest';
import { cups, printers, stockForLabels, till, usePrintingTill } from './labelStock';

usePrintingTill([['Irodai_HP']]);
beforeAll(() => stockForLabels(till, [{ sku: 'CAB-1', name: 'USB-C kábel', price: 990, stock: 7 }]));

it('prints to the one printer once it is chosen, which is not the default, and names it', async () => {
	expect(cups.client(['lpstat', '-d']).out).not.toContain('Irodai_HP');
	const { page } = till;
	const card = page.getByTestId('printer-card');
	await page.goto(`${till.origin}/labels?sku=CAB-1`);
	await expect.poll(() => card.innerText()).toContain('🖨️ Nincs kiválasztott címkenyomtató');
	await card.getByRole('combobox', { name: 'Címkenyomtató' }).selectOption('Irodai_HP');
	await expect.poll(() => card.innerText()).toContain('🖨️ Irodai_HP');
	await page.getByRole('button', { name: 'Nyomtatás indítása (1 db)' }).click();
	const job = (await printers.Irodai_HP.nextJob()).toString('latin1');
	expect(job.startsWith('%PDF-')).toBe(true);
	await expect.poll(() => page.getByTestId('print-result').innerText()).toBe('Nyomtatás elindítva: 50×30 mm → Irodai_HP');
});
