// The backend's internal (house) accounts: verification with an optional PIN, and charging.
import { backendRequest, messageOf } from './backendConnection';
import { LOCAL_BACKEND_URL } from './backendUrls';
import { BACKEND_CALL_TIMEOUT_MS } from './backendTimeout';

export interface InternalAccountVerification {
	valid: boolean;
	message?: string;
	available_credit?: number;
	requires_pin?: boolean;
	pin_valid?: boolean;
	account_name?: string;
	account_number?: string;
	customer_name?: string;
	[key: string]: unknown;
}

export interface ChargeOptions {
	order_id?: number | string;
	channel?: string;
	note?: string;
}

/** A backend that takes the request and never answers must not keep the checkout busy for good. */
export const BACKEND_TIMEOUT_MS = BACKEND_CALL_TIMEOUT_MS;

function post(path: string, body: Record<string, unknown>, fallback: string): Promise<any> {
	return backendRequest(path, { method: 'POST', body, fallbackUrl: LOCAL_BACKEND_URL }, async (res) => {
		const text = await res.text();
		let answer: any;
		try {
			answer = JSON.parse(text);
		} catch {
			answer = { message: `HTTP hiba ${res.status}` };
		}
		if (!res.ok) throw new Error(messageOf(answer) ?? fallback);
		return answer;
	});
}

function withPin(body: Record<string, unknown>, pin?: string | null): Record<string, unknown> {
	const trimmed = pin?.trim();
	if (trimmed) body.pin = trimmed;
	return body;
}

export function verifyInternalAccount(
	identifier: string,
	pin?: string | null
): Promise<InternalAccountVerification> {
	const body = withPin({ account_identifier: identifier.trim() }, pin);
	return post('/api/internal-accounts/verify', body, 'A belső számla ellenőrzése sikertelen');
}

export function chargeInternalAccount(
	identifier: string,
	amount: number,
	pin?: string | null,
	options: ChargeOptions = {}
): Promise<unknown> {
	const body = withPin({ account_identifier: identifier.trim() }, pin);
	body.amount = amount;
	if (options.order_id !== undefined) body.order_id = options.order_id;
	body.channel = options.channel || 'pos';
	body.note = options.note || 'POS kassza vásárlás';
	return post('/api/internal-accounts/charge', body, 'A belső számla terhelése sikertelen');
}
