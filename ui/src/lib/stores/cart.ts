// The basket of the sale under way. In memory only: a reload of the web view empties it.
import { derived, writable } from 'svelte/store';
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
}

const empty = (): CartState => ({ items: [], customer_id: null, customer_name: '' });

const state = writable<CartState>(empty());

// Starting the audio output can take a second on the first beep: the line is drawn first.
function beepAfterPaint(): void {
	if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(playScanBeep, 0));
	else playScanBeep();
}

function addItem(item: NewCartItem): void {
	beepAfterPaint();
	state.update((s) => {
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
		if (index < 0 || index >= s.items.length) return s;
		if (quantity <= 0) return { ...s, items: s.items.filter((_, i) => i !== index) };
		const items = s.items.slice();
		items[index] = { ...items[index], quantity, total_price: quantity * items[index].unit_price };
		return { ...s, items };
	});
}

function removeItem(index: number): void {
	state.update((s) => ({ ...s, items: s.items.filter((_, i) => i !== index) }));
}

function setCustomer(id: number | null, name: string): void {
	state.update((s) => ({ ...s, customer_id: id, customer_name: name }));
}

function clear(): void {
	state.set(empty());
}

export const cart = {
	subscribe: state.subscribe,
	addItem,
	updateQuantity,
	removeItem,
	setCustomer,
	clear
};

export const cartSubtotal = derived(state, (s) =>
	s.items.reduce((sum, line) => sum + line.total_price, 0)
);
export const cartItemCount = derived(state, (s) =>
	s.items.reduce((sum, line) => sum + line.quantity, 0)
);
