// The fake backend's ticketing service as the ticketing page's browser files seed and read it.
import { afterAll, beforeAll, expect } from 'vitest';
import type { Page } from 'playwright-core';
import { saveSettings, signIn, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';

/** The cashier token signIn stores, which the ticketing service is told to accept. */
export const TICKETING_TOKEN = 'browser-test';

export interface TicketingState {
	tickets: { id: number; barcode: string; status: string; nfc_uid?: string; customer_email?: string }[];
	sells: Record<string, unknown>[];
	emails: { ticket_id: number; email: string }[];
	scans: ({ scan_type: string } & Record<string, unknown>)[];
	assignments: Record<string, unknown>[];
	resets: object[];
	venue: Record<string, unknown>;
}

export const ticketingState = async (backendUrl: string): Promise<TicketingState> =>
	(await fetch(`${backendUrl}/__fake/ticketing`)).json();

/** Replaces what the ticketing service holds with `seed` (its types, venue, token, …). */
export async function seedTicketing(backendUrl: string, seed: object): Promise<void> {
	const seeded = await fetch(`${backendUrl}/__fake/ticketing`, { method: 'POST', body: JSON.stringify(seed) });
	expect(seeded.status).toBe(204);
}

// The file's till, its page and its backend, there once useTicketingDesk's hook has started them.
export let till: Till;
export let page: Page;
export let backend: FakeBackend;

/** Before the file's tests, a signed-in till whose pages reach the ticketing service (seeded
 *  with `seed` when given); both stopped after them. The address is saved with a trailing "/",
 *  as a cashier may paste it: the page's calls still reach the service. */
export function useTicketingDesk(options: { seed?: object; viewport?: { width: number; height: number } } = {}) {
	beforeAll(async () => {
		backend = await startFakeBackend();
		if (options.seed) await seedTicketing(backend.url, options.seed);
		till = await startTill();
		page = till.page;
		if (options.viewport) await page.setViewportSize(options.viewport);
		await signIn(till);
		await saveSettings(page, [['api_url', `${backend.url}/`]]);
	});
	afterAll(() => stopAll(till, backend));
}
