import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import { expectGivesUpAt, holdingFetch } from '$lib/testing/silentBackend';
import { TIMEOUT_TEXT, WAIT_MS } from './timeLimit';
import { chargeInternalAccount, verifyInternalAccount } from './internalAccountService';

let fetchMock: ReturnType<typeof vi.fn>;

function answer(status: number, body: string) {
	fetchMock = vi.fn(async () => new Response(body, { status }));
	vi.stubGlobal('fetch', fetchMock);
}

const sent = () => {
	const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit];
	return { url, headers: init.headers as Record<string, string>, body: JSON.parse(init.body as string) };
};

beforeEach(() => localStorage.clear());
afterEach(() => {
	removeShell();
	vi.unstubAllGlobals();
	vi.useRealTimers();
});

describe('connection', () => {
	it.each([
		['api_url first, trailing slashes cut', { api_url: 'https://a.test//', pos_api_url: 'https://b.test', backend_token: 'T1', pos_token: 'T2' }, {}, 'https://a.test', 'Bearer T1'],
		['the core\'s backend next, device token', { api_url: '  ', pos_api_url: 'https://b.test', pos_token: 'T2' }, {}, 'https://b.test', 'Bearer T2'],
		['never a token from web storage', {}, { backend_token: 'L2', pos_token: 'L1' }, 'http://localhost:5150', undefined],
		['no token at all', {}, {}, 'http://localhost:5150', undefined]
	])('%s', async (_l, settings: Record<string, string>, stored: Record<string, string>, base, auth) => {
		for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
		mockShell({ get_setting: ({ key }) => settings[key as string] ?? null });
		answer(200, '{"valid":true}');
		await verifyInternalAccount(' HA-1 ');
		const { url, headers, body } = sent();
		expect(url).toBe(`${base}/api/internal-accounts/verify`);
		expect(headers.Authorization).toBe(auth);
		expect(headers['Content-Type']).toBe('application/json');
		expect(body).toEqual({ account_identifier: 'HA-1' });
	});
});

describe('requests and refusals', () => {
	beforeEach(() => mockShell({ get_setting: () => null }));

	it('sends the PIN trimmed and the charge with its defaults', async () => {
		answer(200, '{"valid":true,"pin_valid":true}');
		await expect(verifyInternalAccount('HA-1', ' 4321 ')).resolves.toEqual({ valid: true, pin_valid: true });
		expect(sent().body).toEqual({ account_identifier: 'HA-1', pin: '4321' });
		answer(200, '{}');
		await chargeInternalAccount('HA-1', 1500);
		expect(sent().body).toEqual({ account_identifier: 'HA-1', amount: 1500, channel: 'pos', note: 'POS kassza vásárlás' });
	});

	it.each([
		[400, '{"message":"Lejárt számla","error":"x"}', 'Lejárt számla', 'Lejárt számla'],
		[400, '{"error":"locked"}', 'locked', 'locked'],
		[500, '{}', 'A belső számla ellenőrzése sikertelen', 'A belső számla terhelése sikertelen'],
		[502, '<html>Bad gateway</html>', 'HTTP hiba 502', 'HTTP hiba 502']
	])('a %i answer %s', async (status, body, verifyText, chargeText) => {
		answer(status, body);
		await expect(verifyInternalAccount('HA-1')).rejects.toThrow(verifyText);
		answer(status, body);
		await expect(chargeInternalAccount('HA-1', 10)).rejects.toThrow(chargeText);
	});

	it('gives up on a backend that never answers, for the verification and the charge alike', async () => {
		for (const call of [() => verifyInternalAccount('HA-1'), () => chargeInternalAccount('HA-1', 10)]) {
			vi.useFakeTimers();
			vi.stubGlobal('fetch', holdingFetch());
			// The cashier reads why in Hungarian, not the browser's own words.
			await expectGivesUpAt(call(), WAIT_MS, TIMEOUT_TEXT);
			vi.useRealTimers();
		}
	});
});
