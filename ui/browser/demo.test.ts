// A newcomer's `make run`: with no backend configured, scripts/run.sh starts the stand-in shop
// and a till pointed at it on a demo folder of its own; signing in with the README's PIN,
// selling and invoicing the sale work; stopping the script stops both. A configured till
// starts alone on its data.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { fileChromium, type FileBrowser } from './chromium';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = () => resolve(dirname(process.env.DORVO_POS_BIN ?? ''), '../..');

interface Run {
	child: ChildProcess;
	exited: Promise<number | null>;
	stderr: string[];
	address: string;
}

let home = '';
let browser: FileBrowser;
let run: Run | undefined;
const share = () => join(home, 'share');
const userDb = () => join(share(), 'hu.dorvo.pos', 'pos.db');
const demoDb = () => join(share(), 'hu.dorvo.pos.demo', 'data', 'hu.dorvo.pos', 'pos.db');

function setting(db: string, key: string): string {
	const r = spawnSync('sqlite3', ['-readonly', db, `SELECT value FROM settings WHERE key = '${key}'`], { encoding: 'utf8' });
	return r.stdout.trim();
}

/** scripts/run.sh as `make run` starts it, on a machine without a display. */
function startRun(): Promise<Run> {
	const env: Record<string, string | undefined> = { ...process.env, HOME: home, XDG_DATA_HOME: share(), DISPLAY: '', WAYLAND_DISPLAY: '' };
	delete env.XDG_CONFIG_HOME;
	delete env.XDG_STATE_HOME;
	const child = spawn('bash', [join(repo, 'scripts/run.sh'), buildDir()], { env, stdio: ['ignore', 'pipe', 'pipe'] });
	const exited = new Promise<number | null>((r) => child.once('exit', (code) => r(code)));
	const stderr: string[] = [];
	createInterface({ input: child.stderr! }).on('line', (l) => stderr.push(l));
	return new Promise<Run>((done, reject) => {
		const timer = setTimeout(() => reject(new Error(`run.sh did not start: ${stderr.join('\n')}`)), 30_000);
		child.once('exit', (code) => reject(new Error(`run.sh exited with ${code}: ${stderr.join('\n')}`)));
		createInterface({ input: child.stdout! }).on('line', (line) => {
			const m = /^LISTENING (\S+)$/.exec(line);
			if (m) {
				clearTimeout(timer);
				done({ child, exited, stderr, address: m[1] });
			}
		});
	});
}

const refused = (url: string) =>
	fetch(url).then(
		() => false,
		() => true
	);

beforeAll(async () => {
	browser = await fileChromium();
});

afterEach(async () => {
	if (run && run.child.exitCode === null && run.child.signalCode === null) run.child.kill('SIGTERM');
	await run?.exited;
	run = undefined;
	if (home) rmSync(home, { recursive: true, force: true });
});

afterAll(async () => {
	await browser?.close();
});

describe('make run', () => {
	it('starts the stand-in shop and a demo till where the README sign-in sells and invoices, and stops both', { timeout: 120_000 }, async () => {
		home = mkdtempSync(join(tmpdir(), 'dorvo-newcomer-'));
		run = await startRun();
		const shopUrl = /stand-in shop at (http:\/\/127\.0\.0\.1:\d+)/.exec(run.stderr.join('\n'))?.[1];
		expect(shopUrl, run.stderr.join('\n')).toBeTruthy();

		// The demo till is pointed at the stand-in and keeps its data apart from the user's.
		expect(setting(demoDb(), 'pos_api_url')).toBe(shopUrl);
		expect(setting(demoDb(), 'pos_token')).toBe('demo-device-token');
		expect(existsSync(userDb())).toBe(false);

		const [, name, pin] = /\*\*(Demó [^*]+)\*\*\s+with\s+PIN\s+\*\*(\d+)\*\*/.exec(readFileSync(join(repo, 'README.md'), 'utf8')) ?? [];
		expect(pin, 'the README names the demo sign-in').toBeTruthy();
		const origin = new URL(run.address).origin;
		const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
		await page.goto(run.address);
		await page.waitForURL(`${origin}/login`);
		await page.getByRole('button', { name: new RegExp(name) }).click();
		for (const d of pin) await page.locator('.pad').getByRole('button', { name: d, exact: true }).click();
		await page.getByRole('button', { name: 'Belépés', exact: true }).click();
		await page.waitForURL(`${origin}/`);

		await page.goto(`${origin}/register`);
		await page.getByLabel('Kezdő Készpénz (Váltópénz)').fill('20000');
		const keyboard = page.getByRole('region', { name: 'Képernyő billentyűzet' });
		if ((await keyboard.count()) > 0) await keyboard.getByRole('button', { name: '✓ Kész' }).click();
		await page.getByRole('button', { name: 'Kassza Megnyitása & Műszak Indítása' }).click();
		await page.getByText('Aktív Műszak Folyamatban').waitFor();
		await page.goto(`${origin}/`);
		await page.locator('.search').fill('Üvegfólia iPhone 15');
		await page.locator('.product-card', { hasText: 'Üvegfólia iPhone 15' }).click();
		await page.getByRole('button', { name: 'Fizetés', exact: true }).click();
		await page.waitForURL(`${origin}/checkout`);
		await page.locator('.banknote').filter({ hasText: /^\s*5\s?000/ }).first().click();
		await page.locator('button.pay').click();
		await page.getByText('Rendelés befejezve!').waitFor();
		const synced = async () => (await (await fetch(`${shopUrl}/__fake/synced`)).json()) as { entity_type: string }[];
		await expect.poll(async () => (await synced()).filter((s) => s.entity_type === 'order').length, { timeout: 20_000 }).toBe(1);

		// The invoice the README promises: the stand-in issues one for the sale.
		await page.getByRole('button', { name: 'Számla kiállítása a vásárlásról' }).click();
		await page.getByLabel('Vevő teljes neve *').fill('Minta Vevő');
		const onScreen = page.getByRole('region', { name: 'Képernyő billentyűzet' });
		if ((await onScreen.count()) > 0) {
			await onScreen.getByRole('button', { name: '✓ Kész' }).click();
			await onScreen.waitFor({ state: 'detached' });
		}
		await page.getByRole('button', { name: 'Kiállítás & Nyomtatás' }).click();
		const issued = page.locator('[data-invoice-number]').or(page.locator('.invoice-form .error'));
		await issued.first().waitFor();
		expect(await issued.first().innerText()).toMatch(/^DEMO-\d{5}$/);
		// The till keeps the number with its sale.
		const kept = spawnSync('sqlite3', ['-readonly', demoDb(), 'SELECT invoice_number FROM orders'], { encoding: 'utf8' });
		expect(kept.stdout.trim()).toBe(await issued.first().innerText());
		await page.close();

		run.child.kill('SIGTERM');
		await run.exited;
		expect(await refused(shopUrl!), 'the stand-in stopped').toBe(true);
		expect(await refused(origin), 'the till stopped').toBe(true);
	});

	it('starts the till alone on the user’s data once a backend is configured', { timeout: 60_000 }, async () => {
		home = mkdtempSync(join(tmpdir(), 'dorvo-newcomer-'));
		const posctl = spawnSync(join(buildDir(), 'posctl'), {
			env: { ...process.env, HOME: home, XDG_DATA_HOME: share() },
			input: ['pos_api_url', 'pos_token'].map((key) => JSON.stringify({ cmd: 'save_setting', args: { key, value: key === 'pos_token' ? 'dev' : 'http://127.0.0.1:9' } })).join('\n'),
			encoding: 'utf8'
		});
		expect(posctl.stdout).toBe('{"ok":null}\n{"ok":null}\n');
		run = await startRun();
		expect(run.stderr.join('\n')).toContain(`the till's data: ${join(share(), 'hu.dorvo.pos')}`);
		expect(run.stderr.join('\n')).not.toContain('stand-in');
		const res = await fetch(`${new URL(run.address).origin}/__dorvo__/invoke`, {
			method: 'POST',
			headers: { 'Content-Type': 'application/json', 'X-Dorvo-Token': new URL(run.address).searchParams.get('token')! },
			body: JSON.stringify({ cmd: 'get_setting', args: { key: 'pos_api_url' } })
		});
		expect(await res.json()).toEqual({ ok: 'http://127.0.0.1:9' });
		expect(existsSync(join(share(), 'hu.dorvo.pos.demo'))).toBe(false);
	});
});
