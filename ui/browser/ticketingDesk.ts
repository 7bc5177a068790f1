// The fake backend's ticketing service as the ticketing page's browser files seed and read it.
import { expect } from 'vitest';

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
