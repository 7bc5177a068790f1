// Every header entry of the till on the screens shops have: whole in the row or in "Több", and
// each reaches its page. Then: a printed report's style sheet, left in the page when no
// afterprint event comes, does not restyle the other pages.
import { describe, expect, it } from 'vitest';
import { MAIN, MAIN_PATHS, SCREENS, reach, page, till, seen, useScreenTill, onEachScreen } from './screen';

useScreenTill();

onEachScreen((screen) => {
	it('shows each main entry whole or in "Több", and reaches every page', async () => {
		const layout = await page.evaluate(async () => {
			// The row is fitted anew in the frame after the header's right side changed.
			await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
			const box = (el: Element) => el.getBoundingClientRect();
			const more = box(document.querySelector('.main-nav .more')!);
			const right = box(document.querySelector('.header-right')!);
			return {
				row: [...document.querySelectorAll('.main-nav .nav-row .nav-entry')].map((el) => ({
					label: el.textContent!.trim(),
					// Cut text, or an entry running under the "Több" button.
					whole: el.scrollWidth <= (el as HTMLElement).clientWidth && box(el).right <= more.left + 0.5
				})),
				moreClear: more.right <= right.left + 0.5
			};
		});
		expect(layout.row.filter((e) => !e.whole)).toEqual([]);
		expect(layout.moreClear).toBe(true);
		const shown = layout.row.map((e) => e.label);
		// The row keeps the order; what does not fit is at the top of the menu.
		expect(shown).toEqual(MAIN.slice(0, shown.length));
		await page.locator('.main-nav').getByRole('button', { name: 'Több' }).click();
		const menu = (await page.getByRole('menuitem').allInnerTexts()).map((t) => t.trim());
		expect(menu.slice(0, MAIN.length - shown.length)).toEqual(MAIN.slice(shown.length));
		await page.locator('.main-nav').getByRole('button', { name: 'Több' }).click();

		for (const [i, label] of MAIN.entries()) {
			const where = await reach(label);
			await page.waitForURL(`${till.origin}${MAIN_PATHS[i]}`);
			expect(where).toBe(shown.includes(label) ? 'row' : 'menu');
		}
		await expect.poll(() => page.locator('.main-nav .more-btn.active').count()).toBe(shown.includes('Készlet') ? 0 : 1);
		for (const [label, path] of [
			['Kassza & Zárás', '/register'],
			['Jelentések', '/reports'],
			['Visszáru & Sztornó', '/refunds'],
			['Beállítások', '/settings']
		]) {
			expect(await reach(label)).toBe('menu');
			await page.waitForURL(`${till.origin}${path}`);
		}
		if (screen.width === 1024) {
			// The narrow till is the case that broke: not everything fits here.
			expect(shown.length).toBeLessThan(MAIN.length);
		}
	});
});

describe('after printing a report', () => {
	const look = (selector: string) =>
		page.evaluate((sel) => {
			const el = document.querySelector(sel);
			if (!el) return null;
			const css = getComputedStyle(el);
			return [css.fontSize, css.fontWeight, css.letterSpacing, css.margin, css.padding, css.textAlign, css.borderTopWidth];
		}, selector);

	it("leaves another page's heading and table at their size while the report waits in the container", async () => {
		await page.setViewportSize(SCREENS[0]);
		const targets = [
			// The invoice's ".head h1" and the reports' "h2" and "th, td" would reach these.
			['Visszáru & Sztornó', '/refunds', '.refunds h1'],
			['Kassza & Zárás', '/register', '.page-area h2'],
			['Készlet', '/stock', '.stock-table td']
		] as const;
		/** Each target reached through the header, and how its element looks there. */
		const lookAtEach = async () => {
			const looks: (string[] | null)[] = [];
			for (const [label, path, selector] of targets) {
				await reach(label);
				await page.waitForURL(`${till.origin}${path}`);
				await page.locator(selector).first().waitFor();
				looks.push(await look(selector));
			}
			return looks;
		};
		const before = await lookAtEach();

		await reach('Kassza & Zárás');
		await page.waitForURL(`${till.origin}/register`);
		await page.getByRole('button', { name: 'X-Jelentés' }).click();
		await page.getByRole('dialog', { name: 'X-Jelentés Köztes Bizonylat' }).waitFor();
		await page.getByRole('button', { name: 'Nyomtatás / Mentés PDF-ként' }).click();
		await expect.poll(() => seen.filter((c) => c.cmd === 'print_window').length).toBe(1);
		// No afterprint came: the report and its style sheet are still in the page.
		expect(await page.locator('#pos-print-root style').count()).toBeGreaterThan(0);

		const after = await lookAtEach();
		expect(await page.locator('#pos-print-root').count()).toBe(1);
		expect(after).toEqual(before);
	});
});
