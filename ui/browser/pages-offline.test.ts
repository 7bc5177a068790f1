// The pages bring everything they show: a page load asks nothing of another machine and logs
// no console error, the till's font is its own, an address that leads nowhere answers in
// Hungarian, and the on-screen keyboard's keys draw with what the till ships.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signIn, startTill, type Till } from './till';

let till: Till;
const errors: string[] = [];
const outside: string[] = [];
const LOOPBACK = /^(https?|wss?):\/\/(127\.0\.0\.1|localhost)(:\d+)?\//;

beforeAll(async () => {
	till = await startTill();
	const { page } = till;
	page.on('console', (m) => {
		if (m.type() === 'error') errors.push(m.text());
	});
	page.on('pageerror', (e) => errors.push(String(e)));
	// Whatever would leave the machine is recorded and never sent.
	await page.context().route(
		(url) => !LOOPBACK.test(url.href) && url.protocol !== 'data:' && url.protocol !== 'blob:',
		(route) => {
			outside.push(route.request().url());
			return route.abort();
		}
	);
	await signIn(till);
	// Points the till at an address on this machine that answers nothing, so no page asks
	// the built-in backend address.
	for (const key of ['api_url', 'pos_api_url']) {
		await page.evaluate(([k]) => (window as any).__DORVO_SHELL__.invoke('save_setting', { key: k, value: 'http://127.0.0.1:9' }), [key]);
	}
});

afterAll(async () => {
	await till?.stop();
});

describe('the pages on their own', () => {
	it.each(['/login', '/stock', '/customers'])('load %s with no console error and no outside request', async (path) => {
		const { page } = till;
		errors.length = 0;
		await page.goto(`${till.origin}${path}`, { waitUntil: 'networkidle' });
		const font = await page.evaluate(async () => {
			await document.fonts.ready;
			return {
				loaded: [...document.fonts].filter((f) => f.status === 'loaded').map((f) => `${f.family} ${f.weight}`),
				body: getComputedStyle(document.body).fontFamily
			};
		});
		expect(font.body.startsWith('Inter')).toBe(true);
		expect(font.loaded.some((f) => /Inter/.test(f))).toBe(true);
		expect(outside).toEqual([]);
		// The backend stand-in answers nothing: only its failed requests may be reported.
		expect(errors.filter((e) => !/127\.0\.0\.1:9|ERR_CONNECTION_REFUSED|Failed to fetch/.test(e))).toEqual([]);
	});

	it('answers an address that leads nowhere in Hungarian, with a way back to the sale', async () => {
		const { page } = till;
		await page.goto(`${till.origin}/nincs-ilyen-oldal`);
		const box = page.locator('.error-page');
		await box.waitFor();
		const shown = await box.innerText();
		expect(shown).toContain('404');
		expect(shown).toContain('Az oldal nem található');
		expect(shown).not.toMatch(/Not Found/i);
		await box.getByRole('link', { name: 'Vissza az eladáshoz' }).click();
		await page.waitForURL(`${till.origin}/`);
	});

	it('draws the keyboard reset key with no missing glyph', async () => {
		const { page } = till;
		await page.goto(`${till.origin}/customers`);
		await page.getByRole('button', { name: 'Vevő hozzáadása' }).click();
		const name = page.getByPlaceholder('Vevő neve');
		await name.waitFor();
		await name.click();
		const keyboard = page.getByRole('region', { name: 'Képernyő billentyűzet' });
		await keyboard.waitFor();
		const reset = keyboard.getByRole('button', { name: 'Pozíció alaphelyzetbe állítása (alsó középre)' });
		const drawn = await reset.evaluate((b) => {
			const icon = b.querySelector('svg');
			const r = icon?.getBoundingClientRect();
			return { text: b.textContent?.trim(), icon: r ? [Math.round(r.width), Math.round(r.height)] : null };
		});
		// No text for a font to lack: the sign is drawn.
		expect(drawn).toEqual({ text: '', icon: [14, 14] });
		const dir = join(process.cwd(), '..', 'build-cmake', 'browser-shots');
		mkdirSync(dir, { recursive: true });
		await keyboard.locator('.head').screenshot({ path: join(dir, 'keyboard-head.png') });
	});
});
