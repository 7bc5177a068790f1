// The companion phone scanner: the session at the backend with its pairing code, the scan
// feed polled once a second, and the routing of every scan (scanRouting.ts). One instance for
// the whole page shell.
import { get, writable } from 'svelte/store';
import { getProductVariants, posCompanionEvents, posCompanionSession } from '$lib/posApi';
import { ErrorCode, hasErrorCode } from '$lib/errorCodes';
import { routeScan, type CompanionEvent, type ScanDeps } from '$lib/companion/scanRouting';
import type { Product } from '$lib/sale/saleCatalog';
import { cart } from './cart';
import { products } from './products';

export { formatCartItemName } from '$lib/cartItemName';

export interface CompanionState {
	sessionId: string | null;
	pairingCode: string | null;
	showModal: boolean;
	lastScannedItem: string | null;
	/** The last routed scan's code when no product has it; null after any other scan. */
	unknownCode: string | null;
}

export const SESSION_STORAGE_KEY = 'pos_companion_session_id';
export const POLL_INTERVAL_MS = 1000;
const DEVICE_NAME = 'Kassza 1';

const initial = (): CompanionState => ({
	sessionId: null,
	pairingCode: null,
	showModal: false,
	lastScannedItem: null,
	unknownCode: null
});

const state = writable<CompanionState>(initial());

function storedSessionId(): string | null {
	try {
		return localStorage.getItem(SESSION_STORAGE_KEY) || null;
	} catch {
		return null;
	}
}

function storeSessionId(id: string | null): void {
	try {
		if (id) localStorage.setItem(SESSION_STORAGE_KEY, id);
		else localStorage.removeItem(SESSION_STORAGE_KEY);
	} catch {
		// storage blocked: the session is simply not resumed after a reload
	}
}

const deps: ScanDeps = {
	products: () => get(products).products as unknown as Product[],
	variants: (productId) => getProductVariants(productId),
	addItem: (item) => cart.addItem(item),
	report: (text, unknownCode) => state.update((s) => ({ ...s, lastScannedItem: text, unknownCode: unknownCode ?? null }))
};

const nonEmptyText = (value: unknown): string | null =>
	typeof value === 'string' && value !== '' ? value : null;

/** Opens the stored session again, or a new one; polling moves to it once it is accepted. */
async function startSession(): Promise<void> {
	try {
		// The backend's answer, passed on by the core.
		const answer = (await posCompanionSession(storedSessionId(), DEVICE_NAME)) as {
			session_id?: unknown;
			pairing_code?: unknown;
		} | null;
		const sessionId = nonEmptyText(answer?.session_id);
		const pairingCode = nonEmptyText(answer?.pairing_code);
		if (!sessionId || !pairingCode) return;
		storeSessionId(sessionId);
		state.update((s) => ({ ...s, sessionId, pairingCode }));
		startPolling(sessionId);
	} catch (err) {
		console.error('Failed to init companion session:', err);
	}
}

// Polling: one events request at a time, each started a second after the previous one began
// (or at once when it took longer). A newer poller makes the older one stop at its next step.
let poller = 0;
let timer: ReturnType<typeof setTimeout> | undefined;

function stopPolling(): void {
	poller++;
	clearTimeout(timer);
	timer = undefined;
}

const sessionGone = (err: unknown) => hasErrorCode(err, ErrorCode.sessionNotFound);

function startPolling(sessionId: string): void {
	stopPolling();
	const me = poller;
	const tick = async () => {
		const started = Date.now();
		try {
			const answer = await posCompanionEvents(sessionId);
			// Events handed out are gone from the backend: they are routed even when a newer
			// session took over meanwhile.
			if (Array.isArray(answer)) {
				for (const event of answer as CompanionEvent[]) await routeScan(event, deps);
			}
		} catch (err) {
			if (me !== poller) return;
			if (sessionGone(err)) {
				console.warn('Companion session not found on backend, re-initializing new session...');
				stopPolling();
				storeSessionId(null);
				void startSession();
				return;
			}
			console.error('Error polling companion events:', err);
		}
		if (me !== poller) return;
		timer = setTimeout(tick, Math.max(0, POLL_INTERVAL_MS - (Date.now() - started)));
	};
	timer = setTimeout(tick, POLL_INTERVAL_MS);
}

function openModal(): void {
	state.update((s) => ({ ...s, showModal: true }));
	void startSession();
}

function closeModal(): void {
	state.update((s) => ({ ...s, showModal: false }));
}

/** A new session and code; the old session is polled until the new one is accepted. */
async function regenerateCode(): Promise<void> {
	storeSessionId(null);
	state.update((s) => ({ ...s, pairingCode: null }));
	await startSession();
}

export const companion = { subscribe: state.subscribe, openModal, closeModal, regenerateCode };
