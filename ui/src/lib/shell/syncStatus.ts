import type { SyncState } from '$lib/stores/sync';

export function syncTitle(s: SyncState): string {
	const parts: string[] = [];
	if (s.isCatalogSyncing) parts.push('Katalógus és árak frissítése folyamatban...');
	if (s.isSyncing) parts.push('Rendelések szinkronizálása...');
	parts.push(s.isOnline ? 'Online' : 'Offline');
	if (s.pendingCount > 0) parts.push(`${s.pendingCount} szinkronizálásra vár`);
	if (s.lastSyncTime) {
		parts.push(`Utolsó szinkron: ${new Date(s.lastSyncTime).toLocaleTimeString('hu-HU')}`);
	}
	return parts.join(' · ');
}
