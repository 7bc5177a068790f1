// Presses as a hurried cashier makes them on a control that must act once: a double click, and
// two clicks at one spot while what the first one sent is still on its way. The pointer stays
// where the first click was, so a control that moved in under it meanwhile gets the second.
import type { Locator, Page, Request, Route } from 'playwright-core';
import { expect } from 'vitest';

/** Closes the on-screen keyboard a field opened, so that it covers no control the test presses. */
export async function closeKeyboard(page: Page): Promise<void> {
	const keyboard = page.getByRole('region', { name: 'Képernyő billentyűzet' });
	if ((await keyboard.count()) > 0) {
		await keyboard.getByRole('button', { name: '✓ Kész' }).click();
		await keyboard.waitFor({ state: 'detached' });
	}
}

/** What the first click sends and the test holds: a command of the core's, or a backend path. */
export type Held = { cmd: string } | { path: string };

function isHeld(held: Held, req: Request): boolean {
	const path = new URL(req.url()).pathname;
	if ('path' in held) return path === held.path;
	if (path !== '/__dorvo__/invoke') return false;
	try {
		return JSON.parse(req.postData() ?? '{}').cmd === held.cmd;
	} catch {
		return false;
	}
}

/** Clicks the control's middle, holds what that sends until a second click at the same spot has
 *  been made, then lets it go. The control must still be what lies under the pointer then. */
export async function clickTwiceWhileHeld(page: Page, control: Locator, held: Held): Promise<void> {
	await control.scrollIntoViewIfNeeded();
	const pressed = (await control.elementHandle())!;
	const box = (await pressed.boundingBox())!;
	const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
	let arrived = false;
	let release = () => {};
	const gate = new Promise<void>((r) => (release = r));
	const holding: Promise<void>[] = [];
	const hold = (route: Route) => {
		if (!isHeld(held, route.request())) return route.fallback();
		arrived = true;
		const going = gate.then(() => route.continue());
		holding.push(going);
		return going;
	};
	// Routing turns the browser's cache off, so it lasts only for the press.
	await page.route('**/*', hold);
	try {
		await page.mouse.click(x, y);
		await expect.poll(() => arrived).toBe(true);
		const under = await pressed.evaluate((el, [px, py]) => {
			const at = document.elementFromPoint(px, py);
			return at === null || el.contains(at) ? '' : (at.textContent ?? at.tagName).trim().slice(0, 60);
		}, [x, y]);
		expect(under, 'what came under the pointer while the press was handled').toBe('');
		await page.mouse.click(x, y);
	} finally {
		release();
		await Promise.all(holding);
		await page.unroute('**/*', hold);
	}
}

export type Press = (page: Page, control: Locator, held: Held) => Promise<void>;

export const PRESSES: [string, Press][] = [
	['a double click', (_page, control) => control.dblclick()],
	['two clicks while the first is handled', clickTwiceWhileHeld]
];
