// The sale page on the screens shops have: with a loyalty customer and a long basket the newest
// lines, the total and the pay button stay in view, the closed-register notice too.
import { expect, it } from 'vitest';
import { scan } from './salePage';
import { ALL_VISIBLE, LINES, attachAnna, basketInView, fillBasket, inView, line, reachSale, page, till, useScreenTill, onEachScreen } from './screen';

useScreenTill();

onEachScreen(() => {
	it('keeps the newest lines, the total and "Fizetés" in view with a loyalty customer and a long basket', async () => {
		await reachSale();
		const lines = page.locator('.basket .line');
		// Each scan's line comes into view by itself.
		await fillBasket((n) => expect.poll(() => inView(line(n))).toBe('visible'));
		await attachAnna();
		// Folded to one line: the name, the tier and the points.
		const fold = page.locator('.loyalty-panel .fold');
		expect((await fold.innerText()).replace(/\s+/g, ' ')).toMatch(/Kiss Anna Ezüst 2400 pont/);
		expect(await fold.getAttribute('aria-expanded')).toBe('false');
		expect(await page.locator('#loyalty-redeem').count()).toBe(0);
		await expect.poll(() => basketInView(LINES)).toEqual(ALL_VISIBLE);

		// A repeated scan raises a line scrolled away at the top: that line comes into view.
		expect(await inView(line(1))).not.toBe('visible');
		await scan(page, 'TOK-1');
		await expect.poll(() => lines.first().locator('.qty-n').innerText()).toBe('2');
		await expect.poll(() => inView(line(1))).toBe('visible');
		await scan(page, `TOK-${LINES}`);
		await expect.poll(() => lines.last().locator('.qty-n').innerText()).toBe('2');
		await expect.poll(() => basketInView(LINES)).toEqual(ALL_VISIBLE);

		// A tap opens the panel's details; the total, the pay button and the newest line stay.
		await fold.click();
		const details = page.locator('.loyalty-panel .details');
		await details.waitFor();
		const shown = (await details.innerText()).replace(/\s+/g, ' ');
		for (const part of ['Hűségszám: 12345678', 'Hűségpontok 2400 pont', 'Ezüst kedvezmény: 5%', 'Következő fokozat: Arany', 'Vevő leválasztása']) {
			expect(shown).toContain(part);
		}
		// The detach button is never cut at the panel's edge; the rows above it scroll to their end whole.
		expect(await inView('.loyalty-panel .detach')).toBe('visible');
		await page.locator('.loyalty-panel .details-scroll').evaluate((el) => (el.scrollTop = el.scrollHeight));
		await expect.poll(() => inView('.loyalty-panel .details-scroll > :last-child')).toBe('visible');
		// Every row of the totals shows: the points discount too.
		await page.locator('#loyalty-redeem').fill('300');
		await expect.poll(() => page.locator('.basket .pos-totals').innerText()).toContain('Pontkedvezmény (300 pont)');
		await expect.poll(async () => [await inView(line(LINES)), await inView('.basket .pos-totals .grand'), await inView('.basket button.pay')]).toEqual(ALL_VISIBLE.slice(2));
		expect(await page.getByRole('button', { name: 'Fizetés', exact: true }).isEnabled()).toBe(true);
		// Another tap folds it again, with the points chosen kept.
		await fold.click();
		await details.waitFor({ state: 'detached' });
		expect(await page.locator('.basket .pos-totals').innerText()).toContain('Pontkedvezmény (300 pont)');
		await expect.poll(() => basketInView(LINES)).toEqual(ALL_VISIBLE);
		// The window itself never scrolls.
		expect(await page.evaluate(() => [document.scrollingElement!.scrollTop, scrollY])).toEqual([0, 0]);
	});

	it('keeps them in view with the closed-register notice', async () => {
		till.sql("UPDATE cash_register_shifts SET status = 'closed' WHERE status = 'open'");
		try {
			// The basket outlives the reload; the loyalty account is asked for again.
			await page.reload();
			await page.getByRole('button', { name: 'Kasszanyitás szükséges' }).waitFor();
			await page.locator('.basket .closed-note').waitFor();
			await expect.poll(() => basketInView(LINES)).toEqual(ALL_VISIBLE);
			await page.getByRole('button', { name: 'Vevő leválasztása', exact: true }).click();
			await attachAnna();
			await expect.poll(() => basketInView(LINES)).toEqual(ALL_VISIBLE);
			expect(await inView('.basket .closed-note button')).toBe('visible');
		} finally {
			till.sql("UPDATE cash_register_shifts SET status = 'open' WHERE id = (SELECT MAX(id) FROM cash_register_shifts)");
		}
		await page.reload();
		await page.getByRole('button', { name: 'Fizetés', exact: true }).waitFor();
		await page.getByRole('button', { name: 'Kosár ürítése' }).click();
		await expect.poll(() => page.locator('.basket .line').count()).toBe(0);
	});
});
