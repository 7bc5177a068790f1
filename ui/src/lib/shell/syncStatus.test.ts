import { afterEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { mockShell } from '$lib/testing/mockShell';
import { takeDown } from '$lib/testing/takeDown';
import { syncTitle } from './syncStatus';

const idle = { isOnline: true, pendingCount: 0, lastSyncTime: null, isSyncing: false, isCatalogSyncing: false };

describe('tooltip', () => {
	it.each([
		{ state: idle, title: 'Online' },
		{ state: { ...idle, isOnline: false, pendingCount: 3 }, title: 'Offline · 3 szinkronizálásra vár' },
		{
			state: { ...idle, isSyncing: true, isCatalogSyncing: true },
			title: 'Katalógus és árak frissítése folyamatban... · Rendelések szinkronizálása... · Online'
		}
	])('$title', ({ state, title }) => {
		expect(syncTitle(state)).toBe(title);
	});

	it('gives the last push as the local time of day', () => {
		const last = new Date(2025, 2, 1, 14, 5, 9, 123);
		expect(syncTitle({ ...idle, pendingCount: 2, lastSyncTime: last.toISOString() })).toBe(
			'Online · 2 szinkronizálásra vár · Utolsó szinkron: 14:05:09'
		);
	});
});

describe('indicator', () => {
	// Fresh stores for every case, and the Svelte runtime that goes with them.
	let svelte: typeof import('svelte');
	let component: ReturnType<typeof svelte.mount> | null = null;

	afterEach(() => {
		component = takeDown(component, svelte.unmount);
	});

	async function renderIndicator(online: boolean) {
		vi.resetModules();
		const invoke = mockShell({
			get_pending_sync_count: () => 0,
			sync_with_server: () => ({ synced: 0, failed: 0 }),
			pull_catalog: () => ({}),
			get_products: () => [],
			get_categories: () => []
		});
		svelte = await import('svelte');
		const { sync } = await import('$lib/stores/sync');
		sync.setOnline(online);
		const SyncStatus = (await import('$lib/components/SyncStatus.svelte')).default;
		component = svelte.mount(SyncStatus, { target: document.body });
		svelte.flushSync();
		return { invoke, sync };
	}

	it.each([
		{ online: true, pulls: 1 },
		{ online: false, pulls: 0 }
	])('pushes on click and, online $online, refreshes the catalog $pulls time(s)', async ({ online, pulls }) => {
		const { invoke, sync } = await renderIndicator(online);
		(document.querySelector('.sync-btn') as HTMLButtonElement).click();
		await vi.waitFor(() => expect(get(sync).lastSyncTime).not.toBeNull());
		await vi.waitFor(() => expect(get(sync).isCatalogSyncing).toBe(false));
		const count = (cmd: string) => invoke.mock.calls.filter(([c]) => c === cmd).length;
		expect(count('sync_with_server')).toBe(1);
		expect(count('pull_catalog')).toBe(pulls);
	});

	it('asks for the waiting count at once and every 30 seconds', async () => {
		vi.useFakeTimers();
		const { invoke } = await renderIndicator(true);
		const count = () => invoke.mock.calls.filter(([c]) => c === 'get_pending_sync_count').length;
		expect(count()).toBe(1);
		await vi.advanceTimersByTimeAsync(29_999);
		expect(count()).toBe(1);
		await vi.advanceTimersByTimeAsync(1);
		expect(count()).toBe(2);
	});
});
