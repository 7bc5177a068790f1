// Warranty cards in the till's database (`save_warranty_card`, `get_warranty_cards`), which
// every browser of the till reads and every backup of pos.db holds.
import { getWarrantyCards, saveWarrantyCard } from '$lib/posApi';
import { TILL, withTimeLimit } from '$lib/timeLimit';
import type { WarrantyCardInput } from '$lib/records';
import type { WarrantyCard } from './warrantyRules';
import { loadIssuedCards, saveIssuedCards } from './cardStorage';

export function toRecord(c: WarrantyCard): WarrantyCardInput {
	return {
		card_id: c.id,
		card_number: c.cardNumber,
		customer_name: c.customerName,
		customer_email: c.customerEmail ?? '',
		customer_phone: c.customerPhone ?? '',
		product_name: c.productName,
		brand: c.brand ?? '',
		device_type: c.deviceType ?? '',
		condition: c.condition,
		imei: c.imei ?? '',
		serial_number: c.serialNumber ?? '',
		purchase_price: c.purchasePrice ?? null,
		purchase_date: c.purchaseDate,
		invoice_number: c.invoiceNumber ?? '',
		warranty_months: c.warrantyMonths,
		warranty_expiry: c.warrantyExpiry,
		status: c.status
	};
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

/** Null for a row of another shape. */
export function fromRecord(v: unknown): WarrantyCard | null {
	if (typeof v !== 'object' || v === null) return null;
	const r = v as Record<string, unknown>;
	if (typeof r.card_number !== 'string' || typeof r.warranty_months !== 'number') return null;
	if (r.condition !== 'new' && r.condition !== 'used') return null;
	return {
		id: text(r.card_id) || r.card_number,
		cardNumber: r.card_number,
		customerName: text(r.customer_name),
		customerEmail: text(r.customer_email),
		customerPhone: text(r.customer_phone),
		productName: text(r.product_name),
		brand: text(r.brand),
		deviceType: text(r.device_type),
		condition: r.condition,
		imei: text(r.imei),
		serialNumber: text(r.serial_number),
		purchasePrice: typeof r.purchase_price === 'number' ? r.purchase_price : null,
		purchaseDate: text(r.purchase_date),
		invoiceNumber: text(r.invoice_number),
		warrantyMonths: r.warranty_months,
		warrantyExpiry: text(r.warranty_expiry),
		status: 'active'
	};
}

/** The card as the till stored it; rejects with the till's text. */
export async function storeCard(card: WarrantyCard): Promise<WarrantyCard> {
	const stored = fromRecord(await withTimeLimit(saveWarrantyCard(toRecord(card)), TILL));
	if (!stored) throw new Error('A kassza nem a jótállási jegyet adta vissza.');
	return stored;
}

/** Newest first. */
export async function listCards(): Promise<WarrantyCard[]> {
	const answer = await withTimeLimit(getWarrantyCards(), TILL);
	if (!Array.isArray(answer)) return [];
	return answer.map(fromRecord).filter((c): c is WarrantyCard => c !== null);
}

/**
 * Moves the cards this browser kept into the till, oldest first so that they list in their
 * order; what went over leaves the browser. Answers the cards that stayed behind.
 */
export async function carryOverLocalCards(storage: Storage | undefined = globalThis.localStorage): Promise<WarrantyCard[]> {
	const local = loadIssuedCards(storage);
	if (local.length === 0) return [];
	const left: WarrantyCard[] = [];
	for (const card of [...local].reverse()) {
		try {
			await storeCard(card);
		} catch (err) {
			console.error('Failed to carry a warranty card over:', card.cardNumber, err);
			left.unshift(card);
		}
	}
	saveIssuedCards(left, storage);
	return left;
}
