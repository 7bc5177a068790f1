// The invoice a page printed, as it was put into the print container (which is emptied after
// the print): its figures, to be held against what else shows the sale.
import type { Page } from 'playwright-core';
import { expect } from 'vitest';

export interface PrintedInvoice {
	/** Each table row's last cell (its gross), lines and discounts. */
	rows: string[];
	net: string;
	vat: string;
	/** Empty without a rounding row. */
	rounding: string;
	total: string;
}

/** Keeps the next invoice the page puts into its print container; call before the press. */
export async function keepPrintedInvoice(page: Page): Promise<void> {
	await page.evaluate(() => {
		const w = window as unknown as { __printedInvoice?: string };
		delete w.__printedInvoice;
		new MutationObserver(() => {
			const doc = document.querySelector('#pos-print-root');
			if (doc?.querySelector('.totals .grand')) w.__printedInvoice ??= doc.innerHTML;
		}).observe(document.body, { childList: true, subtree: true });
	});
}

/** The kept invoice's figures, once it has been printed. */
export async function printedInvoice(page: Page): Promise<PrintedInvoice> {
	await expect.poll(() => page.evaluate(() => (window as unknown as { __printedInvoice?: string }).__printedInvoice != null)).toBe(true);
	return page.evaluate(() => {
		const root = document.createElement('div');
		root.innerHTML = (window as unknown as { __printedInvoice: string }).__printedInvoice;
		const last = (el: Element | null | undefined) => el?.lastElementChild?.textContent ?? '';
		const row = (label: string) => last([...root.querySelectorAll('.totals .row')].find((r) => r.textContent!.startsWith(label)));
		return {
			rows: [...root.querySelectorAll('tbody tr')].map((tr) => last(tr)),
			net: row('Nettó összeg'),
			vat: row('ÁFA összeg'),
			rounding: row('Kerekítés'),
			total: last(root.querySelector('.totals .grand'))
		};
	});
}
