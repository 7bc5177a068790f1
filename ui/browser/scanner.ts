// A keyboard-wedge scanner as the page sees one: its keys a few milliseconds apart by their own
// time stamps, then Enter. The keys go in through the browser's input, so they type into the
// focused field as a scanner's do; their time stamps are set, so a loaded machine that delivers
// them late does not make a person of the scanner.
import type { CDPSession, Page } from 'playwright-core';

const sessions = new WeakMap<Page, Promise<CDPSession>>();

function session(page: Page): Promise<CDPSession> {
	let s = sessions.get(page);
	if (!s) {
		s = page.context().newCDPSession(page);
		sessions.set(page, s);
	}
	return s;
}

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** `code` key by key, `gap` ms apart, and its Enter `gap` ms after the last. */
export async function wedgeScan(page: Page, code: string, gap = 10): Promise<void> {
	const cdp = await session(page);
	let at = Date.now() / 1000;
	const key = async (down: { key: string; text: string; unmodifiedText: string; code?: string; windowsVirtualKeyCode?: number }) => {
		await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', timestamp: at, ...down });
		await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', timestamp: at + 0.001, key: down.key, code: down.code });
		at += gap / 1000;
		await pause(gap);
	};
	for (const ch of code) await key({ key: ch, text: ch, unmodifiedText: ch });
	await key({ key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r', unmodifiedText: '\r' });
}
