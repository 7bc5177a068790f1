import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Page benchmarks under bench/pages: Chromium against the loopback host, like the browser
// tests, but timed and reported rather than asserted.
export default defineConfig({
	test: {
		dir: fileURLToPath(new URL('../bench/pages', import.meta.url)),
		include: ['**/*.bench.ts'],
		environment: 'node',
		globals: true,
		testTimeout: 300_000,
		hookTimeout: 300_000,
		fileParallelism: false
	}
});
