import { beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';

vi.mock('$lib/saleSounds', () => ({ playScanBeep: vi.fn() }));

import { playScanBeep } from '$lib/saleSounds';
import { cart, cartItemCount, cartSubtotal } from './cart';

const line = (product_id: number, variant_id: number | null, unit_price = 1000, quantity = 1) => ({
	product_id,
	variant_id,
	product_name: `P${product_id}/${variant_id}`,
	quantity,
	unit_price
});

let frames: FrameRequestCallback[] = [];

beforeEach(() => {
	cart.clear();
	vi.mocked(playScanBeep).mockClear();
	frames = [];
	vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
});

describe('cart', () => {
	it('merges the same product and variant, keeping the first price and name', () => {
		cart.addItem(line(1, 10, 1000));
		cart.addItem({ ...line(1, 10, 1200, 2), product_name: 'other' });
		expect(get(cart).items).toEqual([
			{ product_id: 1, variant_id: 10, product_name: 'P1/10', quantity: 3, unit_price: 1000, total_price: 3000 }
		]);
	});

	it('beeps once for every addition, merged or not, after the frame', async () => {
		cart.addItem(line(1, 10));
		cart.addItem(line(1, 10));
		cart.addItem(line(2, null));
		expect(get(cart).items).toHaveLength(2);
		expect(playScanBeep).not.toHaveBeenCalled();
		frames.forEach((cb) => cb(0));
		await vi.waitFor(() => expect(playScanBeep).toHaveBeenCalledTimes(3));
	});

	it('keeps variants, and a line without variant, apart (null matches only null)', () => {
		cart.addItem(line(1, 10));
		cart.addItem(line(1, 11));
		cart.addItem(line(1, null));
		cart.addItem(line(1, 0));
		cart.addItem(line(1, null));
		expect(get(cart).items.map((l) => [l.variant_id, l.quantity])).toEqual([
			[10, 1],
			[11, 1],
			[null, 2],
			[0, 1]
		]);
	});

	it('changes quantities, removes at 0, and sums subtotal and count', () => {
		cart.addItem(line(1, null, 250, 2));
		cart.addItem(line(2, null, 999.5));
		expect([get(cartSubtotal), get(cartItemCount)]).toEqual([1499.5, 3]);
		cart.updateQuantity(0, 5);
		expect(get(cart).items[0].total_price).toBe(1250);
		cart.updateQuantity(1, 0);
		expect(get(cart).items).toHaveLength(1);
		cart.removeItem(0);
		expect([get(cartSubtotal), get(cartItemCount)]).toEqual([0, 0]);
	});

	it('gives the basket a new id whenever what its sale would record changes, and only then', () => {
		cart.addItem(line(1, null));
		cart.addItem(line(2, null));
		const seen = new Set<string>();
		const step = (change: () => void, changes: boolean) => {
			const before = get(cart).basket_id;
			seen.add(before);
			change();
			const after = get(cart).basket_id;
			expect(after === before, `${change}`).toBe(!changes);
			if (changes) expect(seen.has(after)).toBe(false);
		};
		step(() => cart.addItem(line(1, null)), true);
		step(() => cart.updateQuantity(0, 5), true);
		step(() => cart.updateQuantity(0, 5), false);
		step(() => cart.updateQuantity(9, 1), false);
		step(() => cart.setCustomer(7, 'Kiss Anna'), true);
		step(() => cart.setCustomer(7, 'Kiss Anna'), false);
		step(() => cart.removeItem(9), false);
		step(() => cart.removeItem(0), true);
		step(() => cart.updateQuantity(0, 0), true);
		step(() => cart.clear(), true);
		step(() => cart.addItem(line(1, null)), true);
	});

	it('comes back with its id after a reload until its sale is recorded', async () => {
		cart.addItem(line(1, 10, 1000, 2));
		cart.setCustomer(7, 'Kiss Anna');
		const before = get(cart);
		vi.resetModules();
		const reloaded = (await import('./cart')).cart;
		expect(get(reloaded)).toEqual(before);
		reloaded.saleRecorded();
		reloaded.updateQuantity(0, 3);
		vi.resetModules();
		const afterSale = get((await import('./cart')).cart);
		expect(afterSale.items).toEqual([]);
		expect(afterSale.basket_id).not.toBe(before.basket_id);
	});

	it('attaches a customer until cleared', () => {
		cart.addItem(line(1, null));
		cart.setCustomer(7, 'Kiss Anna');
		expect(get(cart)).toMatchObject({ customer_id: 7, customer_name: 'Kiss Anna' });
		cart.clear();
		expect(get(cart)).toEqual({ items: [], customer_id: null, customer_name: '', basket_id: expect.any(String) });
	});
});
