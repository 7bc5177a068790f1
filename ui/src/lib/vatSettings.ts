// VAT mode of the till. Tax-exempt ("aam") is the default: anything unexpected becomes it.
import { get, writable } from 'svelte/store';
import { getSetting, saveSetting } from './posApi';

export type VatMode = 'aam' | 'standard';
export interface VatState {
	vatMode: VatMode;
	taxRate: number;
}

export const vatSettings = writable<VatState>({ vatMode: 'aam', taxRate: 0 });

async function readSetting(key: string): Promise<unknown> {
	try {
		return await getSetting(key);
	} catch {
		return null;
	}
}

export async function loadVatSettings(): Promise<VatState> {
	try {
		const [mode, rate] = await Promise.all([readSetting('vat_mode'), readSetting('tax_rate')]);
		let next: VatState;
		if (mode === 'standard') {
			next = { vatMode: 'standard', taxRate: 27 };
		} else {
			next = { vatMode: 'aam', taxRate: 0 };
			if (mode !== 'aam' && rate !== '0') {
				await Promise.allSettled([saveSetting('vat_mode', 'aam'), saveSetting('tax_rate', '0')]);
			}
		}
		vatSettings.set(next);
		try {
			window.localStorage.setItem('pos-settings', JSON.stringify(next));
		} catch {
			// the core's settings stay the record
		}
		return next;
	} catch {
		return get(vatSettings);
	}
}
