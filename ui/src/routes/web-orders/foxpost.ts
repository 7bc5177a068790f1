// The parcel request the page sends itself, with the recipient's phone number, and how the
// backend's refusals are read.
import { getSetting } from '$lib/posApi';
import { BUILT_IN_BACKEND_URL } from '$lib/catalogService';

export const DIRECT_TIMEOUT_MS = 30_000;

/** The backend refuses a parcel for want of the recipient's phone number. */
export const asksForPhone = (text: string) => text.includes('telefonszám') || text.includes('phone');

/** The backend refuses to create a parcel the order already has. */
export const parcelExists = (text: string) => /already exists|már létezik/i.test(text);

/** The question of the phone dialog. */
export function phonePrompt(orderNumber: string): string {
	return `A rendeléshez (${orderNumber}) Foxpost csomagfeladáshoz telefonszám szükséges (+36...):\nKérjük, adja meg:`;
}

async function settingText(key: string): Promise<string> {
	try {
		const value = await getSetting(key);
		return typeof value === 'string' ? value : '';
	} catch {
		return '';
	}
}

/** Base URL as found (no slash removed) and the stored token, read through the core only. */
export async function directConnection(): Promise<{ base: string; token: string }> {
	const base = (await settingText('api_url')) || BUILT_IN_BACKEND_URL;
	const token = (await settingText('backend_token')) || (await settingText('pos_token'));
	return { base, token };
}

/** The part of a refusal's body worth showing: its description, message or error (read the same
 *  way when it is an object itself), else all of it. */
export function refusalText(body: string): string {
	try {
		const parsed = JSON.parse(body);
		if (parsed && typeof parsed === 'object') {
			for (const key of ['description', 'message', 'error']) {
				const v = (parsed as Record<string, unknown>)[key];
				if (v === undefined || v === null || v === '') continue;
				return typeof v === 'string' ? v : refusalText(JSON.stringify(v));
			}
		}
	} catch {
		// not JSON: the text as it came
	}
	return body;
}

/** The core's Foxpost failures carry the backend's body after their own words; a JSON body is
 *  shown by its message, as the page's own request shows it. */
export function failureText(text: string): string {
	const at = text.indexOf('{');
	return at < 0 ? text : text.slice(0, at) + refusalText(text.slice(at));
}

/** Creates the order's parcel with the phone number; resolves once the parcel exists. */
export async function createParcelWithPhone(orderPid: string, phone: string): Promise<void> {
	const { base, token } = await directConnection();
	const headers: Record<string, string> = { 'Content-Type': 'application/json' };
	if (token) headers.Authorization = `Bearer ${token}`;
	const res = await fetch(`${base}/api/orders/${encodeURIComponent(orderPid)}/foxpost/parcel`, {
		method: 'POST',
		headers,
		body: JSON.stringify({ recipient_phone: phone }),
		signal: AbortSignal.timeout(DIRECT_TIMEOUT_MS)
	});
	if (res.ok) return;
	const body = await res.text().catch(() => '');
	if (parcelExists(body)) return;
	throw new Error(`Foxpost hiba: ${refusalText(body)}`);
}
