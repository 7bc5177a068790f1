// The pages bring everything they show: a page load asks nothing of another machine and logs
// no console error, the till's font is its own, an address that leads nowhere answers in
// Hungarian, and the on-screen keyboard's keys draw with what the till ships.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeShop, setShop } from './shop';
import { invoke, signIn, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';

let till: Till;
let backend: FakeBackend;
const errors: string[] = [];
const outside: string[] = [];
const LOOPBACK = /^(https?|wss?):\/\/(127\.0\.0\.1|localhost)(:\d+)?\//;

beforeAll(async () => {
	// A small shop on this machine, so that every page has the backend it asks for.
	backend = await startFakeBackend();
	const shop = makeShop(20, 3);
	await setShop(backend, shop);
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
	const farFuture = String(Math.floor(Date.now() / 1000) + 86_400);
	for (const [key, value] of [
		['api_url', backend.url],
		['pos_api_url', backend.url],
		['pos_token', shop.device_token],
		['pos_token_expires', farFuture]
	]) {
		await invoke(page, 'save_setting', { key, value });
	}
});

afterAll(() => stopAll(till, backend));

describe('the pages on their own', () => {
	it.each(['/login', '/', '/stock', '/customers'])('load %s with no console error and no outside request', async (path) => {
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
		expect(errors).toEqual([]);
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
		await page.getByRole('button', { name: 'Vevő hozzáadása', exact: true }).click();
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
