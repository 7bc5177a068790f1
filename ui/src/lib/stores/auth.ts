// Sign-in state of the pages. A cashier counts as signed in while the core keeps a
// non-empty cashier token (`backend_token`); sign-in and sign-out then switch it here.
import { writable } from 'svelte/store';
import { cashierLogout, getSetting, saveSetting } from '$lib/posApi';
import { TILL, withTimeLimit } from '$lib/timeLimit';

export interface AuthState {
	cashierName: string;
	isAuthenticated: boolean;
	ready: boolean;
}

export const DEFAULT_CASHIER_NAME = 'Pénztáros';
const STARTUP_CHECK_MS = 5000;

const state = writable<AuthState>({
	cashierName: DEFAULT_CASHIER_NAME,
	isAuthenticated: false,
	ready: false
});

async function readCashierName(): Promise<string> {
	try {
		const name = await getSetting('cashier_name');
		return typeof name === 'string' && name.trim() !== '' ? name : DEFAULT_CASHIER_NAME;
	} catch {
		return DEFAULT_CASHIER_NAME;
	}
}

async function loadCashierName(): Promise<void> {
	const cashierName = await readCashierName();
	state.update((s) => ({ ...s, cashierName }));
}

/** Stores the name first: a failed write leaves the shown name as it was. */
async function setCashierName(name: string): Promise<void> {
	await saveSetting('cashier_name', name);
	const cashierName = name.trim() !== '' ? name : DEFAULT_CASHIER_NAME;
	state.update((s) => ({ ...s, cashierName }));
}

/** The start-up check. A core that does not answer within 5 s leaves the till signed out. */
async function refresh(): Promise<void> {
	try {
		const [token, cashierName] = await withTimeLimit(
			(async () => [await getSetting('backend_token'), await readCashierName()] as const)(),
			TILL,
			STARTUP_CHECK_MS
		);
		state.set({
			cashierName,
			isAuthenticated: typeof token === 'string' && token.length > 0,
			ready: true
		});
	} catch (err) {
		console.error('Sign-in check failed:', err);
		state.update((s) => ({ ...s, ready: true }));
	}
}

async function logout(): Promise<void> {
	try {
		await cashierLogout();
	} catch (err) {
		console.error('Failed to clear cashier session:', err);
	}
	state.update((s) => ({ ...s, isAuthenticated: false }));
}

function markLoggedIn(name?: string | null): void {
	state.update((s) => ({
		cashierName: typeof name === 'string' && name.trim() !== '' ? name : s.cashierName,
		isAuthenticated: true,
		ready: true
	}));
}

export const auth = {
	subscribe: state.subscribe,
	refresh,
	loadCashierName,
	setCashierName,
	logout,
	markLoggedIn
};
