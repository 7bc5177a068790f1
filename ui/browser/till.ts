// Starts the till's loopback host on a fresh data directory and a Chromium that talks to it.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { closeSync, existsSync, mkdtempSync, openSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import type { Page, Request } from 'playwright-core';
import { expect } from 'vitest';
import { fileChromium, type FileBrowser } from './chromium';
import { COMMANDS_HELD } from './commands';
import { HEADLESS_SHELL } from './chromiumOptions.mjs';

export interface Till {
	address: string; // the LISTENING address, token included
	origin: string;
	dataDir: string; // the till's XDG_DATA_HOME
	/** Where the host's log lines go (its standard error, across restarts). */
	log: string;
	/** The stand-in HOME of the till (saved PDFs land in its Downloads). */
	home: string;
	/** What the till asked the desktop's opener (a recording xdg-open) to open, one per call. */
	opened(): string[];
	browser: FileBrowser;
	page: Page;
	/** Runs SQL on the till's pos.db with the sqlite3 program; answers its output lines. */
	sql(statements: string): string[];
	/** Ends the host with SIGKILL, as a power cut would: nothing gets to finish or flush. */
	kill(): Promise<void>;
	/** Kills the host (if it still runs) and starts it again on the same data directory, with a
	 *  new page: the address and origin change and the page's memory (local storage included)
	 *  is gone. The old till object's page is closed; stop the new one. */
	restart(): Promise<Till>;
	stop(): Promise<void>;
}

function required(name: string): string {
	const v = process.env[name];
	if (!v) throw new Error(`${name} is not set (run through make test)`);
	return v;
}

/** The recording opener the till finds first on PATH, unless the test's PATH leads with its own. */
const OPENER_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '../../tests/support/bin');
/** Where the till finds its `chromium` for direct label printing: Debian's headless build, where
 *  it is installed, as the suite's own pages use (chromiumOptions.mjs). */
const LABEL_BROWSER_DIR = resolve(dirname(fileURLToPath(import.meta.url)), 'labelBrowser');

/**
 * A till of its own on a fresh data directory. Its backend is a stand-in from the start (a bare
 * fake backend in `api_url`, stopped with the till): a test that needs a shop points
 * `pos_api_url` or `api_url` at its own, and none ever reaches the built-in address.
 */
export async function startTill(options: { env?: Record<string, string> } = {}): Promise<Till> {
	const exe = required('DORVO_POS_BIN');
	const dir = mkdtempSync(join(tmpdir(), 'dorvo-browser-'));
	const path = options.env?.PATH ?? process.env.PATH ?? '';
	const ownOpener = existsSync(join(path.split(':')[0], 'xdg-open'));
	const env = {
		...process.env,
		XDG_DATA_HOME: join(dir, 'data'),
		XDG_CONFIG_HOME: join(dir, 'config'),
		XDG_STATE_HOME: join(dir, 'state'),
		// Saved documents go to ~/Downloads: the test's own folder, not the user's.
		HOME: join(dir, 'home'),
		DORVO_OPENED_LOG: join(dir, 'opened.txt'),
		...options.env,
		PATH: [...(ownOpener ? [] : [OPENER_DIR]), ...(existsSync(HEADLESS_SHELL) ? [LABEL_BROWSER_DIR] : []), path].join(':')
	};
	const folder: TillFolder = { dir, log: join(dir, 'till.log'), stopped: false };
	folders.add(folder);
	const standIn = await startFakeBackend();
	let host = await startHost(exe, env, folder.log);
	// In place of the built-in address the setup seeds: a test's own pos_api_url or api_url wins.
	await hostCommand(host.address, 'save_setting', { key: 'api_url', value: standIn.url });
	const browser = await fileChromium();
	const newPage = async () => watchRequests(await browser.newPage({ viewport: { width: 1280, height: 800 } }));
	const make = (page: Page): Till => ({
		address: host.address,
		origin: new URL(host.address).origin,
		dataDir: join(dir, 'data'),
		log: folder.log,
		home: join(dir, 'home'),
		opened: () => (existsSync(env.DORVO_OPENED_LOG) ? readFileSync(env.DORVO_OPENED_LOG, 'utf8').split('\n').filter((l) => l !== '') : []),
		browser,
		page,
		sql: (statements) => runSql(findFile(dir, 'pos.db'), statements),
		async kill() {
			await host.end('SIGKILL');
		},
		async restart() {
			await host.end('SIGKILL');
			// The old page belonged to the dead host: its answers never come.
			await page.close().catch(() => {});
			host = await startHost(exe, env, folder.log);
			return make(await newPage());
		},
		async stop() {
			await browser.close();
			await host.end('SIGTERM');
			await standIn.stop();
			folder.stopped = true;
			if (!managed || fileEnded) release(folder);
		}
	});
	return make(await newPage());
}

interface TillFolder {
	dir: string;
	log: string;
	stopped: boolean;
}

// The folders of this file's tills. Under the browser suite's setup a failure keeps them for
// the developer, and they go only once the file has ended well; elsewhere stop() removes its own.
// A worker runs several files in turn with this module loaded once, so each file starts afresh.
const folders = new Set<TillFolder>();
let managed = false;
let fileEnded = false;
let keepFolders = false;

function release(folder: TillFolder) {
	if (!keepFolders) rmSync(folder.dir, { recursive: true, force: true });
	folders.delete(folder);
}

/** Called by the browser suite's setup before each file's first till. What an earlier file's
 *  failure kept stays on disk for the developer. */
export function manageTillFolders(): void {
	managed = true;
	fileEnded = false;
	keepFolders = false;
	folders.clear();
}

/** Keeps every folder of this file's tills and answers their logs, for a failure's report. */
export function keepTillsForFailure(): string[] {
	keepFolders = true;
	return [...folders].map((f) => f.log);
}

/** The file has ended: the folders of its stopped tills go, unless a failure keeps them. */
export function fileOfTillsEnded(): void {
	fileEnded = true;
	for (const f of [...folders]) if (f.stopped) release(f);
}

interface Host {
	address: string;
	/** Sends the signal unless the process has already gone, and waits for its exit. */
	end(signal: 'SIGKILL' | 'SIGTERM'): Promise<void>;
}

async function startHost(exe: string, env: Record<string, string | undefined>, log: string): Promise<Host> {
	// The log lines go to the till's own file, not into the suite's output; a restart appends.
	const err = openSync(log, 'a');
	let child: ChildProcess;
	try {
		child = spawn(exe, ['--serve'], { env, stdio: ['ignore', 'pipe', err] });
	} finally {
		closeSync(err);
	}
	const exited = new Promise<void>((r) => child.once('exit', () => r()));
	const address = await listening(child, `loopback host (log ${log})`);
	return {
		address,
		async end(signal) {
			if (child.exitCode === null && child.signalCode === null) child.kill(signal);
			await exited;
		}
	};
}

/** A command sent to a loopback host without a page, as an installer would. */
async function hostCommand(address: string, cmd: string, args: object): Promise<unknown> {
	const url = new URL(address);
	const res = await fetch(`${url.origin}/__dorvo__/invoke`, {
		method: 'POST',
		headers: { 'Content-Type': 'application/json', 'X-Dorvo-Token': url.searchParams.get('token') ?? '' },
		body: JSON.stringify({ cmd, args })
	});
	const answer = (await res.json()) as { ok?: unknown; err?: unknown };
	if (!res.ok || !('ok' in answer)) throw new Error(`${cmd}: ${res.status} ${JSON.stringify(answer)}`);
	return answer.ok;
}

interface Requests {
	open: Set<Request>;
	started: number;
}

// The requests of each page a till opened (its commands and the pages' own fetches), from
// the moment the page exists.
const requestsOf = new WeakMap<Page, Requests>();

function watchRequests(page: Page): Page {
	const r: Requests = { open: new Set(), started: 0 };
	page.on('request', (req) => {
		r.open.add(req);
		r.started++;
	});
	page.on('requestfinished', (req) => r.open.delete(req));
	page.on('requestfailed', (req) => r.open.delete(req));
	requestsOf.set(page, r);
	return page;
}

/**
 * Resolves once every request the page has sent is answered and nothing new starts while the
 * page runs a task after the answers: what a press, a scan or an answer set off, a second call
 * or a retry included, has been sent and answered by then. A count taken after it is final,
 * which a fixed pause could only hope for.
 */
export async function settled(page: Page, timeout = 15_000): Promise<void> {
	const r = requestsOf.get(page);
	if (!r) throw new Error('settled(): not a page of startTill');
	const until = Date.now() + timeout;
	for (;;) {
		await expect.poll(() => r.open.size, { timeout: Math.max(0, until - Date.now()) }).toBe(0);
		const started = r.started;
		// A task queued behind whatever the answers queued: a request they lead to has started.
		// It also counts the commands a test's hook holds (commands.ts), which are no requests.
		const held = await page.evaluate(
			(key) => new Promise<number>((done) => setTimeout(() => done(Number((window as unknown as Record<string, unknown>)[key] ?? 0)), 0)),
			COMMANDS_HELD
		);
		if (held === 0 && r.open.size === 0 && r.started === started) return;
		if (Date.now() > until) throw new Error('settled(): the page kept sending requests');
		if (held > 0) await new Promise((pause) => setTimeout(pause, 20));
	}
}

/** Where the loopback host's script keeps the session's token in the tab. */
export const TOKEN_STORE_KEY = 'dorvo_session_token';

/** What the pages themselves keep in web storage, as one text: both storages without the
 *  loopback session's token (random hex) and the router's scroll positions (keyed by the time of
 *  each history entry), either of which may hold any run of digits. */
export async function pagesStorage(page: Page): Promise<string> {
	return page.evaluate((key) => {
		const session: Record<string, string> = { ...sessionStorage };
		delete session[key];
		delete session['sveltekit:scroll'];
		return JSON.stringify({ ...localStorage, ...session });
	}, TOKEN_STORE_KEY);
}

/** Calls a command through the page's shell object; a rejection comes back as { err }, and a
 *  coded one (an Error) as its text and { code }. */
export async function invoke(page: Page, cmd: string, args: object = {}) {
	return page.evaluate(
		async ([c, a]) => {
			try {
				return { ok: await (window as any).__DORVO_SHELL__.invoke(c, a) };
			} catch (e) {
				if (e instanceof Error) return { err: e.message, code: (e as Error & { code?: string }).code, type: typeof e };
				return { err: e, type: typeof e };
			}
		},
		[cmd, args] as const
	);
}

/** The address a child prints as "LISTENING <url>". */
function listening(child: ChildProcess, what: string): Promise<string> {
	return new Promise<string>((done, reject) => {
		const timer = setTimeout(() => reject(new Error(`${what} did not start`)), 20_000);
		child.once('exit', (code) => reject(new Error(`${what} exited with ${code}`)));
		createInterface({ input: child.stdout! }).on('line', (line) => {
			const m = /^LISTENING (\S+)$/.exec(line);
			if (m) {
				clearTimeout(timer);
				done(m[1]);
			}
		});
	});
}

function findFile(root: string, name: string): string {
	for (const entry of readdirSync(root, { withFileTypes: true, recursive: true })) {
		if (entry.isFile() && entry.name === name) return join(entry.parentPath, name);
	}
	throw new Error(`no ${name} under ${root}`);
}

function runSql(db: string, statements: string): string[] {
	const r = spawnSync('sqlite3', ['-cmd', '.timeout 5000', db], { input: statements, encoding: 'utf8' });
	if (r.status !== 0) throw new Error(`sqlite3: ${r.stderr || r.error}`);
	return r.stdout.split('\n').filter((l) => l !== '');
}

export interface RecordedRequest {
	method: string;
	target: string;
	path: string;
	headers: [string, string][];
	body: string;
}

export interface FakeBackend {
	url: string;
	/** Adds routes (the script format of tests/support/fake_backend.hpp). */
	script(script: object): Promise<void>;
	requests(): Promise<RecordedRequest[]>;
	/** Forgets the requests recorded so far. */
	clearRequests(): Promise<void>;
	stop(): Promise<void>;
}

/** The standalone fake backend, built beside the till as tests/fake_backend. A port brings a
 *  stopped backend back at its old address. */
export async function startFakeBackend(options: { port?: number } = {}): Promise<FakeBackend> {
	const exe =
		process.env.DORVO_FAKE_BACKEND_BIN ??
		resolve(dirname(required('DORVO_POS_BIN')), '../../tests/fake_backend');
	// It runs until its standard input closes.
	const args = options.port ? ['--port', String(options.port)] : [];
	const child = spawn(exe, args, { stdio: ['pipe', 'pipe', 'inherit'] });
	const exited = new Promise<void>((r) => child.once('exit', () => r()));
	const url = await listening(child, 'fake backend');
	return {
		url,
		async script(script) {
			const res = await fetch(`${url}/__fake/script`, { method: 'POST', body: JSON.stringify(script) });
			if (!res.ok) throw new Error(`fake backend script: ${await res.text()}`);
		},
		async requests() {
			return (await fetch(`${url}/__fake/requests`)).json();
		},
		async clearRequests() {
			const res = await fetch(`${url}/__fake/requests`, { method: 'DELETE' });
			if (!res.ok) throw new Error(`fake backend requests: ${res.status}`);
		},
		async stop() {
			child.stdin!.end();
			await exited;
		}
	};
}

/** A picture of the page for a person to look at, taken only when DORVO_SCREENSHOT_DIR names a folder. */
export async function keepScreenshot(page: Page, name: string): Promise<void> {
	const dir = process.env.DORVO_SCREENSHOT_DIR;
	if (dir) await page.screenshot({ path: join(dir, name) });
}

export const header = (r: RecordedRequest, name: string) =>
	r.headers.find(([k]) => k.toLowerCase() === name.toLowerCase())?.[1];

/** Saves each setting in turn, each one taken. */
export async function saveSettings(page: Page, settings: [string, string][]): Promise<void> {
	for (const [key, value] of settings) {
		expect(await invoke(page, 'save_setting', { key, value })).toEqual({ ok: null });
	}
}

/** Both of the till's backend addresses (the shop's and the pushes') pointed at `backendUrl`. */
export const pointAtBackend = (page: Page, backendUrl: string) =>
	saveSettings(page, [
		['api_url', backendUrl],
		['pos_api_url', backendUrl]
	]);

/** Opens the register with `openingCash` in the drawer, taken by the core. */
export async function openShift(page: Page, openingCash: number, cashierName = 'Teszt Elek'): Promise<void> {
	expect(await invoke(page, 'open_shift', { openingCash, cashierName })).toHaveProperty('ok');
}

/** Stops what a test file started, in the order given; what never started is passed over. */
export async function stopAll(...started: ({ stop(): Promise<void> } | undefined)[]): Promise<void> {
	for (const s of started) await s?.stop();
}

/** The device's own credentials, pointed at `backendUrl`, with no cashier signed in. */
export async function giveDeviceCredentials(page: Page, backendUrl: string): Promise<void> {
	await saveSettings(page, [
		['pos_token', 'device-token'],
		['pos_token_expires', '99999999999'],
		['pos_api_url', backendUrl],
		['api_url', backendUrl]
	]);
}

/** Past the sign-in gate: the pages count a stored cashier token as signed in. */
export async function signIn(till: Till, name = 'Teszt Elek'): Promise<void> {
	await till.page.goto(till.address);
	await till.page.waitForURL(`${till.origin}/login`);
	await saveSettings(till.page, [
		['backend_token', 'browser-test'],
		// Valid for a day, so the core's own backend calls send it as it stands.
		['backend_token_expires', String(Math.floor(Date.now() / 1000) + 86_400)],
		['cashier_name', name]
	]);
}
