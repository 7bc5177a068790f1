// One Chromium behind a Playwright server, for the browser tests' files to connect to
// (chromiumSetup.ts starts one for each worker). Prints "LISTENING <ws address>" and runs until
// its standard input closes. Its own process, so that each worker's protocol traffic is
// handled apart, as when a file starts its own browser.
import { chromium } from 'playwright-core';
import { CHROMIUM } from './chromiumOptions.mjs';

const server = await chromium.launchServer(CHROMIUM);
process.stdout.write(`LISTENING ${server.wsEndpoint()}\n`);
process.stdin.resume();
process.stdin.on('end', async () => {
	await server.close();
	process.exit(0);
});
