// Outbox and catalog sync as the header's indicator shows it.
import { get, writable } from 'svelte/store';
import { getPendingSyncCount, pullCatalog, syncWithServer } from '$lib/posApi';
import { products } from './products';

export interface SyncState {
	isOnline: boolean;
	pendingCount: number;
	lastSyncTime: string | null;
	isSyncing: boolean;
	isCatalogSyncing: boolean;
}

export interface SyncPushResult {
	synced: number;
	failed: number;
}

const CATALOG_REFRESH_MIN_AGE_MS = 30 * 60 * 1000;

const state = writable<SyncState>({
	isOnline: typeof navigator !== 'undefined' ? navigator.onLine : true,
	pendingCount: 0,
	lastSyncTime: null,
	isSyncing: false,
	isCatalogSyncing: false
});

/** Raised after every catalog pull that reloaded the product store. */
export const catalogVersion = writable(0);

if (typeof window !== 'undefined') {
	window.addEventListener('online', () => state.update((s) => ({ ...s, isOnline: true })));
	window.addEventListener('offline', () => state.update((s) => ({ ...s, isOnline: false })));
}

let lastCatalogRefresh = 0;

async function refreshPendingCount(): Promise<void> {
	try {
		const count = await getPendingSyncCount();
		if (typeof count === 'number') state.update((s) => ({ ...s, pendingCount: count }));
	} catch {
		// the next poll tries again
	}
}

async function push(): Promise<SyncPushResult> {
	state.update((s) => ({ ...s, isSyncing: true }));
	let result: SyncPushResult;
	try {
		result = (await syncWithServer()) as SyncPushResult;
	} catch (err) {
		state.update((s) => ({ ...s, isSyncing: false }));
		throw err;
	}
	let pendingCount: number;
	try {
		pendingCount = Number(await getPendingSyncCount());
	} catch {
		pendingCount = Math.max(0, get(state).pendingCount - (Number(result?.synced) || 0));
	}
	state.update((s) => ({
		...s,
		pendingCount,
		lastSyncTime: new Date().toISOString(),
		isSyncing: false
	}));
	return result;
}

async function refreshCatalog(force = false): Promise<void> {
	if (get(state).isCatalogSyncing) return;
	if (!force && lastCatalogRefresh && Date.now() - lastCatalogRefresh < CATALOG_REFRESH_MIN_AGE_MS) {
		return;
	}
	state.update((s) => ({ ...s, isCatalogSyncing: true }));
	try {
		await pullCatalog();
		await products.loadProducts();
		catalogVersion.update((v) => v + 1);
		lastCatalogRefresh = Date.now();
	} catch (err) {
		console.error('Catalog refresh failed:', err);
		throw err;
	} finally {
		state.update((s) => ({ ...s, isCatalogSyncing: false }));
	}
}

export const sync = { subscribe: state.subscribe, refreshPendingCount, sync: push, refreshCatalog };
