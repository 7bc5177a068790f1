import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import { formatMoney } from '$lib/moneyFormat';
import { TIMEOUT_TEXT } from '$lib/timeLimit';
import { BUILT_IN_BACKEND_URL } from '$lib/backendUrls';
import { initialEmailAddress, sendWarrantyEmail, warrantyEmailBody } from './warrantyEmail';
import type { WarrantyCard } from './warrantyRules';
import { SAMPLE_CARDS } from '$lib/testing/warrantyCards';
import { untilAborted } from '$lib/testing/silentBackend';

const card: WarrantyCard = { ...SAMPLE_CARDS[3], customerEmail: 'nagy.lilla@mail.hu' };
let settings: Record<string, string | null>;
let fetchMock: ReturnType<typeof vi.fn>;

const respond = (status: number, body: string) => fetchMock.mockResolvedValue(new Response(body, { status }));

beforeEach(() => {
	settings = { api_url: 'http://backend.test/', backend_token: '', pos_token: 'device-1' };
	mockShell({ get_setting: ({ key }) => settings[String(key)] ?? null });
	fetchMock = vi.fn();
	vi.stubGlobal('fetch', fetchMock);
	vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
	removeShell();
	localStorage.clear();
	vi.useRealTimers();
});

describe('sendWarrantyEmail', () => {
	it('posts the card to the backend with the stored token, dashes for what the card lacks', async () => {
		respond(200, JSON.stringify({ message: 'Elküldve' }));
		const noImei = { ...card, imei: '', customerPhone: '', invoiceNumber: '', purchasePrice: null };
		expect(await sendWarrantyEmail(noImei, ' vevo@mail.hu ')).toEqual({ success: true, message: 'Elküldve' });
		const [url, init] = fetchMock.mock.calls[0];
		expect(url).toBe('http://backend.test/api/warranty/send-email');
		expect(init.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer device-1' });
		expect(JSON.parse(init.body)).toEqual({
			email: 'vevo@mail.hu',
			card_number: 'JOT-2026-96540',
			customer_name: 'Nagy Lilla',
			customer_address: '–',
			customer_phone: '–',
			product_name: 'Anker 737 GaNPrime Power Bank 140W',
			device_type: 'Powerbank',
			device_brand: 'Anker',
			serial_number: 'AK737-2026-0815',
			imei: '–',
			purchase_price: '–',
			purchase_date: '2026-08-20',
			invoice_number: '–',
			payment_method: 'Bankkártya / Készpénz',
			warranty_period: '12 hónap',
			warranty_until: '2027-08-20'
		});
		expect(warrantyEmailBody(card, 'a@b.hu').purchase_price).toBe(formatMoney(49900));
	});

	it('reads the token only through get_setting, the cashier’s first, never from web storage', async () => {
		localStorage.setItem('pos_token', 'from-storage');
		localStorage.setItem('backend_token', 'from-storage');
		settings = { api_url: '', backend_token: 'cashier-7', pos_token: 'device-1' };
		respond(200, '{}');
		await sendWarrantyEmail(card, 'a@b.hu');
		const [url, init] = fetchMock.mock.calls[0];
		expect(url).toBe(`${BUILT_IN_BACKEND_URL}/api/warranty/send-email`);
		expect(init.headers.Authorization).toBe('Bearer cashier-7');
		settings = {};
		await sendWarrantyEmail(card, 'a@b.hu');
		expect(fetchMock.mock.calls[1][1].headers).toEqual({ 'Content-Type': 'application/json' });
	});

	it.each([
		[200, '{}', { success: true, message: 'Jótállási jegy PDF sikeresen kiküldve a(z) nagy.lilla@mail.hu címre!' }],
		[500, '{"message":"SMTP hiba"}', { success: false, message: 'SMTP hiba' }],
		[422, '{"error":"Rossz cím"}', { success: false, message: 'Rossz cím' }],
		[500, '<html>Bad Gateway</html>', { success: false, message: 'Hiba a szerver válaszában (500)' }]
	])('answers status %i with %s as %j', async (status, body, result) => {
		respond(status, body);
		expect(await sendWarrantyEmail(card, '')).toEqual(result);
	});

	it('sends nothing without an address', async () => {
		expect(await sendWarrantyEmail({ ...card, customerEmail: '' }, '   ')).toEqual({ success: false, message: 'Nincs megadva e-mail cím a kiküldéshez.' });
		expect(fetchMock).not.toHaveBeenCalled();
	});

	it('words a network failure, and gives up on a silent backend after 15 s', async () => {
		fetchMock.mockRejectedValueOnce(new TypeError('Failed to fetch'));
		expect(await sendWarrantyEmail(card)).toEqual({ success: false, message: 'Nem sikerült kapcsolódni a szerverhez: Failed to fetch' });

		vi.useFakeTimers();
		fetchMock.mockImplementation((_url: string, init: RequestInit) => untilAborted(init));
		const sending = sendWarrantyEmail(card);
		await vi.advanceTimersByTimeAsync(14_999);
		let settled = false;
		void sending.then(() => (settled = true));
		await vi.advanceTimersByTimeAsync(0);
		expect(settled).toBe(false);
		await vi.advanceTimersByTimeAsync(1);
		expect(await sending).toEqual({ success: false, message: `Nem sikerült kapcsolódni a szerverhez: ${TIMEOUT_TEXT}` });
	});
});

describe('the e-mail dialog’s first address', () => {
	it.each([
		['nagy.lilla@mail.hu', 'nagy.lilla@mail.hu'],
		['  a@b.hu ', 'a@b.hu'],
		['', ''],
		// Domains that samples use are a buyer's address all the same once typed on a card.
		['vevo1@pelda.hu', 'vevo1@pelda.hu'],
		['John@EXAMPLE.org', 'John@EXAMPLE.org'],
		['x@test.com', 'x@test.com']
	])('%j opens with %j', (email, expected) => {
		expect(initialEmailAddress({ ...card, customerEmail: email })).toBe(expected);
	});
});
