// Outbox and catalog sync as the header's indicator shows it.
import { get, writable } from 'svelte/store';
import { getPendingSyncCount, pullCatalog, syncWithServer } from '$lib/posApi';
import { products } from './products';
import type { SyncPushResult } from '$lib/records';

export interface SyncState {
	isOnline: boolean;
	pendingCount: number;
	lastSyncTime: string | null;
	isSyncing: boolean;
	isCatalogSyncing: boolean;
}

const CATALOG_REFRESH_MIN_AGE_MS = 30 * 60 * 1000;

const initial = (): SyncState => ({
	isOnline: typeof navigator !== 'undefined' ? navigator.onLine : true,
	pendingCount: 0,
	lastSyncTime: null,
	isSyncing: false,
	isCatalogSyncing: false
});

const state = writable<SyncState>(initial());

/** Raised after every catalog pull that reloaded the product store. */
export const catalogVersion = writable(0);

function setOnline(isOnline: boolean): void {
	state.update((s) => ({ ...s, isOnline }));
}

if (typeof window !== 'undefined') {
	window.addEventListener('online', () => setOnline(true));
	window.addEventListener('offline', () => setOnline(false));
}

// Kept apart from the visible flag, so a reset of the state cannot let a second pull start.
let catalogRefreshRunning = false;
let lastCatalogRefresh = 0;

async function refreshPendingCount(): Promise<void> {
	try {
		const count = await getPendingSyncCount();
		if (typeof count === 'number') state.update((s) => ({ ...s, pendingCount: count }));
	} catch {
		// the next poll tries again
	}
}

// A push asked for while one runs shares it: every call would hold one of the browser's few
// connections to the till for as long as a slow backend keeps the push, and sales queue behind them.
let runningPush: Promise<SyncPushResult> | null = null;

function push(): Promise<SyncPushResult> {
	if (!runningPush) {
		runningPush = pushOnce().finally(() => {
			runningPush = null;
		});
	}
	return runningPush;
}

async function pushOnce(): Promise<SyncPushResult> {
	state.update((s) => ({ ...s, isSyncing: true }));
	let result: SyncPushResult;
	try {
		result = await syncWithServer();
	} catch (err) {
		state.update((s) => ({ ...s, isSyncing: false }));
		throw err;
	}
	let counted: unknown = null;
	try {
		counted = await getPendingSyncCount();
	} catch {
		// estimated below from what the push sent
	}
	const pendingCount =
		typeof counted === 'number'
			? counted
			: Math.max(0, get(state).pendingCount - (Number(result?.synced) || 0));
	state.update((s) => ({
		...s,
		pendingCount,
		lastSyncTime: new Date().toISOString(),
		isSyncing: false
	}));
	return result;
}

async function refreshCatalog(force = false): Promise<void> {
	if (catalogRefreshRunning) return;
	if (!force && lastCatalogRefresh && Date.now() - lastCatalogRefresh < CATALOG_REFRESH_MIN_AGE_MS) {
		return;
	}
	catalogRefreshRunning = true;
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
		catalogRefreshRunning = false;
		state.update((s) => ({ ...s, isCatalogSyncing: false }));
	}
}

function reset(): void {
	state.set(initial());
}

export const sync = {
	subscribe: state.subscribe,
	refreshPendingCount,
	sync: push,
	refreshCatalog,
	setOnline,
	reset
};
