// Stand-ins for SvelteKit's $app modules, so the root layout can be mounted in jsdom.
import { vi } from 'vitest';

export const page = $state({ url: new URL('http://till.test/login'), status: 200, error: null });

export const goto = vi.fn(async (target: string) => {
	page.url = new URL(target, page.url);
});
