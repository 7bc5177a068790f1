// Chromium for a browser test file: its worker's, started by the suite's setup
// (chromiumSetup.ts), where there is one; else (the page benchmarks) one of the file's own.
import { chromium, type Browser } from 'playwright-core';
import { inject } from 'vitest';
import { CHROMIUM } from './chromiumOptions.mjs';

declare module 'vitest' {
	export interface ProvidedContext {
		/** The address of each worker's Chromium, by the worker's pool id less one. */
		chromiumEndpoints: string[];
	}
}

/** A Chromium of the caller's own. */
const launchChromium = (): Promise<Browser> => chromium.launch(CHROMIUM);

/** The browser a file's pages open in. Closing it ends only what the file opened there. */
export async function fileChromium(): Promise<Browser> {
	const endpoint = inject('chromiumEndpoints')?.[Number(process.env.VITEST_POOL_ID) - 1];
	return endpoint ? chromium.connect(endpoint) : launchChromium();
}
