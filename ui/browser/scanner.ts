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

/** Gaps between a code's keys (and to its Enter), in ms, by the schedules a counter meets. */
export const SCHEDULES = {
	even: (length: number) => Array<number>(length).fill(10),
	/** 8-55 ms with a middle gap near 23 ms, as a Bluetooth scanner or a busy hub delivers. */
	uneven: (length: number, run = 0) => Array.from({ length }, (_, i) => [8, 12, 15, 19, 23, 23, 26, 30, 41, 47, 55][(i * 7 + run * 3) % 11]),
	pauseMidCode: (length: number) => Array.from({ length }, (_, i) => (i === length >> 1 ? 80 : 10)),
	person: (length: number, run = 0) => Array.from({ length }, (_, i) => 90 + ((i * 37 + run * 11) % 111))
};

let clock = 0;

/**
 * `code` key by key at the gaps given by their own time stamps (the first gap before the second
 * key, the last before Enter), sent as fast as the page takes them: the page judges them by the
 * stamps alone, as it must on a loaded machine.
 */
export async function stampedKeys(page: Page, code: string, gaps: number[], enter = true): Promise<void> {
	const cdp = await session(page);
	// Stamps never run ahead of the clock for long, nor back: each run starts after the last.
	await pause(clock - Date.now());
	let at = Math.max(Date.now(), clock + 100) / 1000;
	const send = async (down: { key: string; text: string; unmodifiedText: string; code?: string; windowsVirtualKeyCode?: number }) => {
		await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', timestamp: at, ...down });
		await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', timestamp: at + 0.001, key: down.key, code: down.code });
	};
	const keys = [...code];
	for (let i = 0; i < keys.length; i++) {
		await send({ key: keys[i], text: keys[i], unmodifiedText: keys[i] });
		at += gaps[i] / 1000;
	}
	if (enter) await send({ key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r', unmodifiedText: '\r' });
	clock = at * 1000;
}
