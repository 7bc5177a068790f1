// The repair tickets as the backend keeps them, and the rules the repairs page applies to them.
import { formatMoney } from '$lib/moneyFormat';
import { phoneProblem } from '$lib/phoneNumber';
import { imeiProblem, imeiVerdict, type ImeiHint } from './imeiCheck';

export type Money = number | string | null | undefined;

export interface RepairNote {
	pid: string;
	ticket_number: string;
	status: string;
	created_at: string;
	customer_name: string;
	customer_phone: string;
	customer_email?: string | null;
	customer_address?: string | null;
	device_type: string;
	device_brand: string;
	device_model: string;
	device_color?: string | null;
	imei?: string | null;
	serial_number?: string | null;
	issue_description: string;
	diagnosis?: string | null;
	resolution?: string | null;
	estimated_cost?: Money;
	final_cost?: Money;
	deposit_amount?: Money;
	store_name?: string | null;
	company_name?: string | null;
	service_address?: string | null;
	service_phone?: string | null;
	service_email?: string | null;
	logo_url?: string | null;
	logo_svg?: string | null;
}

export interface RepairHistoryEntry {
	status: string;
	notes?: string | null;
	created_at: string;
}

export interface ImeiLookupResult {
	is_valid?: boolean;
	status?: string;
	device_make?: string | null;
	brand?: string | null;
	device_model?: string | null;
	device_type?: string | null;
}

export const DEVICE_TYPES = [
	{ code: 'smartphone', label: 'Okostelefon' },
	{ code: 'tablet', label: 'Tablet' },
	{ code: 'laptop', label: 'Laptop' },
	{ code: 'smartwatch', label: 'Okosóra' },
	{ code: 'other', label: 'Egyéb' }
] as const;

export type DeviceType = (typeof DEVICE_TYPES)[number]['code'];

/** A device type as the intake form names it; a code the till does not know as it stands. */
export function deviceTypeLabel(code: string | null | undefined): string {
	return DEVICE_TYPES.find((t) => t.code === code)?.label ?? code ?? '';
}

const STATUS_LABELS: Record<string, string> = {
	received: 'Beérkezett',
	diagnosed: 'Diagnosztizálva',
	awaiting_parts: 'Alkatrészre vár',
	in_repair: 'Javítás alatt',
	quality_check: 'Minőségellenőrzés',
	completed: 'Kész',
	ready_for_pickup: 'Átvehető',
	returned: 'Visszaadva'
};

const WORKSHEET_STATUS_LABELS: Record<string, string> = { ...STATUS_LABELS, cancelled: 'Törölve' };

const has = (map: Record<string, string>, code: string) => Object.prototype.hasOwnProperty.call(map, code);

/** The page's badge and history label; unknown codes (cancelled included) as they stand. */
export function pageStatusLabel(code: string | null | undefined): string {
	const c = code ?? '';
	return has(STATUS_LABELS, c) ? STATUS_LABELS[c] : c;
}

export function worksheetStatusLabel(code: string | null | undefined): string {
	const c = code ?? '';
	return has(WORKSHEET_STATUS_LABELS, c) ? WORKSHEET_STATUS_LABELS[c] : c;
}

/** A cost as the worksheet prints it, or null when there is none (or it is no number). */
export function moneyValue(value: Money): string | null {
	if (value === null || value === undefined) return null;
	if (typeof value === 'number') return Number.isFinite(value) ? formatMoney(value) : null;
	if (typeof value !== 'string' || value.trim() === '') return null;
	const n = Number(value.trim());
	return Number.isFinite(n) ? formatMoney(n) : null;
}

export function isZeroMoney(value: Money): boolean {
	if (typeof value === 'number') return value === 0;
	return typeof value === 'string' && value.trim() !== '' && Number(value.trim()) === 0;
}

export const joinBlank = (...parts: (string | null | undefined)[]) => parts.map((p) => p ?? '').join(' ');

export interface IntakeFields {
	customerName: string;
	customerPhone: string;
	customerEmail: string;
	deviceType: DeviceType;
	deviceBrand: string;
	deviceModel: string;
	deviceColor: string;
	imei: string;
	serialNumber: string;
	issueDescription: string;
}

export function emptyIntake(): IntakeFields {
	return {
		customerName: '',
		customerPhone: '',
		customerEmail: '',
		deviceType: 'smartphone',
		deviceBrand: '',
		deviceModel: '',
		deviceColor: '',
		imei: '',
		serialNumber: '',
		issueDescription: ''
	};
}

/** The alert for a form the backend must not get, or null. */
export function intakeProblem(f: IntakeFields): string | null {
	if (!f.customerName.trim() || !f.customerPhone.trim()) return 'Kérjük, adja meg az ügyfél nevét és telefonszámát!';
	const phone = phoneProblem(f.customerPhone);
	if (phone) return phone;
	const imei = imeiProblem(f.imei, { imeisv: true });
	if (imei) return imei;
	if (!f.deviceBrand.trim() || !f.deviceModel.trim()) return 'Kérjük, adja meg a készülék márkáját és típusát!';
	if (!f.issueDescription.trim()) return 'Kérjük, adja meg a hiba leírását!';
	return null;
}

export function createRepairPayload(f: IntakeFields, clientUuid: string): Record<string, string> {
	const payload: Record<string, string> = {
		customer_name: f.customerName.trim(),
		customer_phone: f.customerPhone.trim()
	};
	const optional = (key: string, value: string) => {
		const v = value.trim();
		if (v) payload[key] = v;
	};
	optional('customer_email', f.customerEmail);
	payload.device_type = f.deviceType;
	payload.device_brand = f.deviceBrand.trim();
	payload.device_model = f.deviceModel.trim();
	optional('device_color', f.deviceColor);
	optional('imei', f.imei);
	optional('serial_number', f.serialNumber);
	payload.issue_description = f.issueDescription.trim();
	payload.client_uuid = clientUuid;
	return payload;
}

/** Fills the form from a lookup answer; answers the two hint lines. */
export function applyImeiAnswer(f: IntakeFields, answer: ImeiLookupResult | null | undefined): ImeiHint {
	const { valid, hint, error } = imeiVerdict(answer);
	if (!valid || !answer) return { hint, error };
	const make = answer.device_make || answer.brand;
	if (make) f.deviceBrand = make;
	if (answer.device_model) f.deviceModel = answer.device_model;
	if (answer.device_type) {
		const text = answer.device_type.toLowerCase();
		const match = DEVICE_TYPES.find((t) => text.includes(t.code));
		if (match) f.deviceType = match.code;
	}
	return { hint, error };
}
