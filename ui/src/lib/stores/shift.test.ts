import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import type { CashRegisterShift } from '$lib/register/records';

let shift: typeof import('./shift').shift;

beforeEach(async () => {
	vi.resetModules();
	({ shift } = await import('./shift'));
});

afterEach(() => removeShell());

const row = (status: string) => ({ id: 3, pid: 'p-3', status }) as CashRegisterShift;

describe('shift store', () => {
	it('is loading with no shift until the first answer', () => {
		expect(get(shift)).toEqual({ activeShift: null, isOpen: false, loading: true });
	});

	it.each([
		{ answer: row('open'), isOpen: true },
		{ answer: row('closed'), isOpen: false },
		{ answer: null, isOpen: false }
	])('check with $answer.status: open $isOpen', async ({ answer, isOpen }) => {
		const invoke = mockShell({ get_active_shift: () => answer });
		expect(await shift.check()).toEqual(answer);
		expect(invoke).toHaveBeenCalledWith('get_active_shift', {});
		expect(get(shift)).toEqual({ activeShift: answer, isOpen, loading: false });
	});

	it('reads a failed check as no open shift and logs it', async () => {
		shift.setShift(row('open'));
		const log = vi.spyOn(console, 'error').mockImplementation(() => {});
		mockShell({
			get_active_shift: () => {
				throw 'database is locked';
			}
		});
		expect(await shift.check()).toBeNull();
		expect(get(shift)).toEqual({ activeShift: null, isOpen: false, loading: false });
		expect(log).toHaveBeenCalledWith('Failed to check active shift:', 'database is locked');
	});

	it('setShift replaces the value without asking the core', () => {
		const invoke = mockShell();
		shift.setShift(row('open'));
		expect(get(shift).isOpen).toBe(true);
		shift.setShift(null);
		expect(get(shift)).toEqual({ activeShift: null, isOpen: false, loading: false });
		expect(invoke).not.toHaveBeenCalled();
	});
});
