// The fake backend as its own process, and direct access to a running till's database.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

export interface FakeBackend {
	url: string;
	script(routes: unknown[]): Promise<void>;
	requests(): Promise<{ method: string; path: string; body: string; headers: [string, string][] }[]>;
	stop(): Promise<void>;
}

function binary(): string {
	if (process.env.DORVO_FAKE_BACKEND_BIN) return process.env.DORVO_FAKE_BACKEND_BIN;
	const pos = process.env.DORVO_POS_BIN;
	if (!pos) throw new Error('DORVO_POS_BIN is not set (run through make test)');
	// <build>/src/shell/dorvo-pos → <build>/tests/fake_backend
	return resolve(dirname(pos), '..', '..', 'tests', 'fake_backend');
}

export async function startFakeBackend(): Promise<FakeBackend> {
	const proc: ChildProcess = spawn(binary(), [], { stdio: ['pipe', 'pipe', 'inherit'] });
	const url = await new Promise<string>((ok, fail) => {
		const timer = setTimeout(() => fail(new Error('fake backend did not start')), 10_000);
		proc.once('exit', (code) => fail(new Error(`fake backend exited with ${code}`)));
		createInterface({ input: proc.stdout! }).on('line', (line) => {
			const m = /^LISTENING (\S+)$/.exec(line);
			if (m) {
				clearTimeout(timer);
				ok(m[1]);
			}
		});
	});
	return {
		url,
		async script(routes) {
			const res = await fetch(`${url}/__fake/script`, { method: 'POST', body: JSON.stringify({ routes }) });
			if (!res.ok) throw new Error(`script refused: ${await res.text()}`);
		},
		async requests() {
			return (await fetch(`${url}/__fake/requests`)).json();
		},
		async stop() {
			proc.kill('SIGTERM');
			await new Promise((r) => proc.once('exit', r));
		}
	};
}

/** Runs SQL on the till's pos.db beside the running core (WAL lets both in). */
export function sql(dataDir: string, statements: string): string {
	const db = join(dataDir, 'hu.dorvo.pos', 'pos.db');
	return execFileSync('sqlite3', ['-cmd', '.timeout 5000', db, statements], { encoding: 'utf8' }).trim();
}

/** One row per line, columns joined by "|". */
export const rows = (dataDir: string, query: string): string[] =>
	sql(dataDir, query).split('\n').filter((l) => l !== '');
