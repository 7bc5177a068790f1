import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		// The native window serves ../build from memory and answers unknown paths with
		// index.html, so every route is resolved client-side.
		adapter: adapter({
			pages: '../build',
			assets: '../build',
			fallback: 'index.html',
			strict: true
		}),
		// The page carries the window's policy itself, with the hash of SvelteKit's inline
		// bootstrap script, so the pages start under it without the shell knowing that hash.
		csp: {
			mode: 'hash',
			directives: {
				'default-src': ['self'],
				'connect-src': ['self', 'http:', 'https:', 'ws:', 'wss:'],
				'img-src': ['self', 'data:', 'http:', 'https:'],
				'style-src': ['self', 'unsafe-inline']
			}
		}
	}
};

export default config;
