// The backend's internal (house) accounts: verification with an optional PIN, and charging.
import { backendRequest, messageOf, type Refusal } from './backendConnection';
import { LOCAL_BACKEND_URL } from './backendUrls';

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

/** An answer that is no JSON reads as its status. */
function answerOf(text: string, status: number): any {
	try {
		return JSON.parse(text);
	} catch {
		return { message: `HTTP hiba ${status}` };
	}
}

function post(path: string, body: Record<string, unknown>, fallback: string): Promise<any> {
	const refused = ({ body, status }: Refusal) => messageOf(answerOf(body, status)) ?? fallback;
	return backendRequest(path, { method: 'POST', body, fallbackUrl: LOCAL_BACKEND_URL, refused }, async (res) =>
		answerOf(await res.text(), res.status)
	);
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
