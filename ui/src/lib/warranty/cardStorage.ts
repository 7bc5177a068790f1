// Cards issued at this till outlive a reload of the page: they are kept in the page's own
// storage (no credentials there, only what is printed on the card anyway).
import type { WarrantyCard } from './warrantyRules';

export const STORAGE_KEY = 'dorvo_warranty_cards';

function isCard(v: unknown): v is WarrantyCard {
	if (typeof v !== 'object' || v === null) return false;
	const c = v as Record<string, unknown>;
	return (
		typeof c.id === 'string' &&
		typeof c.cardNumber === 'string' &&
		typeof c.productName === 'string' &&
		typeof c.customerName === 'string' &&
		typeof c.warrantyMonths === 'number' &&
		(c.condition === 'new' || c.condition === 'used')
	);
}

/** Newest first; a damaged store reads as no cards, its readable entries kept. */
export function loadIssuedCards(storage: Storage | undefined = globalThis.localStorage): WarrantyCard[] {
	try {
		const raw = storage?.getItem(STORAGE_KEY);
		if (!raw) return [];
		const list = JSON.parse(raw);
		return Array.isArray(list) ? list.filter(isCard) : [];
	} catch {
		return [];
	}
}

/** False when the storage refused (full, blocked): the card then lives until the page closes. */
export function saveIssuedCards(cards: WarrantyCard[], storage: Storage | undefined = globalThis.localStorage): boolean {
	try {
		storage?.setItem(STORAGE_KEY, JSON.stringify(cards));
		return !!storage;
	} catch {
		return false;
	}
}
