// Companion phone scanner: the pairing dialog and its session code. Scan polling and the
// scan events hang off this store as well.
import { writable } from 'svelte/store';
import { posCompanionSession } from '$lib/posApi';

export interface CompanionState {
	showModal: boolean;
	pairingCode: string | null;
	lastScannedItem: string | null;
}

const state = writable<CompanionState>({
	showModal: false,
	pairingCode: null,
	lastScannedItem: null
});

let sessionId: string | null = null;
let pending: Promise<void> | null = null;

/** Starts a session, or resumes the known one; the backend answers with its pairing code. */
function connect(): Promise<void> {
	if (pending) return pending;
	pending = (async () => {
		try {
			const answer = (await posCompanionSession(sessionId ?? undefined)) as {
				session_id?: string;
				pairing_code?: string;
			} | null;
			if (answer?.session_id) sessionId = answer.session_id;
			const code = answer?.pairing_code ? String(answer.pairing_code) : null;
			state.update((s) => ({ ...s, pairingCode: code ?? s.pairingCode }));
		} catch (err) {
			console.error('Companion session failed:', err);
		} finally {
			pending = null;
		}
	})();
	return pending;
}

function openModal(): void {
	state.update((s) => ({ ...s, showModal: true }));
	void connect();
}

function closeModal(): void {
	state.update((s) => ({ ...s, showModal: false }));
}

async function regenerateCode(): Promise<void> {
	if (pending) await pending;
	sessionId = null;
	state.update((s) => ({ ...s, pairingCode: null }));
	await connect();
}

export const companion = { subscribe: state.subscribe, openModal, closeModal, regenerateCode };
