// A private CUPS scheduler for browser tests: its own configuration and spool in a temporary
// folder on a loopback port, with printers whose device is a socket here, so the bytes that
// reach a printer can be read back. Give the till `env` so its lp and printer list use it.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type AddressInfo, type Server } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export interface SocketPrinter {
	port: number;
	/** The next job's bytes; rejects when none arrives in time. */
	nextJob(timeoutMs?: number): Promise<Buffer>;
	close(): Promise<void>;
}

export interface Cups {
	server: string;
	env: Record<string, string>;
	/** A raw queue, or one with the driver `model` names (lpinfo -m, or a PPD file's path:
	 *  `testPpd`), whose paper sizes it lists. */
	addPrinter(name: string, printer: SocketPrinter, model?: string): void;
	client(args: string[]): { status: number; out: string };
	/** A printer attribute's values as the scheduler answers them over IPP ([] when absent). */
	attribute(printer: string, name: string): Promise<string[]>;
	stop(): Promise<void>;
}

/** A driver file of tests/support/ppd: office-laser (A4 and Letter), a4-only, label-rolls. */
export function testPpd(name: string): string {
	return resolve(dirname(fileURLToPath(import.meta.url)), '../../tests/support/ppd', `${name}.ppd`);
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

// IPP's binary form (RFC 8010): a value is its tag, its name and its bytes, each length two bytes.
function ippValue(tag: number, name: string, value: string): Buffer {
	const n = Buffer.from(name);
	const v = Buffer.from(value);
	const head = Buffer.alloc(3);
	head.writeUInt8(tag, 0);
	head.writeUInt16BE(n.length, 1);
	const len = Buffer.alloc(2);
	len.writeUInt16BE(v.length);
	return Buffer.concat([head, n, len, v]);
}

async function ippAttribute(server: string, printer: string, name: string): Promise<string[]> {
	const uri = `ipp://${server}/printers/${encodeURIComponent(printer)}`;
	const body = Buffer.concat([
		// Version 2.0, Get-Printer-Attributes, request 1, then the operation's attributes.
		Buffer.from([2, 0, 0, 0x0b, 0, 0, 0, 1, 0x01]),
		ippValue(0x47, 'attributes-charset', 'utf-8'),
		ippValue(0x48, 'attributes-natural-language', 'en'),
		ippValue(0x45, 'printer-uri', uri),
		ippValue(0x44, 'requested-attributes', name),
		Buffer.from([0x03])
	]);
	const res = await fetch(`http://${server}/printers/${encodeURIComponent(printer)}`, {
		method: 'POST',
		headers: { 'Content-Type': 'application/ipp' },
		body
	});
	const answer = Buffer.from(await res.arrayBuffer());
	const values: string[] = [];
	let current = '';
	for (let at = 8; at < answer.length; ) {
		const tag = answer[at++];
		if (tag < 0x10) continue; // a group's start, or the end
		const nameLength = answer.readUInt16BE(at);
		const valueName = answer.toString('utf8', at + 2, at + 2 + nameLength);
		at += 2 + nameLength;
		const valueLength = answer.readUInt16BE(at);
		// A value without a name is one more of the attribute before it.
		if (nameLength > 0) current = valueName;
		if (current === name) values.push(answer.toString('utf8', at + 2, at + 2 + valueLength));
		at += 2 + valueLength;
	}
	return values;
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
		attribute: (printer, name) => ippAttribute(server, printer, name),
		addPrinter(name, printer, model) {
			// A scheduler that has just answered may still be settling its listeners.
			let last = '';
			for (let attempt = 0; attempt < 20; attempt++) {
				const driver = model ? [model.startsWith('/') ? '-P' : '-m', model] : [];
				const r = client(['lpadmin', '-p', name, '-E', '-v', `socket://127.0.0.1:${printer.port}`, ...driver]);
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
