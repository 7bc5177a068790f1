// Starts the till's loopback host on a fresh data directory and a Chromium that talks to it.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium, type Browser, type Page } from 'playwright-core';

export interface Till {
	address: string; // the LISTENING address, token included
	origin: string;
	dataDir: string; // the till's XDG_DATA_HOME
	browser: Browser;
	page: Page;
	stop(): Promise<void>;
}

function required(name: string): string {
	const v = process.env[name];
	if (!v) throw new Error(`${name} is not set (run through make test)`);
	return v;
}

export async function startTill(): Promise<Till> {
	const exe = required('DORVO_POS_BIN');
	const dir = mkdtempSync(join(tmpdir(), 'dorvo-browser-'));
	const env = {
		...process.env,
		XDG_DATA_HOME: join(dir, 'data'),
		XDG_CONFIG_HOME: join(dir, 'config'),
		XDG_STATE_HOME: join(dir, 'state')
	};
	const host: ChildProcess = spawn(exe, ['--serve'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
	const address = await new Promise<string>((resolve, reject) => {
		const timer = setTimeout(() => reject(new Error('loopback host did not start')), 20_000);
		host.once('exit', (code) => reject(new Error(`loopback host exited with ${code}`)));
		createInterface({ input: host.stdout! }).on('line', (line) => {
			const m = /^LISTENING (\S+)$/.exec(line);
			if (m) {
				clearTimeout(timer);
				resolve(m[1]);
			}
		});
	});
	const browser = await chromium.launch({
		executablePath: process.env.CHROMIUM_BIN ?? '/usr/bin/chromium',
		args: [
			'--no-sandbox',
			'--disable-gpu',
			'--disable-background-networking',
			'--disable-component-update',
			'--disable-sync',
			'--no-first-run'
		]
	});
	const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
	return {
		address,
		origin: new URL(address).origin,
		dataDir: join(dir, 'data'),
		browser,
		page,
		async stop() {
			await browser.close();
			host.kill('SIGTERM');
			await new Promise((r) => host.once('exit', r));
			rmSync(dir, { recursive: true, force: true });
		}
	};
}

/** Calls a command through the page's shell object; a rejection comes back as { err }. */
export async function invoke(page: Page, cmd: string, args: object = {}) {
	return page.evaluate(
		async ([c, a]) => {
			try {
				return { ok: await (window as any).__DORVO_SHELL__.invoke(c, a) };
			} catch (e) {
				return { err: e, type: typeof e };
			}
		},
		[cmd, args] as const
	);
}
