import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';
import { createHash } from 'node:crypto';
import { PRINT_BUTTON_SCRIPT } from './src/lib/documents/printButtonScript.js';

// scripts/ui-build.sh builds into a scratch folder and names the version after the sources,
// so that unchanged sources give unchanged files.
const pagesOut = process.env.DORVO_PAGES_OUT ?? '../build';

// Printed documents shown in a frame of a page run under the page's policy; their print
// button's script is admitted by its hash.
const printButtonHash = `sha256-${createHash('sha256').update(PRINT_BUTTON_SCRIPT).digest('base64')}`;

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		// The browser tests are type-checked with the pages they drive.
		typescript: {
			config: (tsconfig) => {
				tsconfig.include.push('../browser/**/*.ts');
			}
		},
		// The native window serves ../build from memory and answers unknown paths with
		// index.html, so every route is resolved client-side.
		version: { name: process.env.DORVO_PAGES_VERSION ?? 'dev' },
		adapter: adapter({
			pages: pagesOut,
			assets: pagesOut,
			fallback: 'index.html',
			strict: true
		}),
		// The page carries the window's policy itself, with the hash of SvelteKit's inline
		// bootstrap script, so the pages start under it without the shell knowing that hash.
		csp: {
			mode: 'hash',
			directives: {
				'default-src': ['self'],
				'script-src': ['self', printButtonHash],
				'connect-src': ['self', 'http:', 'https:', 'ws:', 'wss:'],
				'img-src': ['self', 'data:', 'http:', 'https:'],
				'style-src': ['self', 'unsafe-inline']
			}
		}
	}
};

export default config;
