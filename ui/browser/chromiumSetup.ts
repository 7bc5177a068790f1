// The browser suite's setup (its globalSetup): one Chromium for each worker, started before the
// first file, since starting one costs seconds of the machine's time. A file connects to its
// worker's (chromium.ts), and each till's pages open in a browser context of their own.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import type { TestProject } from 'vitest/node';

interface Server {
	endpoint: string;
	stop(): Promise<void>;
}

function startServer(): Promise<Server> {
	const child = spawn(process.execPath, [new URL('./chromiumServer.mjs', import.meta.url).pathname], {
		stdio: ['pipe', 'pipe', 'inherit']
	});
	const exited = new Promise<void>((r) => child.once('exit', () => r()));
	return new Promise((started, failed) => {
		child.once('exit', (code) => failed(new Error(`the Chromium server exited with ${code}`)));
		createInterface({ input: child.stdout! }).on('line', (line) => {
			const m = /^LISTENING (\S+)$/.exec(line);
			if (m)
				started({
					endpoint: m[1],
					async stop() {
						child.stdin!.end();
						await exited;
					}
				});
		});
	});
}

export default async function setup(project: TestProject) {
	const servers = await Promise.all(Array.from({ length: Math.max(1, project.config.maxWorkers) }, startServer));
	project.provide(
		'chromiumEndpoints',
		servers.map((s) => s.endpoint)
	);
	return () => Promise.all(servers.map((s) => s.stop()));
}
