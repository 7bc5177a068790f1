// The backend's restaurant endpoints as the restaurant page and the floor planner call them:
// zones, tables, table orders with their lines and payments, reservations, and the menu
// built from the product list.
import { backendRequest, bodyMessage, pathSegment, type Refusal } from '$lib/backendConnection';

export { pathSegment };

export type ZoneType = 'indoor' | 'outdoor' | 'bar' | 'rooftop' | 'other';
export type TableStatus = 'free' | 'occupied' | 'billing' | 'reserved';
export type TableShape = 'rect' | 'round' | 'bar' | 'booth';
export type Course = 'appetizer' | 'main' | 'dessert' | 'beverage' | 'side';
export type Id = number | string;

export interface HospitalityZone {
	id: Id;
	name: string;
	zone_type?: ZoneType | string;
	color?: string;
	table_count?: number;
	active_table_count?: number;
}

export interface HospitalityTable {
	id: Id;
	zone_id: Id;
	table_number: number | string;
	name?: string | null;
	seats?: number;
	status?: TableStatus | string;
	shape?: TableShape | string;
	pos_x?: number;
	pos_y?: number;
	width?: number;
	height?: number;
	rotation?: number;
	active_waiter_name?: string | null;
	[key: string]: unknown;
}

/** A payment the backend took on an open order: "partial" for an amount (a guest's share),
 *  "items" for chosen lines, "full" for the whole bill. */
export interface HospitalityOrderPayment {
	kind?: string;
	amount?: number;
	payment_method?: string;
	[key: string]: unknown;
}

export interface HospitalityOrder {
	id: Id;
	subtotal?: number;
	total_amount?: number;
	guest_count?: number;
	waiter_name?: string;
	/** What has been paid on the order so far, when the backend lists it. */
	payments?: HospitalityOrderPayment[];
	[key: string]: unknown;
}

export interface HospitalityOrderLine {
	id: Id;
	product_id?: number | null;
	product_name: string;
	quantity: number;
	unit_price: number;
	total_price: number;
	status?: string;
	course?: Course | string;
	notes?: string | null;
}

export interface TableView extends HospitalityTable {
	table: HospitalityTable;
	active_order: HospitalityOrder | null;
	active_items: HospitalityOrderLine[];
}

export interface TableReservation {
	id: Id;
	table_id: Id;
	table_number: number | string;
	guest_name: string;
	guest_phone?: string | null;
	guest_email?: string | null;
	guest_count: number;
	reservation_time: string;
	duration_minutes: number;
	notes?: string | null;
	status: string;
}

export interface MenuProduct {
	id: number;
	name: string;
	price: number;
	category_name: string;
	course: Course;
	sku: string;
	image_url: string;
}

export interface PaymentAnswer {
	order_closed: boolean;
	paid_amount: number;
	remaining_amount: number;
	[key: string]: unknown;
}

type Json = any; // eslint-disable-line @typescript-eslint/no-explicit-any

interface CallOptions {
	/** Take the refusal's text from the body when it gives one. */
	fromBody?: boolean;
	/** The answer is not read. */
	noAnswer?: boolean;
}

async function call(
	method: string,
	path: string,
	body: unknown,
	failure: string,
	options: CallOptions = {}
): Promise<Json> {
	const refused = (r: Refusal) => (options.fromBody ? bodyMessage(r.body) : null) ?? failure;
	return backendRequest(path, { method, body, refused }, async (res) => (options.noAnswer ? undefined : res.json()));
}

/** A list read with its status in the refusal's text. */
const list = (path: string, failure: string) =>
	backendRequest(path, { refused: (r) => `${failure}: ${r.status}` }, (res) => res.json());

const withoutEmpty = (body: Record<string, unknown>, keys: string[]) => {
	for (const key of keys) {
		const v = body[key];
		if (v === undefined || v === null || v === '') delete body[key];
	}
	return body;
};

// ------------------------------------------------------------------ zones and tables

export async function listZones(): Promise<HospitalityZone[]> {
	const answer = await list('/api/hospitality/zones', 'Zónák betöltése sikertelen');
	return Array.isArray(answer) ? answer : [];
}

export const createZone = async (zone: { name: string; zone_type: string; color: string }): Promise<HospitalityZone> =>
	call('POST', '/api/hospitality/zones', zone, 'Zóna létrehozása sikertelen');

/** Entries come flat or as {table, active_order, active_items}; both give one view. */
export function normalizeTables(answer: unknown): TableView[] {
	if (!Array.isArray(answer)) return [];
	return answer
		.filter((entry) => entry && typeof entry === 'object')
		.map((entry: Json) => {
			const table: HospitalityTable = entry.table && typeof entry.table === 'object' ? entry.table : entry;
			const t = table as Json;
			return {
				...table,
				table,
				active_order: entry.active_order ?? t.active_order ?? null,
				active_items: entry.active_items ?? t.active_items ?? []
			};
		});
}

export async function listTables(zoneId?: Id | null): Promise<TableView[]> {
	const query = zoneId != null && zoneId !== '' ? `?zone_id=${encodeURIComponent(String(zoneId))}` : '';
	return normalizeTables(await list(`/api/hospitality/tables${query}`, 'Asztalok betöltése sikertelen'));
}

export interface NewTable {
	zone_id: Id;
	table_number: number | string;
	shape: string;
	seats: number;
	pos_x: number;
	pos_y: number;
	width: number;
	height: number;
	rotation: number;
}

export async function createTable(table: NewTable): Promise<HospitalityTable> {
	const answer = await call('POST', '/api/hospitality/tables', table, 'Asztal létrehozása sikertelen');
	return answer && typeof answer === 'object' && answer.table ? answer.table : answer;
}

export interface TableLayout {
	id: Id;
	pos_x: number;
	pos_y: number;
	width: number;
	height: number;
	shape: string;
	rotation: number;
}

export const saveTableLayout = async (tables: TableLayout[]): Promise<void> =>
	call('PUT', '/api/hospitality/tables/layout', { tables }, 'Alaprajz mentése sikertelen');

export const deleteTable = async (id: Id): Promise<void> => {
	await call('DELETE', `/api/hospitality/tables/${pathSegment(id)}`, undefined, 'Asztal törlése sikertelen', {
		noAnswer: true
	});
};

export const openTable = async (id: Id, open: { waiter_name: string; guest_count: number; notes: string }) =>
	call('POST', `/api/hospitality/tables/${pathSegment(id)}/open`, open, 'Asztalszámla nyitása sikertelen');

export const transferTable = async (id: Id, toTableId: Id) =>
	call(
		'POST',
		`/api/hospitality/tables/${pathSegment(id)}/transfer`,
		{ to_table_id: toTableId },
		'Asztal áthelyezése sikertelen',
		{ fromBody: true }
	);

export const liberateTable = async (id: Id) =>
	call('POST', `/api/hospitality/tables/${pathSegment(id)}/liberate`, undefined, 'Asztal felszabadítása sikertelen', {
		fromBody: true
	});

// ------------------------------------------------------------------ order lines

export interface NewOrderLine {
	product_id?: number | null;
	product_name: string;
	quantity: number;
	unit_price: number;
	course: string;
	notes?: string | null;
}

export const addOrderItem = async (orderId: Id, line: NewOrderLine) =>
	call(
		'POST',
		`/api/hospitality/orders/${pathSegment(orderId)}/items`,
		withoutEmpty({ ...line }, ['product_id', 'notes']),
		'Tétel hozzáadása sikertelen'
	);

export const updateOrderItem = async (lineId: Id, quantity: number) =>
	call('PATCH', `/api/hospitality/order-items/${pathSegment(lineId)}`, { quantity }, 'Tétel módosítása sikertelen');

export const deleteOrderItem = async (lineId: Id) =>
	call('DELETE', `/api/hospitality/order-items/${pathSegment(lineId)}`, undefined, 'Tétel törlése sikertelen');

// ------------------------------------------------------------------ payments

export const payOrder = async (orderId: Id, payment: { payment_method: string; service_charge: number; notes?: string }) =>
	call(
		'POST',
		`/api/hospitality/orders/${pathSegment(orderId)}/pay`,
		withoutEmpty({ ...payment }, ['notes']),
		'Asztalszámla fizetése sikertelen'
	);

export const payOrderItems = async (orderId: Id, itemIds: Id[], paymentMethod: string): Promise<PaymentAnswer> =>
	call(
		'POST',
		`/api/hospitality/orders/${pathSegment(orderId)}/pay-items`,
		{ items: itemIds.map((item_id) => ({ item_id })), payment_method: paymentMethod },
		'Tételes fizetés sikertelen',
		{ fromBody: true }
	);

export const payOrderPartial = async (orderId: Id, amount: number, paymentMethod: string): Promise<PaymentAnswer> =>
	call(
		'POST',
		`/api/hospitality/orders/${pathSegment(orderId)}/pay-partial`,
		{ amount, payment_method: paymentMethod },
		'Részfizetés sikertelen',
		{ fromBody: true }
	);

// ------------------------------------------------------------------ reservations

export async function listReservations(filter: { status?: string; date?: string } = {}): Promise<TableReservation[]> {
	const params = new URLSearchParams();
	if (filter.status) params.set('status', filter.status);
	if (filter.date) params.set('date', filter.date);
	const query = params.size > 0 ? `?${params}` : '';
	const answer = await call('GET', `/api/hospitality/reservations${query}`, undefined, 'Foglalások betöltése sikertelen');
	return Array.isArray(answer) ? answer : [];
}

export interface NewReservation {
	table_id: Id;
	guest_name: string;
	guest_phone?: string;
	guest_email?: string;
	guest_count: number;
	reservation_time: string;
	duration_minutes: number;
	notes?: string;
	set_table_reserved: boolean;
}

export const createReservation = async (reservation: NewReservation) =>
	call(
		'POST',
		'/api/hospitality/reservations',
		withoutEmpty({ ...reservation }, ['guest_phone', 'guest_email', 'notes']),
		'Foglalás létrehozása sikertelen',
		{ fromBody: true }
	);

export const updateReservation = async (id: Id, changes: Record<string, unknown>) =>
	call('PATCH', `/api/hospitality/reservations/${pathSegment(id)}`, changes, 'Foglalás módosítása sikertelen');

export const deleteReservation = async (id: Id): Promise<void> => {
	await call('DELETE', `/api/hospitality/reservations/${pathSegment(id)}`, undefined, 'Foglalás törlése sikertelen', {
		noAnswer: true
	});
};

// ------------------------------------------------------------------ the menu

const COURSE_WORDS: [Course, string[]][] = [
	['appetizer', ['leves', 'előétel', 'appetizer']],
	['dessert', ['desszert', 'dessert', 'édess']],
	['beverage', ['ital', 'drink', 'kávé', 'sör', 'bor', 'beverage']],
	['side', ['köret', 'side']]
];

export function courseOf(product: Json): Course {
	const source = product?.category_name || product?.category || product?.product_type || '';
	const text = String(source).toLowerCase();
	for (const [course, words] of COURSE_WORDS) {
		if (words.some((w) => text.includes(w))) return course;
	}
	return 'main';
}

/** Drop-ship articles of the earlier catalog (their supplier holds and sends them), as the core
 *  leaves them out of its catalog: never on the menu. */
const LEGACY_DROPSHIP_SKU = /^(FD-|PT-|TT-)/;

export function buildMenu(answer: unknown): MenuProduct[] {
	const a = answer as Json;
	const list: Json[] = Array.isArray(a)
		? a
		: Array.isArray(a?.items)
			? a.items
			: Array.isArray(a?.data)
				? a.data
				: Array.isArray(a?.products)
					? a.products
					: [];
	return list
		.filter((p) => p && typeof p === 'object')
		.filter((p) => p.is_dropship !== true && !LEGACY_DROPSHIP_SKU.test(String(p.sku ?? '')))
		.map((p) => ({
			id: Number(p.id),
			name: String(p.name ?? '').trim(),
			price: Number(p.price ?? 0) || 0,
			category_name: String(p.category_name || p.category || ''),
			course: courseOf(p),
			sku: String(p.sku ?? ''),
			image_url: String(p.image_url ?? '')
		}))
		.filter((p) => p.name !== '' && p.price > 0);
}

export async function loadMenuProducts(): Promise<MenuProduct[]> {
	try {
		return await backendRequest('/api/products?limit=500&in_stock=false&is_dropship=false', {}, async (res) =>
			buildMenu(await res.json())
		);
	} catch (err) {
		console.error('Failed to load the menu:', err);
		return [];
	}
}
