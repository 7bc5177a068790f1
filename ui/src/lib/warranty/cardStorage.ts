// Cards issued before the till kept them in pos.db lived in the page's own storage. The
// warranty page carries them over once and then removes them from there.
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

/** False when the storage refused (full, blocked). No cards left removes the entry. */
export function saveIssuedCards(cards: WarrantyCard[], storage: Storage | undefined = globalThis.localStorage): boolean {
	try {
		if (cards.length === 0) storage?.removeItem(STORAGE_KEY);
		else storage?.setItem(STORAGE_KEY, JSON.stringify(cards));
		return !!storage;
	} catch {
		return false;
	}
}
