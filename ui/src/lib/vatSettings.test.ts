import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { mockShell, removeShell } from '$lib/testing/mockShell';

let mod: typeof import('./vatSettings');

async function load() {
	vi.resetModules();
	mod = await import('./vatSettings');
}

beforeEach(() => localStorage.clear());
afterEach(() => removeShell());

describe('VAT mode from the core', () => {
	it.each([
		// vat_mode, tax_rate → state, rate, written back
		['standard', '5', { vatMode: 'standard', taxRate: 27 }, 0.27, false],
		['aam', '27', { vatMode: 'aam', taxRate: 0 }, 0, false],
		['', '0', { vatMode: 'aam', taxRate: 0 }, 0, false],
		['', '27', { vatMode: 'aam', taxRate: 0 }, 0, true],
		[null, null, { vatMode: 'aam', taxRate: 0 }, 0, true]
	])('vat_mode %j, tax_rate %j', async (mode, rate, state, active, rewritten) => {
		await load();
		const shell = mockShell({
			get_setting: ({ key }) => (key === 'vat_mode' ? mode : rate),
			save_setting: () => null
		});
		await expect(mod.loadVatSettings()).resolves.toEqual(state);
		expect(get(mod.activeVatRate)).toBe(active);
		expect(mod.getActiveVatRate()).toBe(active);
		expect(JSON.parse(localStorage.getItem('pos-settings')!)).toEqual(state);
		const saves = shell.mock.calls.filter(([c]) => c === 'save_setting').map(([, a]) => a);
		expect(saves).toEqual(
			rewritten
				? [
						{ key: 'vat_mode', value: 'aam' },
						{ key: 'tax_rate', value: '0' }
					]
				: []
		);
	});

	// A busy database must not turn a shop that charges VAT tax-exempt.
	it.each(['vat_mode', 'tax_rate'])('keeps the mode it holds and writes nothing when %s cannot be read', async (failing) => {
		localStorage.setItem('pos-settings', '{"vatMode":"standard","taxRate":27}');
		await load();
		const shell = mockShell({
			get_setting: ({ key }) => {
				if (key === failing) throw 'database is locked';
				return null;
			},
			save_setting: () => null
		});
		await expect(mod.loadVatSettings()).resolves.toEqual({ vatMode: 'standard', taxRate: 27 });
		expect(get(mod.activeVatRate)).toBe(0.27);
		expect(shell.mock.calls.filter(([c]) => c === 'save_setting')).toEqual([]);
		expect(JSON.parse(localStorage.getItem('pos-settings')!)).toEqual({ vatMode: 'standard', taxRate: 27 });
	});

	it('reads again at start until the core answers', async () => {
		await load();
		let fails = 2;
		const shell = mockShell({
			get_setting: ({ key }) => {
				if (fails > 0 && key === 'vat_mode') {
					fails--;
					throw 'database is locked';
				}
				return key === 'vat_mode' ? 'standard' : '27';
			},
			save_setting: () => null
		});
		await expect(mod.loadVatSettingsAtStart(5, 1)).resolves.toEqual({ vatMode: 'standard', taxRate: 27 });
		expect(get(mod.activeVatRate)).toBe(0.27);
		expect(shell.mock.calls.filter(([c]) => c === 'save_setting')).toEqual([]);
	});
});

describe('VAT mode before the core answers', () => {
	it.each([
		[{ 'pos-settings': '{"vatMode":"standard","taxRate":27}' }, { vatMode: 'standard', taxRate: 27 }],
		[{ 'pos-settings': '{"vatMode":"standard"}' }, { vatMode: 'standard', taxRate: 27 }],
		[{ 'shop-settings': '{"vatMode":"standard","taxRate":0}' }, { vatMode: 'standard', taxRate: 0 }],
		[{ 'pos-settings': '{broken' }, { vatMode: 'aam', taxRate: 0 }],
		[{}, { vatMode: 'aam', taxRate: 0 }]
	])('%j', async (stored, state) => {
		for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
		await load();
		expect(get(mod.vatSettings)).toEqual(state);
	});

	it('treats a standard mode at 0 % as tax-exempt for the rate', async () => {
		localStorage.setItem('shop-settings', '{"vatMode":"standard","taxRate":0}');
		await load();
		expect([get(mod.isAamMode), get(mod.activeVatRate)]).toEqual([true, 0]);
	});
});

describe('saveVatSettings', () => {
	it('writes both local copies and both settings', async () => {
		await load();
		const shell = mockShell({ save_setting: () => null });
		await mod.saveVatSettings('standard');
		expect(get(mod.vatSettings)).toEqual({ vatMode: 'standard', taxRate: 27 });
		for (const key of ['pos-settings', 'shop-settings']) {
			expect(JSON.parse(localStorage.getItem(key)!)).toEqual({ vatMode: 'standard', taxRate: 27 });
		}
		expect(shell.mock.calls.map(([, a]) => a)).toEqual([
			{ key: 'vat_mode', value: 'standard' },
			{ key: 'tax_rate', value: '27' }
		]);
	});
});

describe('a mode chosen while the settings are read', () => {
	it('keeps the choice and its label, and writes nothing back over it', async () => {
		await load();
		let answer!: () => void;
		const held = new Promise<void>((resolve) => (answer = resolve));
		const shell = mockShell({
			// The reads left before the choice; their answers come after it.
			get_setting: async () => {
				await held;
				return null;
			},
			save_setting: () => null
		});
		expect(get(mod.vatRowLabel)).toBe('ÁFA (AAM 0%)');
		const loading = mod.loadVatSettings();
		await mod.saveVatSettings('standard');
		answer();
		await expect(loading).resolves.toEqual({ vatMode: 'standard', taxRate: 27 });
		expect(get(mod.vatSettings)).toEqual({ vatMode: 'standard', taxRate: 27 });
		expect(get(mod.vatRowLabel)).toBe('ÁFA (27%)');
		expect(JSON.parse(localStorage.getItem('pos-settings')!)).toEqual({ vatMode: 'standard', taxRate: 27 });
		const saves = shell.mock.calls.filter(([c]) => c === 'save_setting').map(([, a]) => a);
		expect(saves).toEqual([
			{ key: 'vat_mode', value: 'standard' },
			{ key: 'tax_rate', value: '27' }
		]);
	});

	it("follows another tab's choice", async () => {
		await load();
		localStorage.setItem('pos-settings', '{"vatMode":"standard","taxRate":27}');
		window.dispatchEvent(new StorageEvent('storage', { key: 'pos-settings' }));
		expect(get(mod.vatRowLabel)).toBe('ÁFA (27%)');
	});
});
