// The parcel request the page sends itself, with the recipient's phone number, and how the
// backend's refusals are read.
import { backendRequest, pathSegment, type Refusal, refusalStatus, RefusalStatus } from '$lib/backendConnection';

export const DIRECT_TIMEOUT_MS = 30_000;

/** The backend refuses a parcel for want of the recipient's phone number. The core's refusal
 *  carries only the backend's body, so its words are all there is to go by. */
export const asksForPhone = (text: string) => text.includes('telefonszám') || text.includes('phone');

/** The question of the phone dialog. */
export function phonePrompt(orderNumber: string): string {
	return `A rendeléshez (${orderNumber}) Foxpost csomagfeladáshoz telefonszám szükséges (+36...):\nKérjük, adja meg:`;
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
	const call = {
		method: 'POST',
		body: { recipient_phone: phone },
		timeoutMs: DIRECT_TIMEOUT_MS,
		refused: ({ body }: Refusal) => `Foxpost hiba: ${refusalText(body)}`
	};
	try {
		await backendRequest(`/api/orders/${pathSegment(orderPid)}/foxpost/parcel`, call, async () => {});
	} catch (err) {
		// The parcel exists already: what was asked for is there.
		if (refusalStatus(err) !== RefusalStatus.conflict) throw err;
	}
}
