import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Snippet } from 'svelte';
import { mockShell } from '$lib/testing/mockShell';
import { takeDown } from '$lib/testing/takeDown';

// Fresh modules for every case (the stores are singletons), Svelte's runtime included.
let svelte: typeof import('svelte');
let children: Snippet;
let app: typeof import('$lib/testing/appState.svelte');
let auth: typeof import('$lib/stores/auth').auth;
let component: ReturnType<typeof svelte.mount> | null = null;
let token: string | null;
let calls: { at: number; cmd: string }[];
let start: number;
let warning: unknown;

beforeEach(async () => {
	vi.useFakeTimers();
	vi.resetModules();
	vi.doMock('$app/state', async () => ({ page: (await import('$lib/testing/appState.svelte')).page }));
	vi.doMock('$app/navigation', async () => ({ goto: (await import('$lib/testing/appState.svelte')).goto }));
	svelte = await import('svelte');
	children = svelte.createRawSnippet(() => ({ render: () => '<p class="routed">Oldal</p>' }));
	// What the layout itself gets for $app/state and $app/navigation.
	app = {
		page: (await import('$app/state')).page,
		goto: (await import('$app/navigation')).goto
	} as unknown as typeof app;
	({ auth } = await import('$lib/stores/auth'));
	token = null;
	calls = [];
	warning = null;
	start = Date.now();
	const invoke = mockShell();
	invoke.mockImplementation(async (cmd: string, args: Record<string, unknown>) => {
		calls.push({ at: Date.now() - start, cmd });
		if (cmd === 'get_setting') return args.key === 'backend_token' ? token : null;
		if (cmd === 'fetch_notifications') return [];
		if (cmd === 'get_pending_sync_count') return 0;
		if (cmd === 'get_startup_warning') return warning;
		return null;
	});
});

afterEach(() => {
	component = takeDown(component, svelte.unmount);
});

/** Mounts the layout on `path` and lets the start-up check finish. */
async function open(path: string) {
	app.page.url = new URL(path, 'http://till.test');
	const Layout = (await import('./+layout.svelte')).default;
	component = svelte.mount(Layout, { target: document.body, props: { children } });
	svelte.flushSync();
	await settle();
}

async function settle(ms = 0) {
	await vi.advanceTimersByTimeAsync(ms);
	svelte.flushSync();
}

async function go(path: string) {
	await app.goto(path);
	await settle();
}

const times = (cmd: string) => calls.filter((c) => c.cmd === cmd).map((c) => c.at);
const pageArea = () => document.querySelector('main')?.textContent?.trim();

describe('timers', () => {
	it('check the register each minute only while signed in, with no second timer after signing in again', async () => {
		await open('/login');
		auth.markLoggedIn('Anna');
		await settle(10_000);
		await auth.logout();
		await settle(60_000);
		auth.markLoggedIn('Anna');
		await settle(125_000);
		expect(times('get_active_shift')).toEqual([0, 70_000, 130_000, 190_000]);
	});

	it('poll notifications every 20 s and the outbox count every 30 s, signed in or not', async () => {
		await open('/login');
		await settle(60_000);
		// the mount poll and the one at the end of the start-up check
		expect(times('fetch_notifications')).toEqual([0, 0, 20_000, 40_000, 60_000]);
		expect(times('get_pending_sync_count')).toEqual([0, 30_000, 60_000]);
	});

	it('redraw the clock every second, in the 24-hour Hungarian form whatever the language of the browser', async () => {
		vi.setSystemTime(new Date(2026, 11, 16, 19, 55, 59));
		await open('/login');
		const clock = () => document.querySelector('.clock')?.textContent?.trim();
		expect(clock()).toBe('19:55:59');
		await settle(1_000);
		expect(clock()).toBe('19:56:00');
	});
});

describe('register check on page changes', () => {
	it('runs at most once in 30 s', async () => {
		token = 'cashier';
		await open('/');
		for (const path of ['/stock', '/customers', '/repairs']) {
			await settle(5_000);
			await go(path);
		}
		await settle(16_000);
		await go('/stock');
		expect(times('get_active_shift')).toEqual([0, 31_000]);
	});
});

describe('sign-in gate', () => {
	it('shows the start-up screen until the sign-in state is known, even on /login', async () => {
		let answer: (token: null) => void = () => {};
		const invoke = mockShell();
		invoke.mockImplementation(async (cmd: string, args: Record<string, unknown>) =>
			cmd === 'get_setting' && args.key === 'backend_token'
				? new Promise((resolve) => (answer = resolve))
				: null
		);
		await open('/login');
		expect(pageArea()).toBe('POS inicializálása...');
		answer(null);
		await settle();
		expect(pageArea()).toBe('Oldal');
	});

	it('keeps a signed-out till off other pages: /stock shows the start-up screen and leads to /login', async () => {
		app.goto.mockImplementationOnce(async () => {});
		await open('/stock');
		expect(app.goto).toHaveBeenCalledWith('/login');
		expect(pageArea()).toBe('POS inicializálása...');
	});

	it('shows /web-orders to a signed-out till', async () => {
		await open('/web-orders');
		expect(app.goto).not.toHaveBeenCalled();
		expect(pageArea()).toBe('Oldal');
	});
});

describe('navigation', () => {
	it.each([
		{ path: '/restaurant/planner', active: ['🍽️ Asztalok', 'Több'] },
		{ path: '/', active: ['POS'] },
		{ path: '/register', active: ['Több'] }
	])('marks $active on $path', async ({ path, active }) => {
		token = 'cashier';
		await open(path);
		const lit = Array.from(document.querySelectorAll('.main-nav .nav-entry.active'));
		expect(lit.map((b) => b.textContent?.trim())).toEqual(active);
	});
});

describe('document title', () => {
	it('follows the page shown, and a page without a title of its own falls back to the default', async () => {
		token = 'cashier';
		await open('/ticketing');
		const seen = [document.title];
		for (const path of ['/stock', '/labels', '/restaurant/planner', '/warranty/', '/']) {
			await go(path);
			seen.push(document.title);
		}
		expect(seen).toEqual([
			'Jegyértékesítés & Beléptetés (Dorvo Ticketing)',
			'Dorvo Vella • POS',
			'Címkenyomtatás - Dorvo POS',
			'Dorvo Vella • POS',
			'Jótállás (151/2003) - Dorvo POS',
			'Dorvo Vella • POS'
		]);
	});
});

describe('start-up warning', () => {
	const banner = () => document.querySelector('[role="alert"].startup-warning');

	it('shows what the core found at start above the header on every page, signed in or not', async () => {
		warning = 'A kassza nem tud adatot menteni (/adat): az adatbázis csak olvasható.';
		await open('/login');
		expect(banner()?.textContent).toBe(warning);
		expect(banner()?.nextElementSibling?.classList.contains('app-header')).toBe(true);
		token = 'cashier';
		await auth.refresh();
		await go('/stock');
		expect(banner()?.textContent).toBe(warning);
		expect(times('get_startup_warning')).toEqual([0]);
	});

	it.each([
		{ name: 'no warning', answer: null },
		{ name: 'an empty text', answer: '' },
		{ name: 'the browser fallback', answer: [] }
	])('shows no banner for $name', async ({ answer }) => {
		warning = answer;
		await open('/login');
		expect(banner()).toBeNull();
	});

	it('shows no banner when the core cannot be asked, and the page still opens', async () => {
		const invoke = mockShell();
		invoke.mockImplementation(async (cmd: string) => {
			if (cmd === 'get_startup_warning') throw 'Command get_startup_warning not found';
			return null;
		});
		const log = vi.spyOn(console, 'error').mockImplementation(() => {});
		await open('/login');
		expect(banner()).toBeNull();
		expect(pageArea()).toBe('Oldal');
		expect(log).toHaveBeenCalledWith('Failed to read the start-up warning:', 'Command get_startup_warning not found');
		log.mockRestore();
	});
});
