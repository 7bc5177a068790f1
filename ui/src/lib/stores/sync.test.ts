import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { mockShell, removeShell } from '$lib/testing/mockShell';

let mod: typeof import('./sync');

beforeEach(async () => {
	vi.resetModules();
	mod = await import('./sync');
});

afterEach(() => {
	removeShell();
	vi.useRealTimers();
});

describe('outbox push', () => {
	it('takes the new pending count from the core', async () => {
		let pending = 5;
		mockShell({
			get_pending_sync_count: () => pending,
			sync_with_server: () => {
				pending = 1;
				return { synced: 4, failed: 1 };
			}
		});
		await mod.sync.refreshPendingCount();
		await expect(mod.sync.sync()).resolves.toEqual({ synced: 4, failed: 1 });
		expect(get(mod.sync)).toMatchObject({ pendingCount: 1, isSyncing: false });
		expect(get(mod.sync).lastSyncTime).not.toBeNull();
	});

	it.each([
		{ before: 5, synced: 3, after: 2 },
		{ before: 2, synced: 3, after: 0 }
	])('estimates $before - $synced when the count cannot be read', async ({ before, synced, after }) => {
		let countWorks = true;
		mockShell({
			get_pending_sync_count: () => {
				if (!countWorks) throw 'database is locked';
				return before;
			},
			sync_with_server: () => {
				countWorks = false;
				return { synced, failed: 0 };
			}
		});
		await mod.sync.refreshPendingCount();
		await mod.sync.sync();
		expect(get(mod.sync).pendingCount).toBe(after);
	});

	it('lets a push asked for while one runs share it, and starts anew after', async () => {
		let release: (v: unknown) => void = () => {};
		const invoke = mockShell({
			get_pending_sync_count: () => 0,
			sync_with_server: () => new Promise((r) => (release = r))
		});
		const pushes = () => invoke.mock.calls.filter(([cmd]) => cmd === 'sync_with_server').length;
		const asked = [mod.sync.sync(), mod.sync.sync(), mod.sync.sync()];
		release({ synced: 2, failed: 0 });
		await expect(Promise.all(asked)).resolves.toEqual(Array(3).fill({ synced: 2, failed: 0 }));
		expect(pushes()).toBe(1);
		const next = mod.sync.sync();
		release({ synced: 0, failed: 0 });
		await next;
		expect(pushes()).toBe(2);
	});

	it('clears the busy flag and passes a failed push on', async () => {
		mockShell({
			sync_with_server: () => {
				throw 'Nincs érvényes token';
			}
		});
		await expect(mod.sync.sync()).rejects.toBe('Nincs érvényes token');
		expect(get(mod.sync)).toMatchObject({ isSyncing: false, lastSyncTime: null });
	});
});

describe('catalog refresh', () => {
	function shellCountingPulls() {
		const pulls = { count: 0 };
		mockShell({
			pull_catalog: () => {
				pulls.count++;
				return { categories: 1, products: 2, customers: 0 };
			},
			get_products: () => [{ id: 1 }],
			get_categories: () => []
		});
		return pulls;
	}

	it('pulls at most every 30 minutes unless forced', async () => {
		vi.useFakeTimers({ now: new Date('2024-05-01T08:00:00Z'), toFake: ['Date'] });
		const pulls = shellCountingPulls();
		await mod.sync.refreshCatalog();
		await mod.sync.refreshCatalog();
		expect(pulls.count).toBe(1);
		await mod.sync.refreshCatalog(true);
		expect(pulls.count).toBe(2);
		vi.setSystemTime(new Date('2024-05-01T08:30:01Z'));
		await mod.sync.refreshCatalog();
		expect(pulls.count).toBe(3);
	});

	it('reloads the products and raises the catalog version', async () => {
		shellCountingPulls();
		const { products } = await import('./products');
		await mod.sync.refreshCatalog(true);
		expect(get(mod.catalogVersion)).toBe(1);
		expect(get(products).products).toEqual([{ id: 1 }]);
		expect(get(mod.sync).isCatalogSyncing).toBe(false);
	});

	it('does not start a second pull while one runs', async () => {
		let release: (v: unknown) => void = () => {};
		const invoke = mockShell({ pull_catalog: () => new Promise((r) => (release = r)) });
		const first = mod.sync.refreshCatalog(true);
		await mod.sync.refreshCatalog(true);
		release({});
		await first;
		expect(invoke.mock.calls.filter(([cmd]) => cmd === 'pull_catalog')).toHaveLength(1);
	});

	it('logs and rethrows a failed pull, leaving the version', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		mockShell({
			pull_catalog: () => {
				throw 'error sending request';
			}
		});
		await expect(mod.sync.refreshCatalog(true)).rejects.toBe('error sending request');
		expect(error.mock.calls[0][0]).toBe('Catalog refresh failed:');
		expect(get(mod.catalogVersion)).toBe(0);
		expect(get(mod.sync).isCatalogSyncing).toBe(false);
	});
});

describe('online flag and reset', () => {
	it('follows the window events and starts again on reset', async () => {
		mockShell({ get_pending_sync_count: () => 4 });
		window.dispatchEvent(new Event('offline'));
		expect(get(mod.sync).isOnline).toBe(false);
		window.dispatchEvent(new Event('online'));
		expect(get(mod.sync).isOnline).toBe(true);
		await mod.sync.refreshPendingCount();
		mod.sync.setOnline(false);
		mod.sync.reset();
		expect(get(mod.sync)).toEqual({
			isOnline: navigator.onLine,
			pendingCount: 0,
			lastSyncTime: null,
			isSyncing: false,
			isCatalogSyncing: false
		});
	});

	it('lets no second pull start when the state is reset during one', async () => {
		let release: (v: unknown) => void = () => {};
		const invoke = mockShell({ pull_catalog: () => new Promise((r) => (release = r)) });
		const first = mod.sync.refreshCatalog(true);
		mod.sync.reset();
		await mod.sync.refreshCatalog(true);
		release({});
		await first;
		expect(invoke.mock.calls.filter(([cmd]) => cmd === 'pull_catalog')).toHaveLength(1);
	});
});
