// No page shows a button in the browser's own grey nor a field in its inset frame: every visible
// button and text field, the sale and checkout page's plainest ones included, is drawn in the
// pages' style, and a field's hint fits in it whole.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openShift, signIn, startTill, stopAll, type Till } from './till';

let till: Till;
let page: Page;

beforeAll(async () => {
	till = await startTill();
	page = till.page;
	await signIn(till);
});

afterAll(() => stopAll(till));

/** The visible buttons whose background or font is the browser's default, by their text. */
function browserGrey(p: Page): Promise<string[]> {
	return p.evaluate(() => {
		// A button in a shadow root takes none of the page's style: the browser's own look.
		const host = document.createElement('div');
		document.body.append(host);
		const bare = document.createElement('button');
		bare.textContent = 'x';
		host.attachShadow({ mode: 'open' }).append(bare);
		const ua = getComputedStyle(bare);
		const own = { background: ua.backgroundColor, font: ua.fontFamily };
		host.remove();
		return [...document.querySelectorAll('button')]
			.filter((b) => b.getClientRects().length > 0)
			.filter((b) => {
				const css = getComputedStyle(b);
				return css.backgroundColor === own.background || css.fontFamily === own.font;
			})
			.map((b) => (b.getAttribute('aria-label') ?? b.textContent ?? '').trim());
	});
}

/** The visible text fields and pickers framed or lettered as the browser's own, or whose hint is
 *  cut off, by their hint or name. */
function browserFields(p: Page): Promise<string[]> {
	return p.evaluate(() => {
		const host = document.createElement('div');
		document.body.append(host);
		const bare = document.createElement('input');
		host.attachShadow({ mode: 'open' }).append(bare);
		const ua = getComputedStyle(bare);
		const own = { border: ua.borderTopStyle, font: ua.fontFamily, size: ua.fontSize };
		host.remove();
		const pen = document.createElement('canvas').getContext('2d')!;
		const fields = document.querySelectorAll<HTMLInputElement | HTMLSelectElement>(
			'input:not([type=checkbox], [type=radio], [type=range], [type=color], [type=file], [type=hidden]), select'
		);
		return [...fields]
			.filter((f) => f.getClientRects().length > 0)
			.filter((f) => {
				const css = getComputedStyle(f);
				const hint = f.getAttribute('placeholder');
				pen.font = `${css.fontWeight} ${css.fontSize} ${css.fontFamily}`;
				const room = f.clientWidth - parseFloat(css.paddingLeft) - parseFloat(css.paddingRight);
				return (
					css.borderTopStyle === own.border ||
					css.fontFamily === own.font ||
					css.fontSize === own.size ||
					(hint !== null && pen.measureText(hint).width > room)
				);
			})
			.map((f) => (f.getAttribute('placeholder') ?? f.getAttribute('aria-label') ?? f.name ?? f.tagName).trim());
	});
}

const button = (name: string) => page.getByRole('button', { name, exact: true }).first();

describe('buttons', () => {
	it('the sale page, closed register and empty catalog: opening, download, scanner and clearing', async () => {
		await page.goto(`${till.origin}/`);
		for (const name of ['Kasszanyitás', 'Katalógus letöltése a szerverről', 'Mobil szkenner']) await button(name).waitFor();
		await page.locator('.search').fill('nincs ilyen termék');
		await button('Keresés törlése').waitFor();
		expect(await browserGrey(page)).toEqual([]);
		expect(await browserFields(page)).toEqual([]);
	});

	it('the checkout: the exact amount and the number pad', async () => {
		await openShift(page, 20000);
		till.sql(
			`INSERT INTO products (id, pid, name, slug, sku, price, is_active, barcode, updated_at)
			   VALUES (1, 'p-1', 'Szilikon tok', 'tok', 'TOK-1', 1990, 1, '5999000000011', '');
			 INSERT INTO product_variants (id, pid, product_id, sku, name, price, stock_quantity, is_active)
			   VALUES (1, 'v-1', 1, 'TOK-1', 'Fekete', 0, 5, 1);
			 INSERT INTO stock_levels (variant_id, quantity, reserved) VALUES (1, 5, 0);`
		);
		await page.goto(`${till.origin}/`);
		await page.locator('.search').fill('5999000000011');
		await page.locator('.search').press('Enter');
		await button('Vevő / Hűségtag kiválasztása').click();
		await page.getByRole('dialog', { name: 'Vevő & Hűségtag kiválasztása' }).getByRole('textbox').waitFor();
		expect(await browserFields(page)).toEqual([]);
		await button('Bezárás').click();
		await page.getByRole('button', { name: 'Fizetés', exact: true }).click();
		await page.waitForURL(`${till.origin}/checkout`);
		await page.getByRole('button', { name: /^Pontos összeg/ }).waitFor();
		await page.getByLabel('Számbillentyűzet').getByRole('button', { name: '7', exact: true }).waitFor();
		expect(await browserGrey(page)).toEqual([]);
		expect(await browserFields(page)).toEqual([]);
	});

	it('the labels queue: the number of copies', async () => {
		await page.goto(`${till.origin}/labels?sku=TOK-1`);
		await page.getByLabel('Példányszám').waitFor();
		expect(await browserFields(page)).toEqual([]);
	});

	it.each(['/register', '/stock', '/customers', '/refunds', '/reports', '/repairs', '/warranty', '/web-orders', '/labels', '/settings', '/restaurant', '/restaurant/planner', '/ticketing'])(
		'%s',
		async (path) => {
			await page.goto(`${till.origin}${path}`);
			await page.waitForURL(`${till.origin}${path}`);
			await page.locator('main :is(button, h1, h2)').first().waitFor();
			expect(await browserGrey(page)).toEqual([]);
			expect(await browserFields(page)).toEqual([]);
		}
	);
});
