import { sveltekit } from '@sveltejs/kit/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig(({ mode }) => ({
	plugins: [sveltekit()],
	// Component tests mount in jsdom, so Svelte must resolve to its browser build there.
	resolve: mode === 'test' ? { conditions: ['browser'] } : undefined,
	test: {
		restoreMocks: true,
		// Fake-timer tests step through minutes of page time; a busy machine needs longer.
		testTimeout: 30_000,
		hookTimeout: 30_000,
		unstubGlobals: true,
		// The files share their worker's process and jsdom, each from fresh modules (freshFile.ts):
		// starting a process and loading jsdom for every file was most of the suite's time.
		isolate: false,
		setupFiles: ['src/lib/testing/freshFile.ts'],
		include: ['src/**/*.test.ts'],
		environment: 'jsdom'
	}
}));
