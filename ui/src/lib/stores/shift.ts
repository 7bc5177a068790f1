// The open cash-register shift as the pages last saw it.
import { writable } from 'svelte/store';
import { getActiveShift } from '$lib/posApi';
import type { CashRegisterShift } from '$lib/register/records';

export type { CashRegisterShift };

/** The till's answer to money taken while no register is open. */
export const CLOSED_REGISTER_ALERT =
	'A vásárlás nem rögzíthető: a napi kassza zárva van! Kérjük, nyissa meg a kasszát a Kezdő készpénz (váltópénz) megadásával.';

export interface ShiftState {
	activeShift: CashRegisterShift | null;
	isOpen: boolean;
	loading: boolean;
}

const state = writable<ShiftState>({ activeShift: null, isOpen: false, loading: true });

function setShift(shift: CashRegisterShift | null): void {
	state.set({ activeShift: shift, isOpen: shift?.status === 'open', loading: false });
}

async function check(): Promise<CashRegisterShift | null> {
	try {
		const shift = await getActiveShift();
		setShift(shift ?? null);
		return shift ?? null;
	} catch (err) {
		console.error('Failed to check active shift:', err);
		setShift(null);
		return null;
	}
}

export const shift = { subscribe: state.subscribe, check, setShift };
