import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import { BUILT_IN_BACKEND_URL, LOCAL_BACKEND_URL } from '$lib/backendUrls';
import { TAX_NUMBER_CHECK_DIGIT, TAX_NUMBER_FORM } from '$lib/taxNumber';
import { SettingsPage } from './settingsPage.svelte';

let saved: Record<string, string>;
let stored: Record<string, unknown>;
let refusing: Set<string>;
let coreUrl: string | null;
let invoke: ReturnType<typeof mockShell>;

beforeEach(() => {
	saved = {};
	stored = {};
	refusing = new Set();
	coreUrl = null;
	invoke = mockShell({
		get_setting: ({ key }) => stored[String(key)] ?? null,
		get_backend_url: () => coreUrl,
		save_setting: ({ key, value }) => {
			if (refusing.has(String(key))) throw 'írás sikertelen';
			saved[String(key)] = String(value);
			return null;
		},
		set_cashier_pin: ({ pin }) => {
			if (pin === '9999') throw 'A PIN foglalt';
			return null;
		}
	});
	vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
	vi.useRealTimers();
	vi.restoreAllMocks();
	removeShell();
});

const settle = () => new Promise((r) => setTimeout(r, 0));
const form = (p: SettingsPage) => ({ printer: p.printer, interval: p.interval, loyalty: p.loyaltyOn });

describe('loading', () => {
	// The server row shows where the core's calls go: an empty or loopback api_url is no
	// address of the core's. Only a core that cannot say shows the stored setting.
	it.each([
		{ url: 'http://backend.test', core: 'http://backend.test', shown: 'http://backend.test' },
		{ url: '', core: BUILT_IN_BACKEND_URL, shown: BUILT_IN_BACKEND_URL },
		{ url: null, core: BUILT_IN_BACKEND_URL, shown: BUILT_IN_BACKEND_URL },
		{ url: LOCAL_BACKEND_URL, core: 'https://device.example', shown: 'https://device.example' },
		{ url: 'http://backend.test', core: null, shown: 'http://backend.test' },
		{ url: '', core: null, shown: LOCAL_BACKEND_URL }
	])('server address $url with the core at $core shows $shown', async ({ url, core, shown }) => {
		coreUrl = core;
		stored = { api_url: url, printer_name: 'EPSON', sync_interval: '60', loyalty_enabled: 'false', vat_mode: 'standard' };
		const page = new SettingsPage();
		page.load();
		await settle();
		expect(page.serverAddress).toBe(shown);
		expect(form(page)).toEqual({ printer: 'EPSON', interval: '60', loyalty: false });
		expect({ mode: page.vatMode, rate: page.taxRate }).toEqual({ mode: 'standard', rate: '27' });
	});

	it('an unreadable core leaves the local address and the initial values', async () => {
		invoke.mockImplementation(async () => {
			throw 'nem elérhető';
		});
		const page = new SettingsPage();
		page.load();
		await settle();
		expect(page.serverAddress).toBe(LOCAL_BACKEND_URL);
		expect(form(page)).toEqual({ printer: '', interval: '30', loyalty: true });
		expect(page.loaded).toBe(true);
	});

	// The form is shown only once the stored values are in: shown earlier, what a cashier typed
	// would be overwritten when they came.
	it.each(['seller_tax_number', 'sync_interval'])('is not loaded while %s is still being read', async (held) => {
		let release = () => {};
		const gate = new Promise<void>((r) => (release = r));
		stored = { seller_tax_number: '10773381', sync_interval: '60' };
		invoke.mockImplementation(async (cmd: string, args?: Record<string, unknown>) => {
			if (cmd === 'get_setting' && args?.key === held) await gate;
			return cmd === 'get_setting' ? (stored[String(args?.key)] ?? null) : null;
		});
		const page = new SettingsPage();
		page.load();
		await settle();
		expect(page.loaded).toBe(false);
		release();
		await vi.waitFor(() => expect(page.loaded).toBe(true));
		expect({ tax: page.seller.taxNumber, interval: page.interval }).toEqual({ tax: '10773381', interval: '60' });
	});
});

describe('PIN', () => {
	it('a refused PIN never reaches the core', async () => {
		const page = new SettingsPage();
		page.newPin = '1234';
		page.confirmPin = '1243';
		await page.savePin();
		expect(page.pinMessage).toBe('A két PIN nem egyezik.');
		expect(page.pinFailed).toBe(true);
		expect(invoke.mock.calls.some(([cmd]) => cmd === 'set_cashier_pin')).toBe(false);
	});

	it('the core refusing keeps the fields and shows its text', async () => {
		const page = new SettingsPage();
		page.newPin = page.confirmPin = '9999';
		await page.savePin();
		expect({ message: page.pinMessage, failed: page.pinFailed, pin: page.newPin, saving: page.pinSaving }).toEqual({
			message: 'A PIN foglalt',
			failed: true,
			pin: '9999',
			saving: false
		});
	});

	it('a saved PIN empties the fields; its message goes after 3 s unless another replaced it', async () => {
		vi.useFakeTimers();
		const page = new SettingsPage();
		page.newPin = page.confirmPin = '4321';
		await page.savePin();
		expect({ message: page.pinMessage, pin: page.newPin, confirm: page.confirmPin }).toEqual({
			message: 'PIN sikeresen beállítva!',
			pin: '',
			confirm: ''
		});
		vi.advanceTimersByTime(2999);
		expect(page.pinMessage).toBe('PIN sikeresen beállítva!');
		vi.advanceTimersByTime(1);
		expect(page.pinMessage).toBe('');

		page.newPin = page.confirmPin = '4321';
		await page.savePin();
		page.newPin = '12';
		await page.savePin();
		vi.advanceTimersByTime(3000);
		expect(page.pinMessage).toBe('A PIN 4-8 számjegyű legyen.');
	});
});

describe('saving', () => {
	it('writes every field in its stored form', async () => {
		const page = new SettingsPage();
		page.printer = 'Bixolon';
		page.interval = 45;
		page.loyaltyOn = false;
		page.chooseVat('standard');
		await page.saveAll();
		expect(saved).toMatchObject({
			printer_name: 'Bixolon',
			tax_rate: '27',
			vat_mode: 'standard',
			sync_interval: '45',
			loyalty_enabled: 'false'
		});
		expect({ message: page.saveMessage, failed: page.saveFailed, saving: page.saving }).toEqual({
			message: 'Beállítások sikeresen elmentve!',
			failed: false,
			saving: false
		});
	});

	it('one refused write makes the whole save a failure, and it stays shown', async () => {
		vi.useFakeTimers();
		refusing.add('sync_interval');
		const page = new SettingsPage();
		await page.saveAll();
		expect(page.saveMessage).toBe('Sikertelen mentés');
		expect(page.saveFailed).toBe(true);
		vi.advanceTimersByTime(10_000);
		expect(page.saveMessage).toBe('Sikertelen mentés');
	});
});

describe('the seller', () => {
	it('is empty by default and says what the invoice lacks, until it is filled in and saved', async () => {
		const page = new SettingsPage();
		page.load();
		await settle();
		expect(page.seller).toEqual({ companyName: '', address: '', taxNumber: '' });
		expect(page.sellerNote).toBe('A számláról és a jótállási jegyről hiányzik az eladó cégneve, címe és adószáma.');
		page.seller.companyName = ' Minta Kft. ';
		page.seller.address = '1117 Budapest, Fő utca 1.';
		expect(page.sellerNote).toBe('A számláról és a jótállási jegyről hiányzik az eladó adószáma.');
		page.seller.taxNumber = '12345676-2-43';
		expect(page.sellerNote).toBe('');
		await page.saveAll();
		expect(saved).toMatchObject({
			seller_company_name: 'Minta Kft.',
			seller_address: '1117 Budapest, Fő utca 1.',
			seller_tax_number: '12345676-2-43'
		});
	});

	it('saves nothing while the tax number is not one, and says why', async () => {
		const page = new SettingsPage();
		page.load();
		await settle();
		saved = {}; // what loading wrote back
		page.printer = 'Blokk';
		for (const [typed, problem] of [
			['abc', TAX_NUMBER_FORM],
			['12345678-2-42', TAX_NUMBER_CHECK_DIGIT]
		]) {
			page.seller.taxNumber = typed;
			expect(page.taxProblem).toBe(problem);
			await page.saveAll();
			expect([page.saveMessage, page.saveFailed]).toEqual([`Sikertelen mentés: ${problem}`, true]);
		}
		expect(saved).toEqual({});
		page.seller.taxNumber = ' 12345676 ';
		await page.saveAll();
		expect(saved).toMatchObject({ printer_name: 'Blokk', seller_tax_number: '12345676' });
	});

	it('loads what was stored', async () => {
		stored = { seller_company_name: 'Minta Kft.', seller_address: 'Fő utca 1.', seller_tax_number: '12345676-2-43' };
		const page = new SettingsPage();
		page.load();
		await settle();
		expect(page.seller).toEqual({ companyName: 'Minta Kft.', address: 'Fő utca 1.', taxNumber: '12345676-2-43' });
		expect(page.sellerNote).toBe('');
	});
});
