// The pages' one backend client: the connection, the time limit, path segments and the
// backend's words in a refusal.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import { expectGivesUpAt, holdingFetch } from '$lib/testing/silentBackend';
import { TIMEOUT_TEXT } from './timeLimit';
import { BUILT_IN_BACKEND_URL, LOCAL_BACKEND_URL } from './backendUrls';
import { errorCode } from './errorCodes';
import { quickCreateProduct, quickUpdateServerProduct } from './catalogService';
import { deleteTable, listZones, openTable, transferTable } from './hospitalityService';
import { verifyInternalAccount } from './internalAccountService';
import { issueInvoiceWithFallback } from './invoice/invoiceService';
import {
	BackendRefusal,
	backendRequest,
	bodyMessage,
	messageOf,
	pathSegment,
	readRefusal,
	refusalStatus,
	resolveBackendConnection,
	type Refusal
} from './backendConnection';

let fetchMock: ReturnType<typeof vi.fn>;

function answer(status: number, body: BodyInit | null) {
	fetchMock = vi.fn(async () => new Response(body, { status }));
	vi.stubGlobal('fetch', fetchMock);
}

/** A backend that takes the request and then says nothing, its head or its body. */
function silent(stallIn: 'head' | 'body') {
	const head = holdingFetch();
	fetchMock = vi.fn((url: string, init: RequestInit) => {
		if (stallIn === 'head') return head(url, init);
		const body = new ReadableStream({
			start: (c) => init.signal!.addEventListener('abort', () => c.error(new DOMException('aborted', 'AbortError')))
		});
		return Promise.resolve(new Response(body, { status: 200 }));
	});
	vi.stubGlobal('fetch', fetchMock);
}

const text = (res: Response) => res.text();

beforeEach(() => {
	localStorage.clear();
	sessionStorage.clear();
});
afterEach(() => {
	removeShell();
	vi.unstubAllGlobals();
	vi.useRealTimers();
});

describe('backend connection', () => {
	it.each([
		['api_url first, trailing slashes cut', { api_url: 'https://a.example//', pos_api_url: 'https://b.example' }, null, 'https://a.example'],
		['the core base URL next', { api_url: '', pos_api_url: 'https://b.example/' }, 'https://c.example', 'https://b.example'],
		['then the core’s built-in address, which a shop’s build sets', { api_url: ' ' }, 'https://shop.example/', 'https://shop.example'],
		['the default build’s address from a core that does not answer it', {}, null, BUILT_IN_BACKEND_URL]
	])('%s', async (_, settings: Record<string, string>, core, url) => {
		mockShell({ get_setting: (a) => settings[a.key as string] ?? null, get_backend_url: () => core });
		expect((await resolveBackendConnection()).url).toBe(url);
	});

	it.each([
		['cashier token first', { backend_token: 'c', pos_token: 'd' }, {}, 'Bearer c'],
		['device token next', { pos_token: 'd' }, {}, 'Bearer d'],
		['never a token from web storage', {}, { pos_token: 'l', backend_token: 'l' }, undefined],
		['no token, no header', {}, {}, undefined]
	])('%s', async (_, settings: Record<string, string>, local: Record<string, string>, header) => {
		mockShell({ get_setting: (a) => settings[a.key as string] ?? null });
		for (const [k, v] of Object.entries(local)) localStorage.setItem(k, v);
		const { headers } = await resolveBackendConnection();
		expect(headers.Authorization).toBe(header);
		expect(headers['Content-Type']).toBe('application/json');
	});
});


describe('a request', () => {
	const settings: Record<string, string> = { api_url: 'https://b.test/', backend_token: 'secret' };
	beforeEach(() => mockShell({ get_setting: ({ key }) => settings[key as string] ?? null }));

	it.each([
		['a GET without a body', {}, '/api/x?q=1', 'GET', undefined],
		['a POST with its JSON body', { method: 'POST', body: { a: [1, 'é'] } }, '/api/y', 'POST', '{"a":[1,"é"]}'],
		['a body of null is still sent', { method: 'PUT', body: null }, '/api/z', 'PUT', 'null']
	])('%s', async (_l, call, path, method, body) => {
		answer(200, 'kész');
		await expect(backendRequest(path, call, text)).resolves.toBe('kész');
		const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit];
		expect(url).toBe(`https://b.test${path}`);
		expect(init.method).toBe(method);
		expect(init.body).toBe(body);
		expect(init.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer secret' });
	});

	it('goes to the connection it is given rather than the settings\' one', async () => {
		answer(200, '');
		const connection = { url: 'http://given.test', headers: { 'Content-Type': 'application/json' } };
		await backendRequest('/api/x', { connection }, text);
		expect(fetchMock.mock.calls[0][0]).toBe('http://given.test/api/x');
		expect(fetchMock.mock.calls[0][1].headers).toEqual(connection.headers);
	});

	it('uses the fallback address only where no setting names one', async () => {
		mockShell({ get_setting: () => null });
		answer(200, '');
		await backendRequest('/api/x', { fallbackUrl: LOCAL_BACKEND_URL }, text);
		await backendRequest('/api/x', {}, text);
		expect(fetchMock.mock.calls.map(([u]) => u)).toEqual([`${LOCAL_BACKEND_URL}/api/x`, `${BUILT_IN_BACKEND_URL}/api/x`]);
	});

	it('keeps the token out of web storage', async () => {
		answer(200, '');
		await backendRequest('/api/x', { method: 'POST', body: {} }, text);
		expect(fetchMock).toHaveBeenCalledTimes(1);
		expect([localStorage.length, sessionStorage.length]).toEqual([0, 0]);
	});

	it.each([
		['by its status, unless the page words it', 502, '<html>Bad gateway</html>', undefined, 'HTTP 502', undefined],
		['in the page\'s words, from the body as it came', 409, '{"code":"parcel_exists","error":"Van már"}', (r: Refusal) => `Hiba (${r.status}): ${r.body}`, 'Hiba (409): {"code":"parcel_exists","error":"Van már"}', 'parcel_exists']
	])('fails a refusal %s, with its status and code, and never reads it as an answer', async (_l, status, body, refused, message, code) => {
		answer(status, body);
		const read = vi.fn(text);
		const failure = await backendRequest('/api/x', { refused }, read).catch((err: unknown) => err);
		expect(failure).toBeInstanceOf(BackendRefusal);
		expect(String(failure)).toBe(message);
		expect([refusalStatus(failure), errorCode(failure)]).toEqual([status, code]);
		expect(read).not.toHaveBeenCalled();
	});

	it('lets a network failure and the reader\'s own failure through as they are', async () => {
		vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
		await expect(backendRequest('/api/x', {}, text)).rejects.toThrow('Failed to fetch');
		answer(200, '{}');
		const failure = await backendRequest('/api/x', {}, async () => {
			throw new Error('olvashatatlan');
		}).catch((err: unknown) => err);
		expect(failure).not.toBeInstanceOf(BackendRefusal);
		expect(String(failure)).toBe('Error: olvashatatlan');
	});
});

describe('the pages\' calls refused by the backend', () => {
	const BODY = '{"message":"Nem megy","code":"nope"}';
	const invoiceOverHttp = () => {
		mockShell({
			get_setting: () => null,
			issue_pos_invoice: () => {
				throw 'Számlázási hálózati hiba: connection refused';
			}
		});
		return issueInvoiceWithFallback({ order_pid: 'o-1', client_name: 'Kiss Anna' }, null);
	};

	// Each keeps the words its page shows; all fail the one way, so a page can decide on the status.
	it.each([
		['a house account check', () => verifyInternalAccount('A-1'), 'Nem megy'],
		['a product made by the page', () => quickCreateProduct({ name: 'Tok', sku: 'T-1', price: 990 }), `Termék létrehozása sikertelen: ${BODY}`],
		['a quick stock update, in the body\'s words', () => quickUpdateServerProduct({ sku: 'T-1' }), 'Készlet frissítése sikertelen: Nem megy'],
		['a table opened, in its fixed words', () => openTable(1, { waiter_name: 'A', guest_count: 2, notes: '' }), 'Asztalszámla nyitása sikertelen'],
		['a table moved, in the body\'s words', () => transferTable(1, 2), 'Nem megy'],
		['a table removed, its answer unread', () => deleteTable(1), 'Asztal törlése sikertelen'],
		['a list, with its status', () => listZones(), 'Zónák betöltése sikertelen: 422'],
		['an invoice the page asks for itself', invoiceOverHttp, `Számla kiállítás hiba (422): ${BODY}`]
	])('%s', async (_l, call, message) => {
		answer(422, BODY);
		const failure = await call().catch((err: unknown) => err);
		expect(failure).toBeInstanceOf(BackendRefusal);
		expect([String(failure), refusalStatus(failure), errorCode(failure)]).toEqual([message, 422, 'nope']);
	});
});

describe('the time limit', () => {
	beforeEach(() => mockShell({ get_setting: () => null }));

	it.each([
		['a silent head, the default limit', 'head', {}, 15_000, TIMEOUT_TEXT],
		['a body that stalls, the default limit', 'body', {}, 15_000, TIMEOUT_TEXT],
		['the page\'s own limit, a silent head', 'head', { timeoutMs: 30_000 }, 30_000, 'A szerver 30 másodpercen belül nem válaszolt.'],
		['the page\'s own limit, named by the text', 'body', { timeoutMs: 120_000 }, 120_000, 'A szerver 120 másodpercen belül nem válaszolt.']
	] as const)('%s', async (_l, stallIn, limit, ms, message) => {
		vi.useFakeTimers();
		silent(stallIn);
		await expectGivesUpAt(backendRequest('/api/x', limit, text), ms, message);
		expect((fetchMock.mock.calls[0][1] as RequestInit).signal!.aborted).toBe(true);
	});

	it('leaves no timer behind an answer in time', async () => {
		vi.useFakeTimers();
		answer(200, 'ok');
		await expect(backendRequest('/api/x', {}, text)).resolves.toBe('ok');
		expect(vi.getTimerCount()).toBe(0);
	});
});

describe('path segments', () => {
	it.each([
		[42, '42'],
		['7', '7'],
		['c0ffee00-1111', 'c0ffee00-1111'],
		['a/b', 'a%2Fb'],
		['a/../b', 'a%2F..%2Fb'],
		['x?y#z', 'x%3Fy%23z'],
		['50%', '50%25'],
		['..%2F', '..%252F'],
		['../zones', '..%2Fzones'],
		["it's (1)*!", 'it%27s%20%281%29%2A%21'],
		["it's (1)*", 'it%27s%20%281%29%2A'],
		['sz ék', 'sz%20%C3%A9k'],
		['...', '...'],
		['..a', '..a']
	])('%j is one segment: %s', (value, segment) => {
		expect(pathSegment(value)).toBe(segment);
		// As a browser sends it, the segment stays where it was put.
		expect(new URL(`http://h.test/api/${pathSegment(value)}/x`).pathname).toBe(`/api/${segment}/x`);
	});

	it.each(['.', '..', '%2e', '.%2E', '%2E%2e', ''])('%j cannot stay a segment: refused before any request', async (value) => {
		answer(200, '');
		mockShell({ get_setting: () => null });
		await expect(async () => backendRequest(`/api/t/${pathSegment(value)}`, {}, text)).rejects.toThrow(
			`Érvénytelen azonosító: '${value}'`
		);
		expect(fetchMock).not.toHaveBeenCalled();
	});
});

describe('the backend\'s words in a refusal', () => {
	it.each([
		['message first', '{"message":"Lejárt","error":"x"}', undefined, 'Lejárt'],
		['error next', '{"error":"locked"}', undefined, 'locked'],
		['an empty message passed over', '{"message":"","error":"locked"}', undefined, 'locked'],
		['a message that is no text passed over', '{"message":{"a":1},"error":"locked"}', undefined, 'locked'],
		['neither', '{"detail":"x"}', undefined, null],
		['the keys asked, in their order', '{"message":"m","description":"d"}', ['description', 'message'], 'd'],
		['JSON that is no object', '"Lejárt"', undefined, null],
		['null', 'null', undefined, null],
		['no JSON', '<html>Bad gateway</html>', undefined, null],
		['an empty body', '', undefined, null]
	])('%s', (_l, body, keys, message) => {
		expect(bodyMessage(body, keys)).toBe(message);
	});

	it('reads an answer already parsed the same way', () => {
		expect(messageOf({ message: 'm', error: 'e' })).toBe('m');
		expect(messageOf({ error: 'e' }, ['message'])).toBeNull();
		expect(messageOf(null)).toBeNull();
	});
});

describe('a refusal read once', () => {
	it.each([
		['a JSON code beside the words', 409, '{"code":"parcel_exists","error":"Van már csomag"}', 'parcel_exists'],
		['words without a code', 422, '{"message":"Hiányzó e-mail cím"}', undefined],
		['a code that is no text', 409, '{"code":7}', undefined],
		['an empty code', 409, '{"code":""}', undefined],
		['JSON that is no object', 404, '"code"', undefined],
		['no JSON', 404, 'Not Found', undefined],
		['no body', 404, null, undefined]
	])('%s', async (_l, status, body, code) => {
		const refusal = await readRefusal(new Response(body, { status, statusText: 'Hiba' }));
		expect(refusal).toEqual({ status, statusText: 'Hiba', code, body: body ?? '' });
	});

	it('reads a body that breaks off as empty', async () => {
		const body = new ReadableStream({ start: (c) => c.error(new Error('reset')) });
		expect(await readRefusal(new Response(body, { status: 502 }))).toEqual({ status: 502, statusText: '', code: undefined, body: '' });
	});

	it('fails with the page\'s text and keeps the status and code to decide on', async () => {
		const refused = new BackendRefusal('Foxpost hiba: Van már csomag', { status: 409, code: 'parcel_exists' });
		expect(String(refused)).toBe('Foxpost hiba: Van már csomag');
		expect(refusalStatus(refused)).toBe(409);
		expect(errorCode(refused)).toBe('parcel_exists');
		expect(refusalStatus(new Error('Failed to fetch'))).toBeUndefined();
		expect(refusalStatus('szöveg')).toBeUndefined();
	});
});
