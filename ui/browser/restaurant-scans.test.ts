// A keyboard-wedge scanner whose keys come unevenly (as over Bluetooth or a busy hub), judged by
// the keys' own time stamps, at the restaurant page: nothing of a scan goes into the custom
// line's quantity, and its Enter deletes no line; the page takes no scans and says so. A
// waiter's own keys, further apart, type as ever.
import { describe, expect, it } from 'vitest';
import { settled } from './till';
import { DISHES, openTable, orderFromMenu, page, panel, poll, tablesInRow, TEREM, useRestaurant } from './restaurant';
import { SCHEDULES, stampedKeys } from './scanner';

useRestaurant({ zones: [TEREM], tables: tablesInRow([[11, 1, 4], [12, 2, 4]]), products: [DISHES.gulyas, DISHES.sor] }, 1);

const runs = [SCHEDULES.even(13), SCHEDULES.pauseMidCode(13), ...Array.from({ length: 50 }, (_, run) => SCHEDULES.uneven(13, run))];
const refused = (code: string) => `Beolvasás elutasítva (${code}): ezen az oldalon nincs hová beolvasni.`;
const notice = () => page.locator('.scan-notice').innerText();

describe('scans whose keys come unevenly', () => {
	it("type nothing into the custom line's quantity; a waiter's quantity is typed", async () => {
		await openTable(page, 1, 2);
		const menu = await orderFromMenu(page, 1, ['Gulyásleves']);
		const quantity = menu.getByLabel('Db');
		await quantity.focus();
		for (const [i, gaps] of runs.entries()) {
			const code = `5992${String(i).padStart(9, '0')}`;
			await stampedKeys(page, code, gaps);
			await poll(notice).toBe(refused(code));
			expect(await quantity.inputValue()).toBe('1');
		}
		await quantity.fill('');
		await stampedKeys(page, '16', SCHEDULES.person(2), false);
		await poll(() => quantity.inputValue()).toBe('16');
		await menu.getByRole('button', { name: 'Bezárás' }).last().click();
		await menu.waitFor({ state: 'detached' });
	});

	it('answer no delete-line question', async () => {
		await openTable(page, 2, 2);
		const menu = await orderFromMenu(page, 2, ['Gulyásleves']);
		await menu.getByRole('button', { name: 'Bezárás' }).last().click();
		await menu.waitFor({ state: 'detached' });
		const lines = panel(page).locator('.line');
		await panel(page).getByRole('button', { name: 'Tétel törlése' }).click();
		const question = page.getByRole('alertdialog');
		await poll(() => question.innerText()).toContain('Biztosan törlöd ezt a tételt a rendelésből?');
		const cancel = question.getByRole('button', { name: 'Mégse' });
		for (const [i, gaps] of runs.entries()) {
			const code = `5993${String(i).padStart(9, '0')}`;
			await stampedKeys(page, code, gaps);
			await poll(notice).toBe(refused(code));
			expect(await question.isVisible()).toBe(true);
		}
		await settled(page);
		expect(await lines.count()).toBe(1);
		await cancel.click();
		await question.waitFor({ state: 'detached' });
		expect(await lines.count()).toBe(1);
	});
});
