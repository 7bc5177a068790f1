// The restaurant page with its backend held (every request taken, none answered), in Chromium
// against the real core and the stand-in backend's restaurant service: the page says that the
// tables could not be read, keeps the floor it last read (also when opened again), and reads
// the floor anew on "Újra" once the backend is back.
import { afterAll, describe, expect, it } from 'vitest';
import { comeBack, goAway } from './outage';
import type { FakeBackend } from './till';
import { backend, page, poll, seedFloor, tableOnPlan, tablesInRow, TEREM, till, useRestaurant } from './restaurant';

const FLOOR = {
	zones: [TEREM],
	tables: tablesInRow([
		[11, 1, 4],
		[12, 2, 2]
	])
};

useRestaurant(FLOOR, 2);

/** What listens at the backend's address once the test has taken the first one away. */
let stand: FakeBackend | null = null;
afterAll(async () => {
	await stand?.stop();
});

const problem = () => page.getByRole('alert').filter({ hasText: 'Az asztalok betöltése sikertelen' });
/** The page gives up on the backend after its own 15 s; a little more for the machine. */
const saysItSoon = () =>
	expect
		.poll(() => problem().count(), { timeout: 25_000 })
		.toBe(1);
const freeCount = () => page.locator('[data-count="free"]').innerText();

describe('the restaurant with its backend held', () => {
	it('says so with a way to try again, keeps the last floor, and reads it anew once the backend is back', async () => {
		stand = await goAway(backend, backend.url, 'held');
		await page.getByRole('button', { name: 'Frissítés' }).click();
		await saysItSoon();
		expect(await problem().innerText()).toMatch(
			/^Az asztalok betöltése sikertelen: A szerver 15 másodpercen belül nem válaszolt\.\s+Az utoljára betöltött állapot látható\./
		);
		expect([await tableOnPlan(page, 1).count(), await tableOnPlan(page, 2).count(), await freeCount()]).toEqual([1, 1, '🟢 2 Szabad']);

		// Away to the planner and back: the page opened again shows the floor it had, not an empty one.
		await page.getByRole('link', { name: 'Alaprajz Tervező' }).click();
		await page.waitForURL(`${till.origin}/restaurant/planner`);
		await page.getByRole('link', { name: 'Vissza az Asztalokhoz' }).click();
		await page.waitForURL(`${till.origin}/restaurant`);
		await tableOnPlan(page, 2).waitFor({ timeout: 3_000 });
		expect(await freeCount()).toBe('🟢 2 Szabad');
		await saysItSoon();

		stand = await comeBack(stand, backend.url);
		await seedFloor(backend.url, { ...FLOOR, tables: [...FLOOR.tables, ...tablesInRow([[13, 3, 6]]).map((t) => ({ ...t, pos_x: 460 }))] });
		await problem().getByRole('button', { name: 'Újra' }).click();
		await tableOnPlan(page, 3).waitFor();
		await poll(() => problem().count()).toBe(0);
		expect(await freeCount()).toBe('🟢 3 Szabad');
	}, 120_000);
});
