import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import { expectGivesUpAt, holdingFetch } from '$lib/testing/silentBackend';
import { TIMEOUT_TEXT, WAIT_MS } from '$lib/timeLimit';
import {
	fetchTicketPdf,
	fetchVenueStats,
	openTicketPdf,
	pathSegment,
	sellTickets,
	sendTicketEmail
} from './ticketingService';

let fetchMock: ReturnType<typeof vi.fn>;

function answer(status: number, body: BodyInit, type = 'application/json') {
	fetchMock = vi.fn(async () => new Response(body, { status, headers: { 'Content-Type': type } }));
	vi.stubGlobal('fetch', fetchMock);
}

const call = (n = 0) => {
	const [url, init] = fetchMock.mock.calls[n] as [string, RequestInit];
	return { url, init, headers: init.headers as Record<string, string> };
};

beforeEach(() => localStorage.clear());
afterEach(() => {
	removeShell();
	vi.useRealTimers();
});

describe('connection', () => {
	it.each([
		['the cashier token', { api_url: 'https://a.test//', backend_token: 'T1', pos_token: 'T2' }, 'https://a.test', 'Bearer T1'],
		['the device token next', { api_url: 'https://a.test', backend_token: '', pos_token: 'T2' }, 'https://a.test', 'Bearer T2'],
		['the built-in address without api_url', { backend_token: 'T1' }, 'https://pos-api.example.com', 'Bearer T1'],
		['no token stored', { api_url: 'https://a.test' }, 'https://a.test', undefined]
	])('%s', async (_l, settings: Record<string, string>, base, auth) => {
		// Tokens in web storage are never used, whatever the settings hold.
		for (const key of ['pos_token', 'backend_token', 'pos_setting_backend_token', 'pos_setting_pos_token'])
			localStorage.setItem(key, 'FROM-WEB-STORAGE');
		mockShell({ get_setting: ({ key }) => settings[key as string] ?? null });
		answer(200, '{}');
		await fetchVenueStats();
		expect(call().url).toBe(`${base}/api/ticketing/stats`);
		expect(call().headers.Authorization).toBe(auth);
	});

	it('sends no token outside the shell, even with tokens in web storage', async () => {
		for (const key of ['pos_token', 'backend_token', 'pos_setting_backend_token', 'pos_setting_pos_token'])
			localStorage.setItem(key, 'FROM-WEB-STORAGE');
		localStorage.setItem('pos_setting_api_url', 'https://dev.test/');
		answer(200, '{}');
		await fetchVenueStats();
		expect(call().url).toBe('https://dev.test/api/ticketing/stats');
		expect(call().headers.Authorization).toBeUndefined();
		expect(localStorage.length).toBe(5);
	});
});

describe('path values', () => {
	beforeEach(() => mockShell({ get_setting: ({ key }) => (key === 'api_url' ? 'https://a.test' : null) }));

	it.each([
		[42, '42'],
		['../../auth/refresh', '..%2F..%2Fauth%2Frefresh'],
		['..%2F', '..%252F'],
		['a?b#c', 'a%3Fb%23c'],
		['50%', '50%25'],
		['jegy 1', 'jegy%201'],
		['...', '...']
	])('%j is one segment', async (id, segment) => {
		expect(pathSegment(id)).toBe(segment);
		answer(200, '{}');
		await sendTicketEmail(id, 'a@b.hu');
		expect(call().url).toBe(`https://a.test/api/ticketing/tickets/${segment}/send-email`);
		// The URL as a browser sends it keeps the segment where it was.
		expect(new URL(call().url).pathname).toBe(`/api/ticketing/tickets/${segment}/send-email`);
	});

	it.each(['.', '..', '%2e', '.%2E', '%2E%2e', ''])('%j cannot be kept as a segment: refused unsent', async (id) => {
		answer(200, '{}');
		await expect(fetchTicketPdf(id)).rejects.toThrow(`Érvénytelen azonosító: '${id}'`);
		await expect(sendTicketEmail(id, 'a@b.hu')).rejects.toThrow(`Érvénytelen azonosító: '${id}'`);
		expect(fetchMock).not.toHaveBeenCalled();
	});
});

describe('bodies and answers', () => {
	beforeEach(() => mockShell({ get_setting: () => null }));

	it('leaves the empty optional texts out of a sale', async () => {
		answer(200, '{"tickets":[],"total_amount":0}');
		await sellTickets({
			ticket_type_id: 3,
			quantity: 2,
			customer_name: '',
			customer_email: 'a@b.hu',
			nfc_uid: '',
			send_email: true,
			immediate_checkin: false
		});
		expect(JSON.parse(call().init.body as string)).toEqual({
			ticket_type_id: 3,
			quantity: 2,
			customer_email: 'a@b.hu',
			send_email: true,
			immediate_checkin: false
		});
		expect(call().init.method).toBe('POST');
	});

	it('refuses with the body text, else the fixed text', async () => {
		answer(409, '{"message":"A helyszín megtelt"}');
		await expect(sellTickets({ ticket_type_id: 1, quantity: 1, send_email: false, immediate_checkin: false })).rejects.toThrow(
			'A helyszín megtelt'
		);
		answer(404, '{"message":"Resource was not found"}');
		await expect(fetchVenueStats()).rejects.toThrow('Statisztika betöltése sikertelen');
	});
});

describe('time-out', () => {
	beforeEach(() => mockShell({ get_setting: () => null }));

	it('gives up after 15 s with the server\'s text', async () => {
		vi.useFakeTimers();
		vi.stubGlobal('fetch', holdingFetch());
		await expectGivesUpAt(fetchVenueStats(), WAIT_MS, TIMEOUT_TEXT);
	});

	it('lets a network failure through as it is', async () => {
		vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
		await expect(fetchVenueStats()).rejects.toThrow('Failed to fetch');
	});
});

describe('ticket PDF', () => {
	it('saves and opens it through the core as jegy-BARCODE.pdf', async () => {
		const invoke = mockShell({ save_and_open_pdf: () => '/home/x/Downloads/jegy-TK123.pdf' });
		answer(200, '%PDF', 'application/pdf');
		await expect(openTicketPdf(7, 'TK123')).resolves.toBe('/home/x/Downloads/jegy-TK123.pdf');
		expect(call().url).toMatch(/\/api\/ticketing\/tickets\/7\/pdf$/);
		expect(invoke).toHaveBeenCalledWith('save_and_open_pdf', { bytes: [37, 80, 68, 70], filename: 'jegy-TK123.pdf' });
	});

	it('lets the web view download it without the core', async () => {
		vi.useFakeTimers();
		const created = vi.fn(() => 'blob:ticket');
		const revoked = vi.fn();
		vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: created, revokeObjectURL: revoked }));
		const open = vi.spyOn(window, 'open').mockReturnValue(null);
		const clicks: HTMLAnchorElement[] = [];
		vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
			clicks.push(this);
		});
		answer(200, '%PDF', 'application/pdf');
		await expect(openTicketPdf(7, '')).resolves.toBe('jegy-7.pdf');
		expect(clicks.map((a) => [a.download, a.target])).toEqual([['jegy-7.pdf', '_blank']]);
		expect(open).toHaveBeenCalledWith('blob:ticket', '_blank');
		vi.advanceTimersByTime(30_000);
		expect(revoked).toHaveBeenCalledWith('blob:ticket');
	});
});
