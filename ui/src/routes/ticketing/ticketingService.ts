// The backend's venue ticketing endpoints, called straight from the page. The base URL and
// the token come from the core's settings; the token is never read from web storage.
import { backendRequest, bodyMessage, pathSegment, type Refusal } from '$lib/backendConnection';
import { saveAndOpenPdfFile } from '$lib/printService';
import { isGenericNotFound } from './ticketingText';

export interface TicketType {
	id: number | string;
	name: string;
	code: string;
	category: string;
	price: number;
	total_entries: number;
	duration_minutes?: number | null;
	description?: string | null;
	color?: string | null;
	is_active: boolean;
}

export interface IssuedTicket {
	id: number | string;
	barcode: string;
	status: string;
	remaining_entries: number;
	valid_until?: string | null;
	nfc_uid?: string | null;
	customer_name?: string | null;
	customer_email?: string | null;
}

export interface ScanResult {
	granted: boolean;
	result: string;
	message: string;
	scan_type?: string;
	ticket: IssuedTicket | null;
	ticket_type_name?: string | null;
}

export interface InspectResult {
	found: boolean;
	valid: boolean;
	message: string;
	ticket: IssuedTicket | null;
	ticket_type: { name: string } | null;
	is_inside: boolean;
	remaining_entries: number;
	minutes_inside: number | null;
	first_entry_at: string | null;
	scans_count: number;
}

export interface VenueStats {
	venue_name?: string;
	max_capacity?: number;
	operating_mode?: string;
	inside_now?: number;
	occupancy_percent?: number;
	entries_today?: number;
	exits_today?: number;
	tickets_sold_today?: number;
	revenue_today?: number;
	denied_today?: number;
}

export interface SaleAnswer {
	tickets: IssuedTicket[];
	total_amount: number;
}

export interface PairingAnswer {
	message: string;
	ticket_type_name?: string | null;
	nfc_uid: string;
	ticket?: { customer_name?: string | null } | null;
}

export interface SellRequest {
	ticket_type_id: number | string;
	quantity: number;
	customer_name?: string;
	customer_email?: string;
	nfc_uid?: string;
	send_email: boolean;
	immediate_checkin: boolean;
}

const NOT_FOUND_TEXT = 'A keresett tétel vagy jegy nem található a rendszerben.';

export { pathSegment };

/** The error text of a refused answer: the body's own words, else the operation's text. */
export function refusalText(bodyText: string, fixed: string, rewriteNotFound = true): string {
	const text = bodyMessage(bodyText, ['description', 'message', 'error']) || fixed;
	if (rewriteNotFound && isGenericNotFound(text)) return fixed || NOT_FOUND_TEXT;
	return text;
}

interface Call {
	method: 'GET' | 'POST';
	path: string;
	body?: Record<string, unknown>;
	fixed: string;
	bytes?: boolean;
	rewriteNotFound?: boolean;
}

function ticketingRequest({ method, path, body, fixed, bytes, rewriteNotFound = true }: Call) {
	const refused = (r: Refusal) => refusalText(r.body, fixed, rewriteNotFound);
	return backendRequest(`/api/ticketing${path}`, { method, body, refused }, async (res) =>
		bytes ? new Uint8Array(await res.arrayBuffer()) : await res.json()
	);
}

/** The body without its empty optional texts. */
function withoutEmpty(body: Record<string, unknown>, optional: string[]): Record<string, unknown> {
	const out = { ...body };
	for (const key of optional) if (out[key] === undefined || out[key] === '') delete out[key];
	return out;
}

export const fetchTicketTypes = (): Promise<TicketType[]> =>
	ticketingRequest({ method: 'GET', path: '/types', fixed: 'Jegytípusok betöltése sikertelen' });

export const sellTickets = (request: SellRequest): Promise<SaleAnswer> =>
	ticketingRequest({
		method: 'POST',
		path: '/tickets/sell',
		body: withoutEmpty({ ...request }, ['customer_name', 'customer_email', 'nfc_uid']),
		fixed: 'Jegyértékesítés sikertelen'
	});

export const fetchTicketPdf = async (id: number | string): Promise<Uint8Array> =>
	ticketingRequest({
		method: 'GET',
		path: `/tickets/${pathSegment(id)}/pdf`,
		fixed: 'PDF jegy letöltése sikertelen',
		bytes: true,
		rewriteNotFound: false
	});

export const sendTicketEmail = async (id: number | string, email: string): Promise<{ message?: string }> =>
	ticketingRequest({
		method: 'POST',
		path: `/tickets/${pathSegment(id)}/send-email`,
		body: withoutEmpty({ email }, ['email']),
		fixed: 'Jegy kiküldése e-mailben sikertelen'
	});

export const scanTicket = (body: {
	barcode: string;
	nfc_uid: string;
	scan_type: string;
	gate_name: string;
	scanned_by_user?: string;
}): Promise<ScanResult> =>
	ticketingRequest({
		method: 'POST',
		path: '/scan',
		body: withoutEmpty(body, ['scanned_by_user']),
		fixed: 'Beolvasás sikertelen'
	});

export const assignWristband = (body: {
	barcode: string;
	nfc_uid: string;
	gate_name: string;
	assigned_by_user?: string;
}): Promise<PairingAnswer> =>
	ticketingRequest({
		method: 'POST',
		path: '/tickets/assign-wristband',
		body: withoutEmpty(body, ['assigned_by_user']),
		fixed: `Nem található érvényes jegy ezzel a vonalkóddal: ${
			body.barcode ? `'${body.barcode}'` : 'a megadott azonosítóval'
		}. Kérjük ellenőrizze a kódot, vagy adja el a jegyet az Eladás fülön!`
	});

export const inspectTicket = (code: string): Promise<InspectResult> =>
	ticketingRequest({
		method: 'POST',
		path: '/inspect',
		body: { barcode: code, nfc_uid: code },
		fixed: 'Jegyellenőrzés sikertelen'
	});

export const fetchVenueStats = (): Promise<VenueStats> =>
	ticketingRequest({ method: 'GET', path: '/stats', fixed: 'Statisztika betöltése sikertelen' });

export const resetInside = (reason: string): Promise<{ flushed_count: number; inside_now: number }> =>
	ticketingRequest({
		method: 'POST',
		path: '/reset-inside',
		body: { reason },
		fixed: 'Létszám nullázása sikertelen'
	});

export const saveVenueConfig = (body: {
	venue_name: string;
	max_capacity: number;
	operating_mode: string;
}): Promise<unknown> =>
	ticketingRequest({
		method: 'POST',
		path: '/venue-config',
		body,
		fixed: 'Helyszín beállítások mentése sikertelen'
	});

/** Loads the ticket's PDF, saves it and opens it; answers the saved path or the file name. */
export async function openTicketPdf(id: number | string, barcode: string): Promise<string> {
	const bytes = await fetchTicketPdf(id);
	return saveAndOpenPdfFile(bytes, `jegy-${barcode || id}.pdf`);
}
