// The basket of the sale under way. It is kept in the tab's session storage until its sale is
// recorded, so that a reload in mid-sale sends the same basket, with the same id, again: the
// core answers that id's sale instead of recording a second one.
import { derived, writable } from 'svelte/store';
import { newUuid } from '$lib/documents/uuid';
import { playScanBeep } from '$lib/saleSounds';

export interface CartItem {
	product_id: number;
	variant_id: number | null;
	product_name: string;
	quantity: number;
	unit_price: number;
	total_price: number;
}

export type NewCartItem = Omit<CartItem, 'total_price'>;

export interface CartState {
	items: CartItem[];
	customer_id: number | null;
	customer_name: string;
	/** Made anew whenever what the sale would record changes (a line, a quantity, the
	 *  customer): the same id is only ever the same basket asked for again. */
	basket_id: string;
}

const STORAGE_KEY = 'pos-basket';

const empty = (): CartState => ({ items: [], customer_id: null, customer_name: '', basket_id: newUuid() });

/** The tab's session storage, or null where it is blocked. */
export function tabStorage(): Storage | null {
	try {
		return typeof sessionStorage === 'undefined' ? null : sessionStorage;
	} catch {
		return null;
	}
}

function restored(): CartState | null {
	try {
		const s = JSON.parse(tabStorage()?.getItem(STORAGE_KEY) ?? 'null') as CartState | null;
		if (!s || !Array.isArray(s.items) || typeof s.basket_id !== 'string' || !s.basket_id) return null;
		return { items: s.items, customer_id: s.customer_id ?? null, customer_name: s.customer_name ?? '', basket_id: s.basket_id };
	} catch {
		return null;
	}
}

const state = writable<CartState>(restored() ?? empty());

// Off once the basket's sale is recorded: a reload then starts afresh rather than offering
// a paid basket for payment again.
let kept = true;
state.subscribe((s) => {
	const store = tabStorage();
	if (!store || !kept) return;
	try {
		if (s.items.length === 0) store.removeItem(STORAGE_KEY);
		else store.setItem(STORAGE_KEY, JSON.stringify(s));
	} catch {
		// storage full or blocked: the basket still lives in memory
	}
});

// Starting the audio output can take a second on the first beep: the line is drawn first.
function beepAfterPaint(): void {
	if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(playScanBeep, 0));
	else playScanBeep();
}

function addItem(item: NewCartItem): void {
	beepAfterPaint();
	state.update((s) => {
		if (s.items.length === 0) kept = true;
		s = { ...s, basket_id: newUuid() };
		const at = s.items.findIndex(
			(line) => line.product_id === item.product_id && line.variant_id === item.variant_id
		);
		if (at < 0) {
			return { ...s, items: [...s.items, { ...item, total_price: item.quantity * item.unit_price }] };
		}
		const items = s.items.slice();
		const line = items[at];
		const quantity = line.quantity + item.quantity;
		items[at] = { ...line, quantity, total_price: quantity * line.unit_price };
		return { ...s, items };
	});
}

function updateQuantity(index: number, quantity: number): void {
	state.update((s) => {
		if (index < 0 || index >= s.items.length || s.items[index].quantity === quantity) return s;
		if (quantity <= 0) return { ...s, items: s.items.filter((_, i) => i !== index), basket_id: newUuid() };
		const items = s.items.slice();
		items[index] = { ...items[index], quantity, total_price: quantity * items[index].unit_price };
		return { ...s, items, basket_id: newUuid() };
	});
}

function removeItem(index: number): void {
	state.update((s) =>
		index < 0 || index >= s.items.length
			? s
			: { ...s, items: s.items.filter((_, i) => i !== index), basket_id: newUuid() }
	);
}

function setCustomer(id: number | null, name: string): void {
	state.update((s) =>
		s.customer_id === id ? { ...s, customer_name: name } : { ...s, customer_id: id, customer_name: name, basket_id: newUuid() }
	);
}

function clear(): void {
	kept = true;
	state.set(empty());
}

/** The basket's sale is recorded: it is no longer kept for a reload. */
function saleRecorded(): void {
	kept = false;
	try {
		tabStorage()?.removeItem(STORAGE_KEY);
	} catch {
		// nothing kept
	}
}

export const cart = {
	subscribe: state.subscribe,
	addItem,
	updateQuantity,
	removeItem,
	setCustomer,
	clear,
	saleRecorded
};

export const cartSubtotal = derived(state, (s) =>
	s.items.reduce((sum, line) => sum + line.total_price, 0)
);
export const cartItemCount = derived(state, (s) =>
	s.items.reduce((sum, line) => sum + line.quantity, 0)
);
