// The checkout on the screens shops have: with a loyalty customer and a long basket the amount
// due and the pay button stay in view for every payment method.
import { expect, it } from 'vitest';
import { METHOD_PARTS, attachAnna, fillBasket, inView, reachSale, page, till, useScreenTill, onEachScreen } from './screen';

useScreenTill();

onEachScreen(() => {
	it('keeps "Fizetendő" and "Fizetés" in view on the checkout for every method, with a loyalty customer and a long basket', async () => {
		await reachSale();
		await fillBasket();
		await attachAnna();
		await page.getByRole('button', { name: 'Fizetés', exact: true }).click();
		await page.waitForURL(`${till.origin}/checkout`);
		// The points discount, and in cash the rounding, make the totals their tallest.
		// Typed again until it holds: the checkout's own load of the account may land after it.
		await expect
			.poll(async () => {
				await page.locator('#checkout-redeem').fill('301');
				return page.locator('.checkout .pos-totals').innerText();
			})
			.toContain('Pontkedvezmény (301 pont)');
		for (const [method, parts] of METHOD_PARTS) {
			await page.getByRole('button', { name: method, exact: true }).click();
			if (method === 'Készpénz') {
				// Enough handed over that the change shows too.
				for (let i = 0; i < 4; i++) await page.locator('.banknote').filter({ hasText: /^\s*20 000 Ft\s*$/ }).click();
				await expect.poll(() => page.locator('.checkout .pos-totals').innerText()).toContain('5 Ft-os kerekítés');
			}
			const selectors = [...parts, '.checkout .pos-totals .grand', '.checkout button.pay'];
			await expect
				.poll(async () => {
					const seen = [];
					for (const sel of selectors) seen.push(await inView(sel));
					return seen;
				}, { message: method })
				.toEqual(selectors.map(() => 'visible'));
			expect(await page.locator('.checkout .pos-totals .grand dt').innerText()).toMatch(/^Fizetendő/);
			expect(await page.locator('.checkout button.pay').innerText()).toMatch(/^Fizetés /);
		}
		expect(await page.evaluate(() => [document.scrollingElement!.scrollTop, scrollY])).toEqual([0, 0]);

		await page.getByRole('button', { name: 'Bezárás' }).click();
		await page.waitForURL(`${till.origin}/`);
		await page.getByRole('button', { name: 'Kosár ürítése' }).click();
		await expect.poll(() => page.locator('.basket .line').count()).toBe(0);
	});
});
