// VAT mode of the till. Tax-exempt ("aam") is the default: anything unexpected becomes it.
import { derived, get, writable } from 'svelte/store';
import { getSetting, saveSetting } from './posApi';
import { STANDARD_VAT } from './vatRates';

export type VatMode = 'aam' | 'standard';
export interface VatState {
	vatMode: VatMode;
	taxRate: number;
}

const STORAGE_KEY = 'pos-settings';
const OLD_STORAGE_KEY = 'shop-settings';

function readStored(key: string): string | null {
	try {
		return window.localStorage.getItem(key);
	} catch {
		return null;
	}
}

function writeStored(state: VatState, keys: string[]): void {
	for (const key of keys) {
		try {
			window.localStorage.setItem(key, JSON.stringify(state));
		} catch {
			// the core's settings stay the record
		}
	}
}

/** What the pages show before the core has answered: the last copy this web view kept. */
export function storedVatState(): VatState {
	const text = readStored(STORAGE_KEY) ?? readStored(OLD_STORAGE_KEY);
	if (text == null) return { vatMode: 'aam', taxRate: 0 };
	try {
		const stored = JSON.parse(text) as { vatMode?: unknown; taxRate?: unknown } | null;
		if (stored?.vatMode === 'standard') {
			const rate = typeof stored.taxRate === 'number' ? stored.taxRate : STANDARD_VAT.percent;
			return { vatMode: 'standard', taxRate: rate };
		}
	} catch {
		// unreadable copy: the default
	}
	return { vatMode: 'aam', taxRate: 0 };
}

export const vatSettings = writable<VatState>(
	typeof window !== 'undefined' ? storedVatState() : { vatMode: 'aam', taxRate: 0 }
);

export const isAamMode = derived(vatSettings, (s) => s.vatMode === 'aam' || s.taxRate === 0);
export const activeVatRate = derived(isAamMode, (aam) => (aam ? 0 : STANDARD_VAT.fraction));
/** The totals' VAT row names the mode alone: a tax of 0 (an empty basket) is not exemption. */
export const vatRowLabel = derived(isAamMode, (aam) => (aam ? 'ÁFA (AAM 0%)' : `ÁFA (${STANDARD_VAT.percent}%)`));

// Another tab of the loopback host that changes the mode writes its copy: this one follows.
if (typeof window !== 'undefined') {
	window.addEventListener('storage', (e) => {
		if (e.key === STORAGE_KEY || e.key === OLD_STORAGE_KEY) vatSettings.set(storedVatState());
	});
}

// Counts the modes chosen here, so that settings read before a choice do not undo it.
let chosen = 0;

export function getActiveVatRate(): number {
	return get(activeVatRate);
}

/** The state the core's settings give, or null when either could not be read: a read that
 *  failed (a busy database, a till that did not answer) says nothing of the shop's mode, and
 *  writing "aam" back on it would turn a shop that charges VAT tax-exempt. */
async function readVatSettings(): Promise<VatState | null> {
	const since = chosen;
	let mode: unknown;
	let rate: unknown;
	try {
		[mode, rate] = await Promise.all([getSetting('vat_mode'), getSetting('tax_rate')]);
	} catch {
		return null;
	}
	if (chosen !== since) return get(vatSettings);
	let next: VatState;
	if (mode === 'standard') {
		next = { vatMode: 'standard', taxRate: STANDARD_VAT.percent };
	} else {
		next = { vatMode: 'aam', taxRate: 0 };
		if (mode !== 'aam' && rate !== '0') {
			await Promise.allSettled([saveSetting('vat_mode', 'aam'), saveSetting('tax_rate', '0')]);
		}
	}
	if (chosen !== since) return get(vatSettings);
	vatSettings.set(next);
	writeStored(next, [STORAGE_KEY]);
	return next;
}

export async function loadVatSettings(): Promise<VatState> {
	return (await readVatSettings()) ?? get(vatSettings);
}

/** The layout's load at start: a failed read is tried again a few times, so that a till busy
 *  at the page's first moments does not leave the page on its stored copy for the day. */
export async function loadVatSettingsAtStart(tries = 5, pauseMs = 2000): Promise<VatState> {
	for (let i = 1; ; i++) {
		const state = await readVatSettings();
		if (state || i >= tries) return state ?? get(vatSettings);
		await new Promise((r) => setTimeout(r, pauseMs));
	}
}

export async function saveVatSettings(mode: VatMode): Promise<void> {
	const next: VatState = { vatMode: mode, taxRate: mode === 'aam' ? 0 : STANDARD_VAT.percent };
	chosen++;
	vatSettings.set(next);
	writeStored(next, [STORAGE_KEY, OLD_STORAGE_KEY]);
	await Promise.allSettled([
		saveSetting('vat_mode', mode),
		saveSetting('tax_rate', String(next.taxRate))
	]);
}
