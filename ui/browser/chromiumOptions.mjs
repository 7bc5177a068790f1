// Debian's Chromium, as every browser test starts it.
export const CHROMIUM = {
	executablePath: process.env.CHROMIUM_BIN ?? '/usr/bin/chromium',
	args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run']
};
