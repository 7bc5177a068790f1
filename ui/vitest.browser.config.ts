import { availableParallelism, totalmem } from 'node:os';
import { defineConfig } from 'vitest/config';

// Each file starts its own till and fake backend on free loopback ports and fresh folders, and
// each worker its Chromium (about 1 GB at its peak with a file's pages), so files run side by
// side: all cores but two, which stay for the tills and browsers themselves (the tests'
// "answered at once" margins assume that headroom), as far as the memory holds them, and never
// fewer than three.
// DORVO_BROWSER_WORKERS overrides the count (1 runs the files in turn).
const byMemory = Math.floor(totalmem() / 2 ** 30 / 1.5);
const workers =
	Number(process.env.DORVO_BROWSER_WORKERS) || Math.max(3, Math.min(availableParallelism() - 2, byMemory));

// Browser tests drive Debian's Chromium against the real till served by the loopback host.
export default defineConfig({
	test: {
		include: ['browser/**/*.test.ts'],
		setupFiles: ['browser/tillLogs.ts'],
		environment: 'node',
		testTimeout: 60_000,
		hookTimeout: 60_000,
		// A poll waits for an event (a push, a pull, a reprint), and on a loaded machine these
		// take seconds: vitest's own 1 s default failed CI with the event still on its way.
		expect: { poll: { timeout: 10_000 } },
		fileParallelism: true,
		// A worker runs its files in turn in one process, which loads Playwright and the helpers
		// once: a fresh process for each file doubled the workers' own processor time. The
		// helpers keep no state from one file to the next (till.ts starts each file afresh).
		isolate: false,
		// As many workers kept as run: the pool ends a worker it finds idle above its minimum,
		// and one ended so while handed its next file left that file unrun.
		maxWorkers: workers,
		minWorkers: workers
	}
});
