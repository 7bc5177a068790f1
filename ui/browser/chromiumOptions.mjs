// Debian's Chromium, as every browser test starts it: its headless build where it is installed
// (setup installs it), which keeps no browser window behind the page and spares the suite a
// good part of its processor time; else the full browser, headless.
import { existsSync } from 'node:fs';

export const HEADLESS_SHELL = '/usr/bin/chromium-headless-shell';

export const CHROMIUM = {
	executablePath: process.env.CHROMIUM_BIN ?? (existsSync(HEADLESS_SHELL) ? HEADLESS_SHELL : '/usr/bin/chromium'),
	args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run']
};
