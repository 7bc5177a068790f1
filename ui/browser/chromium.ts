// Chromium for the browser tests: one for each worker process, started with its first file and
// kept for the files after it (the suite runs a worker's files in one process, and starting
// Chromium costs seconds of the machine's time). Driving it from the worker itself spares every
// protocol message a second hop through a server process of its own.
import { chromium, type Browser, type BrowserContext, type BrowserContextOptions, type Page } from 'playwright-core';
import { CHROMIUM } from './chromiumOptions.mjs';

/** A file's (or a till's) share of its worker's Chromium: closing it ends only what it opened. */
export interface FileBrowser {
	newContext(options?: BrowserContextOptions): Promise<BrowserContext>;
	/** A page in a browser context of its own. */
	newPage(options?: BrowserContextOptions): Promise<Page>;
	close(): Promise<void>;
}

let running: Promise<Browser> | undefined;

function workerChromium(): Promise<Browser> {
	if (!running) {
		const started = chromium.launch(CHROMIUM);
		running = started;
		// A browser that crashed or was closed is started again for the next file.
		started.then(
			(b) => b.on('disconnected', () => running === started && (running = undefined)),
			() => running === started && (running = undefined)
		);
	}
	return running;
}

export async function fileChromium(): Promise<FileBrowser> {
	const browser = await workerChromium();
	const opened = new Set<BrowserContext>();
	const newContext = async (options?: BrowserContextOptions) => {
		const context = await browser.newContext(options);
		opened.add(context);
		context.on('close', () => opened.delete(context));
		return context;
	};
	return {
		newContext,
		newPage: async (options) => (await newContext(options)).newPage(),
		async close() {
			await Promise.all([...opened].map((c) => c.close().catch(() => {})));
		}
	};
}
