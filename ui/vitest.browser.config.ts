import { defineConfig } from 'vitest/config';

// Browser tests drive Debian's Chromium against the real till served by the loopback host.
export default defineConfig({
	test: {
		include: ['browser/**/*.test.ts'],
		environment: 'node',
		testTimeout: 60_000,
		hookTimeout: 60_000,
		fileParallelism: false
	}
});
