import { defineConfig } from 'vitest/config';

// Browser tests drive Debian's Chromium against the real till served by the loopback host.
export default defineConfig({
	test: {
		include: ['browser/**/*.test.ts'],
		setupFiles: ['browser/tillLogs.ts'],
		environment: 'node',
		testTimeout: 60_000,
		hookTimeout: 60_000,
		// Each file starts its own till, fake backend and Chromium on free loopback ports and
		// fresh folders, so files run side by side; three at a time leaves the machine the headroom
		// that the tests' "answered at once" margins assume.
		fileParallelism: true,
		maxWorkers: 3,
		minWorkers: 1
	}
});
