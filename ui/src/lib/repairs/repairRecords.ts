// The repair tickets as the backend keeps them, and the rules the repairs page applies to them.
import { formatMoney } from '$lib/moneyFormat';
import { phoneProblem } from '$lib/phoneNumber';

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
	const imei = f.imei.trim();
	if (imei && !isImei(imei)) return IMEI_REFUSED;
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

export const IMEI_MIN_LENGTH = 15;
/** An IMEI is 15 digits; 16 or 17 carry a software version after it. */
export const IMEI_MAX_LENGTH = 17;

export const IMEI_DIGITS_ONLY = 'Az IMEI szám csak számjegyekből állhat.';
export const IMEI_REFUSED = 'Az IMEI szám 15–17 számjegyből áll. Javítsa, vagy hagyja üresen a mezőt!';

export const isImei = (text: string) => new RegExp(`^\\d{${IMEI_MIN_LENGTH},${IMEI_MAX_LENGTH}}$`).test(text);

/** What the IMEI field keeps of a typed or pasted text: its digits, at most 17. `dropped` tells
 *  that something other than blanks and dashes was thrown away, which the cashier is told. */
export function imeiDigits(text: string): { digits: string; dropped: boolean } {
	return {
		digits: text.replace(/\D/g, '').slice(0, IMEI_MAX_LENGTH),
		dropped: /[^\d\s-]/.test(text)
	};
}

/** Why a number is not looked up: null when it is long enough, or empty (nothing to say). */
export function imeiTooShort(text: string): string | null {
	const n = text.trim().length;
	if (n === 0 || n >= IMEI_MIN_LENGTH) return null;
	return `Az IMEI szám legalább ${IMEI_MIN_LENGTH} számjegy, ez csak ${n}: rövidebbet nem keresünk.`;
}

export type ImeiHint = { hint: string; error: string };

/** What a lookup answer says of the number: valid or not, with the hint lines to show. */
export function imeiVerdict(answer: ImeiLookupResult | null | undefined): ImeiHint & { valid: boolean } {
	if (!answer || answer.is_valid === false) return { valid: false, hint: '', error: 'Érvénytelen IMEI szám.' };
	return {
		valid: true,
		hint: answer.status === 'found' ? 'Eszköz adatai kitöltve.' : 'Az IMEI érvényes. Az adatokat kézzel is kiegészítheti.',
		error: ''
	};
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
