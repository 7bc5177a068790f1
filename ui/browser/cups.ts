// A private CUPS scheduler for browser tests: its own configuration and spool in a temporary
// folder on a loopback port, with printers whose device is a socket here, so the bytes that
// reach a printer can be read back. Give the till `env` so its lp and printer list use it.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type AddressInfo, type Server } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface SocketPrinter {
	port: number;
	/** The next job's bytes; rejects when none arrives in time. */
	nextJob(timeoutMs?: number): Promise<Buffer>;
	close(): Promise<void>;
}

export interface Cups {
	server: string;
	env: Record<string, string>;
	addPrinter(name: string, printer: SocketPrinter): void;
	client(args: string[]): { status: number; out: string };
	stop(): Promise<void>;
}

async function freePort(): Promise<number> {
	const s = createServer();
	await new Promise<void>((r) => s.listen(0, '127.0.0.1', () => r()));
	const port = (s.address() as AddressInfo).port;
	await new Promise<void>((r) => s.close(() => r()));
	return port;
}

export async function socketPrinter(): Promise<SocketPrinter> {
	const jobs: Buffer[] = [];
	const waiting: ((b: Buffer) => void)[] = [];
	const server: Server = createServer((socket) => {
		const parts: Buffer[] = [];
		socket.on('data', (d: Buffer) => parts.push(d));
		socket.on('end', () => {
			const job = Buffer.concat(parts);
			const w = waiting.shift();
			if (w) w(job);
			else jobs.push(job);
		});
	});
	await new Promise<void>((r) => server.listen(0, '127.0.0.1', () => r()));
	return {
		port: (server.address() as AddressInfo).port,
		nextJob(timeoutMs = 60_000) {
			const ready = jobs.shift();
			if (ready) return Promise.resolve(ready);
			return new Promise((resolve, reject) => {
				const timer = setTimeout(() => reject(new Error('nothing reached the printer')), timeoutMs);
				waiting.push((b) => {
					clearTimeout(timer);
					resolve(b);
				});
			});
		},
		close: () => new Promise((r) => server.close(() => r()))
	};
}

export async function startCups(): Promise<Cups> {
	const root = mkdtempSync(join(tmpdir(), 'dorvo-cups-'));
	// The scheduler's filters and backends run as another user; they must reach the spool.
	chmodSync(root, 0o755);
	for (const d of ['etc', 'spool', 'cache', 'state', 'log', 'tmp']) mkdirSync(join(root, d));
	const port = await freePort();
	const files = [
		`ServerRoot ${root}/etc`,
		`RequestRoot ${root}/spool`,
		`CacheDir ${root}/cache`,
		`StateDir ${root}/state`,
		`TempDir ${root}/tmp`,
		`AccessLog ${root}/log/access_log`,
		`ErrorLog ${root}/log/error_log`,
		`PageLog ${root}/log/page_log`
	];
	if (process.getuid?.() === 0) files.push('User lp', 'Group lp', 'SystemGroup root');
	writeFileSync(join(root, 'etc/cups-files.conf'), files.join('\n') + '\n');
	writeFileSync(
		join(root, 'etc/cupsd.conf'),
		`Listen 127.0.0.1:${port}\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n` +
			'<Location />\n  Order allow,deny\n  Allow all\n</Location>\n' +
			'<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n'
	);
	const cupsd: ChildProcess = spawn(
		'/usr/sbin/cupsd',
		['-f', '-c', join(root, 'etc/cupsd.conf'), '-s', join(root, 'etc/cups-files.conf')],
		{ stdio: 'ignore' }
	);
	const server = `127.0.0.1:${port}`;
	const env = { CUPS_SERVER: server };
	const client = (args: string[]) => {
		const r = spawnSync(args[0], args.slice(1), { env: { ...process.env, ...env }, encoding: 'utf8' });
		return { status: r.status ?? -1, out: `${r.stdout ?? ''}${r.stderr ?? ''}` };
	};
	for (let i = 0; ; i++) {
		if (client(['lpstat', '-r']).status === 0) break;
		if (i > 100 || cupsd.exitCode !== null) throw new Error(`cupsd did not answer on ${server}`);
		await new Promise((r) => setTimeout(r, 100));
	}
	return {
		server,
		env,
		client,
		addPrinter(name, printer) {
			// A scheduler that has just answered may still be settling its listeners.
			let last = '';
			for (let attempt = 0; attempt < 20; attempt++) {
				const r = client(['lpadmin', '-p', name, '-E', '-v', `socket://127.0.0.1:${printer.port}`]);
				if (r.status === 0) return;
				last = r.out;
				spawnSync('sleep', ['0.25']);
			}
			throw new Error(`lpadmin failed: ${last}`);
		},
		async stop() {
			const exited = new Promise((r) => cupsd.once('exit', r));
			cupsd.kill('SIGTERM');
			await exited;
			rmSync(root, { recursive: true, force: true });
		}
	};
}
