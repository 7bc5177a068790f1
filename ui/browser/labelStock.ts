// The labels page's tests: their till printing through a private CUPS scheduler, the stock they
// print from, and the queue they fill from its picker.
import { afterAll, beforeAll, expect } from 'vitest';
import { saveSettings, signIn, startTill, type Till } from './till';
import { catalogSeed, plainProduct } from './backend';
import { socketPrinter, startCups, type Cups, type SocketPrinter } from './cups';

// The file's till and scheduler, and the socket printer behind each of its queues by the
// queue's name, there once usePrintingTill's hook has started them.
export let till: Till;
export let cups: Cups;
export let printers: Record<string, SocketPrinter> = {};

/** Before the file's tests, a scheduler with a queue for each [name, driver] (raw without a
 *  driver; `defaultQueue` made the default) and a till signed in that prints through it, with
 *  `labelPrinter` chosen as its label printer when given; all stopped after them. */
export function usePrintingTill(
	queues: [name: string, model?: string][],
	{ defaultQueue, labelPrinter }: { defaultQueue?: string; labelPrinter?: string } = {}
) {
	beforeAll(async () => {
		// Should this start fail, the scheduler of a file before is not stopped a second time.
		[till, cups, printers] = [undefined!, undefined!, {}];
		cups = await startCups();
		for (const [name, model] of queues) {
			printers[name] = await socketPrinter();
			cups.addPrinter(name, printers[name], model);
		}
		if (defaultQueue) expect(cups.client(['lpadmin', '-d', defaultQueue]).status).toBe(0);
		till = await startTill({ env: cups.env });
		await signIn(till);
		if (labelPrinter) await saveSettings(till.page, [['label_printer', labelPrinter]]);
	});
	afterAll(async () => {
		await till?.stop();
		for (const printer of Object.values(printers)) await printer.close();
		await cups?.stop();
	});
}

export interface LabelProduct {
	sku: string;
	name: string;
	price: number;
	stock?: number;
}

/** One category of products, each with its one variant and stock, ids from 1. */
export function stockForLabels(till: Till, products: LabelProduct[]): void {
	till.sql(
		catalogSeed(products.map(({ sku, name, price, stock = 3 }, i) => plainProduct({ id: i + 1, pid: `p${i + 1}`, name, sku, price }, stock)))
	);
}

/** A fresh labels page on the template with one copy of each code, picked by its exact SKU. */
export async function queueCodes(till: Till, codes: string[], templateId: string): Promise<void> {
	const { page } = till;
	await page.goto(`${till.origin}/labels`);
	await page.locator('#pos-sel-template').selectOption(templateId);
	const search = page.getByPlaceholder('Keresés név vagy cikkszám (SKU) szerint...');
	for (const code of codes) {
		await search.fill(code);
		const row = page.locator('li').filter({ has: page.locator('.sku', { hasText: new RegExp(`^${code}$`) }) });
		await row.getByRole('button', { name: '+ Címke' }).click();
	}
	await expect.poll(() => page.getByText(/db címke$/).innerText()).toBe(`${codes.length} db címke`);
}
