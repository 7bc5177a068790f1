// A keyboard-wedge scanner's 13 keys at 10 ms and Enter while the stock page asks a question that
// deletes or overwrites, and while an item's count field has the focus: the question stays open
// and pos.db keeps the audit and its counts; the scan counts in the audit once the question is
// answered "Mégse", and the count field keeps its figure. The same holds for scans whose keys
// come unevenly (judged by their own time stamps), fifty and more of them; a person's count is typed.
import { describe, expect, it } from 'vitest';
import { settled } from './till';
import { catalogSeed, plainProduct } from './backend';
import { message, startAudit, till, useStockPage } from './stockPage';
import { SCHEDULES, stampedKeys, wedgeScan } from './scanner';

const SEED = catalogSeed([
	plainProduct({ id: 1, pid: 'p-tok', name: 'Szilikon tok', sku: 'TOK-1', price: 2990, barcode: '5990000000011' }, 5),
	plainProduct({ id: 2, pid: 'p-fol', name: 'Üvegfólia', sku: 'FOL-1', price: 1490, barcode: '5990000000028' }, 6),
	plainProduct({ id: 3, pid: 'p-cab', name: 'Kábel', sku: 'CAB-1', price: 990, barcode: '5990000000035' }, 3)
]);

useStockPage(SEED);

/** The newest audit as pos.db holds it: its status, and each product's count ('' uncounted). */
function stored() {
	const [status] = till.sql(`SELECT status FROM stock_audits ORDER BY id DESC LIMIT 1;`);
	const counts = till.sql(
		`SELECT product_id || ':' || IFNULL(counted_quantity, '') FROM stock_audit_items
		 WHERE audit_id = (SELECT MAX(id) FROM stock_audits) ORDER BY product_id;`
	);
	return { status, counts };
}

/** A new audit with the tok counted once, through the scanner field, and saved. */
async function auditWithOneCount() {
	const editor = await startAudit();
	await till.page.keyboard.type('TOK-1\n');
	await expect.poll(() => stored().counts).toEqual(['1:1', '2:', '3:']);
	return editor;
}

describe('a scan while a question is open', () => {
	it.each([
		{ press: 'Leltár törlése', asks: 'Törli a nyitott leltárt?' },
		{ press: '✓ Hátralévők egyeztetése (2 db)', asks: 'Mind a(z) 2 hátralévő termék számolt készletét beállítja a várt mennyiségre?' }
	])('answers nothing to "$press" and counts once it is answered Mégse', async ({ press, asks }) => {
		const { page } = till;
		const editor = await auditWithOneCount();
		await editor.getByRole('button', { name: press, exact: true }).click();
		const question = page.getByRole('alertdialog');
		expect(await question.innerText()).toContain(asks);
		const cancel = question.getByRole('button', { name: 'Mégse' });
		await expect.poll(() => cancel.evaluate((el) => el === document.activeElement)).toBe(true);

		await wedgeScan(page, '5990000000028');
		await settled(page);
		expect(await question.isVisible()).toBe(true);
		expect(stored()).toEqual({ status: 'open', counts: ['1:1', '2:', '3:'] });

		await cancel.click();
		await question.waitFor({ state: 'detached' });
		await expect.poll(() => message().innerText()).toBe('⚡ Beolvasva: Üvegfólia (1 db)');
		await expect.poll(() => stored()).toEqual({ status: 'open', counts: ['1:1', '2:1', '3:'] });
	});
});

describe('a scan into a count field', () => {
	it('keeps the field at its figure and counts the scanned product', async () => {
		const { page } = till;
		const editor = await auditWithOneCount();
		const field = editor.locator('.row', { hasText: 'Szilikon tok' }).getByLabel('Számolt készlet');
		await field.focus();
		await wedgeScan(page, '5990000000035');
		await expect.poll(() => message().innerText()).toBe('⚡ Beolvasva: Kábel (1 db)');
		expect(await field.inputValue()).toBe('1');
		await expect.poll(() => stored().counts).toEqual(['1:1', '2:', '3:1']);
	});
});

describe('scans whose keys come unevenly', () => {
	const CODE = '5990000000035';
	const runs = [SCHEDULES.even(CODE.length), SCHEDULES.pauseMidCode(CODE.length), ...Array.from({ length: 50 }, (_, run) => SCHEDULES.uneven(CODE.length, run))];

	it("count the product and leave a count field alone under every schedule; a person's count is typed", async () => {
		const { page } = till;
		const editor = await auditWithOneCount();
		const field = editor.locator('.row', { hasText: 'Szilikon tok' }).getByLabel('Számolt készlet');
		for (const [i, gaps] of runs.entries()) {
			// A counted row is drawn again at the top of the list, its field anew.
			await field.focus();
			await stampedKeys(page, CODE, gaps);
			await expect.poll(() => message().innerText()).toBe(`⚡ Beolvasva: Kábel (${i + 1} db)`);
			expect(await field.inputValue()).toBe('1');
		}
		await expect.poll(() => stored().counts).toEqual(['1:1', '2:', `3:${runs.length}`]);

		await field.fill('');
		await field.focus();
		await stampedKeys(page, '16', SCHEDULES.person(2), false);
		await expect.poll(() => field.inputValue()).toBe('16');
		await expect.poll(() => stored().counts).toEqual(['1:16', '2:', `3:${runs.length}`]);
	});

	it('answer no question: "Leltár törlése" stays asked, and the scans count once it is answered Mégse', async () => {
		const { page } = till;
		const editor = await auditWithOneCount();
		await editor.getByRole('button', { name: 'Leltár törlése', exact: true }).click();
		const question = page.getByRole('alertdialog');
		for (const gaps of runs) await stampedKeys(page, CODE, gaps);
		await settled(page);
		expect(await question.isVisible()).toBe(true);
		expect(stored()).toEqual({ status: 'open', counts: ['1:1', '2:', '3:'] });
		await question.getByRole('button', { name: 'Mégse' }).click();
		await expect.poll(() => stored().counts, { timeout: 20_000 }).toEqual(['1:1', '2:', `3:${runs.length}`]);
	});
});
