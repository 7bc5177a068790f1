// The fake backend's web shop (tests/support/fake_web_shop.hpp): web orders, Foxpost parcels
// and companion sessions with their queues of scans, driven through its control routes.
import type { FakeBackend } from './till';

export interface WebShopState {
	orders: Record<string, unknown>[];
	sessions: { session_id: string; pairing_code: string; device_name: string; queued: number }[];
	newest: string;
}

async function control(backend: FakeBackend, method: string, path: string, body?: unknown) {
	const res = await fetch(`${backend.url}${path}`, {
		method,
		body: method === 'GET' ? undefined : JSON.stringify(body ?? {})
	});
	if (!res.ok) throw new Error(`fake web shop ${path}: ${res.status} ${await res.text()}`);
	return res.status === 204 ? null : res.json();
}

export const setWebShop = (backend: FakeBackend, orders: object[]) =>
	control(backend, 'POST', '/__fake/web-shop', { orders });

export const webShopState = (backend: FakeBackend): Promise<WebShopState> =>
	control(backend, 'GET', '/__fake/web-shop');

/** Queues scans for the newest companion session, as the paired phone would post them. */
export const feedScans = (backend: FakeBackend, ...events: object[]) =>
	control(backend, 'POST', '/__fake/companion/scans', events);

/** Resolves once the till has fetched every queued scan. */
export async function scansTaken(backend: FakeBackend): Promise<void> {
	for (let i = 0; i < 200; i++) {
		const s = await webShopState(backend);
		if (s.sessions.every((x) => x.queued === 0)) return;
		await new Promise((r) => setTimeout(r, 50));
	}
	throw new Error('the till never fetched the queued scans');
}

