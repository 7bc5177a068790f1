import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { mockShell, removeShell } from '$lib/testing/mockShell';

let auth: typeof import('./auth').auth;

beforeEach(async () => {
	vi.resetModules();
	({ auth } = await import('./auth'));
});

afterEach(() => {
	removeShell();
	vi.useRealTimers();
});

function settings(values: Record<string, string | null>) {
	return mockShell({ get_setting: ({ key }) => values[key as string] ?? null });
}

describe('start-up check', () => {
	it('starts signed out and not ready', () => {
		expect(get(auth)).toEqual({ cashierName: 'Pénztáros', isAuthenticated: false, ready: false });
	});

	it.each([
		{ token: null, signedIn: false },
		{ token: '', signedIn: false },
		{ token: 'eyJ.x.y', signedIn: true }
	])('a stored cashier token of $token means signed in: $signedIn', async ({ token, signedIn }) => {
		settings({ backend_token: token, cashier_name: 'Kiss Anna' });
		await auth.refresh();
		expect(get(auth)).toEqual({ cashierName: 'Kiss Anna', isAuthenticated: signedIn, ready: true });
	});

	it.each([
		{ stored: null, shown: 'Pénztáros' },
		{ stored: '   ', shown: 'Pénztáros' },
		{ stored: ' Anna ', shown: ' Anna ' }
	])('shows the cashier name $stored as "$shown"', async ({ stored, shown }) => {
		settings({ backend_token: 't', cashier_name: stored });
		await auth.refresh();
		expect(get(auth).cashierName).toBe(shown);
	});

	it('gives up after 5 seconds and leaves the till signed out', async () => {
		vi.useFakeTimers();
		vi.spyOn(console, 'error').mockImplementation(() => {});
		mockShell({ get_setting: () => new Promise(() => {}) });
		const done = auth.refresh();
		await vi.advanceTimersByTimeAsync(4_999);
		expect(get(auth).ready).toBe(false);
		await vi.advanceTimersByTimeAsync(1);
		await done;
		expect(get(auth)).toEqual({ cashierName: 'Pénztáros', isAuthenticated: false, ready: true });
	});

	it('is ready and signed out when the core refuses', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		mockShell({
			get_setting: () => {
				throw 'database is locked';
			}
		});
		await auth.refresh();
		expect(get(auth)).toMatchObject({ isAuthenticated: false, ready: true });
	});
});

describe('signing in and out', () => {
	it.each([
		{ name: 'Nagy Béla', shown: 'Nagy Béla' },
		{ name: '  ', shown: 'Pénztáros' },
		{ name: undefined, shown: 'Pénztáros' }
	])('markLoggedIn($name) shows "$shown"', ({ name, shown }) => {
		auth.markLoggedIn(name);
		expect(get(auth)).toEqual({ cashierName: shown, isAuthenticated: true, ready: true });
	});

	it('signs out even when the core cannot clear the session', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const invoke = mockShell({
			cashier_logout: () => {
				throw 'disk I/O error';
			}
		});
		auth.markLoggedIn('Nagy Béla');
		await auth.logout();
		expect(invoke).toHaveBeenCalledWith('cashier_logout', {});
		expect(get(auth)).toMatchObject({ cashierName: 'Nagy Béla', isAuthenticated: false });
		expect(error.mock.calls[0][0]).toBe('Failed to clear cashier session:');
	});
});

describe('cashier name', () => {
	it('stores the name before showing it', async () => {
		const invoke = mockShell();
		await auth.setCashierName(' Kiss Anna ');
		expect(invoke).toHaveBeenCalledWith('save_setting', { key: 'cashier_name', value: ' Kiss Anna ' });
		expect(get(auth).cashierName).toBe(' Kiss Anna ');
	});

	it('keeps the shown name when the write fails', async () => {
		mockShell({
			save_setting: () => {
				throw 'attempt to write a readonly database';
			}
		});
		auth.markLoggedIn('Nagy Béla');
		await expect(auth.setCashierName('Kiss Anna')).rejects.toBe('attempt to write a readonly database');
		expect(get(auth).cashierName).toBe('Nagy Béla');
	});
});
