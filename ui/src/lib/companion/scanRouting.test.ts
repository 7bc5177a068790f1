import { afterEach, describe, expect, it, vi } from 'vitest';
import { routeScan, type CompanionEvent, type ScanDeps } from './scanRouting';
import type { NewCartItem } from '$lib/stores/cart';
import type { Product, Variant } from '$lib/sale/saleCatalog';

const TOK: Product = {
	id: 7,
	name: 'Szilikon tok',
	sku: 'TOK-7',
	barcode: '5999000000070',
	price: 3990,
	is_active: true,
	variants: [{ id: 71, sku: 'TOK-7-R', name: 'Piros', barcode: '5999000000717' }]
};
const FOLIA: Product = { id: 8, name: 'Üvegfólia', sku: 'FOL-8', barcode: '', price: 2500, is_active: true };

function harness(variants: Record<number, Variant[] | Error> = {}) {
	const added: NewCartItem[] = [];
	const reports: string[] = [];
	const deps: ScanDeps = {
		products: () => [TOK, FOLIA],
		variants: async (id) => {
			const v = variants[id] ?? [];
			if (v instanceof Error) throw v;
			return v;
		},
		addItem: (item) => added.push(item),
		report: (text) => reports.push(text)
	};
	const seen: { type: string; detail: unknown }[] = [];
	const listen = (type: string) => {
		const on = (e: Event) => seen.push({ type, detail: (e as CustomEvent).detail });
		window.addEventListener(type, on);
		cleanups.push(() => window.removeEventListener(type, on));
	};
	['companion-barcode-scanned', 'companion-audit-event', 'companion-unknown-barcode'].forEach(listen);
	return { deps, added, reports, seen };
}

const cleanups: (() => void)[] = [];
afterEach(() => {
	cleanups.splice(0).forEach((f) => f());
	document.body.innerHTML = '';
});

function focusField(html: string): HTMLInputElement | HTMLTextAreaElement {
	document.body.innerHTML = html;
	const field = document.body.firstElementChild as HTMLInputElement;
	field.focus();
	return field;
}

describe('routing one scan', () => {
	// Each case: what has the focus, the scan, and where the code must end up.
	it.each([
		{ name: 'a text field', field: '<input type="text">', typed: true },
		{ name: 'a field without a type', field: '<input>', typed: true },
		{ name: 'a search field', field: '<input type="search">', typed: true },
		{ name: 'a text area', field: '<textarea></textarea>', typed: true },
		{ name: 'a password field', field: '<input type="password">', typed: false },
		{ name: 'a PIN field by its name', field: '<input type="tel" name="new_pin">', typed: false },
		{ name: 'a one-time code field', field: '<input type="text" autocomplete="one-time-code">', typed: false },
		{ name: 'a read-only field', field: '<input type="text" readonly>', typed: false },
		{ name: 'a disabled field', field: '<input type="text" disabled>', typed: false },
		{ name: 'a checkbox', field: '<input type="checkbox">', typed: false },
		{ name: 'an amount', field: '<input type="number">', typed: false }
	])('with $name focused the code is typed there: $typed', async ({ field, typed }) => {
		const h = harness();
		const el = focusField(field);
		const events: string[] = [];
		for (const type of ['input', 'change', 'keydown']) {
			el.addEventListener(type, (e) => events.push(type === 'keydown' ? `keydown:${(e as KeyboardEvent).key}:${(e as KeyboardEvent).keyCode}` : type));
		}
		await routeScan({ barcode: 'TOK-7' }, h.deps);
		if (typed) {
			expect(el.value).toBe('TOK-7');
			expect(events).toEqual(['input', 'change', 'keydown:Enter:13']);
			expect(h.added).toEqual([]);
			expect(h.reports).toEqual(['Beillesztve a beviteli mezőbe: TOK-7']);
		} else {
			// Skipped: the scan goes on down to the basket.
			expect(el.value === '' || el.type === 'checkbox').toBe(true);
			expect(events).toEqual([]);
			expect(h.added.map((l) => l.product_id)).toEqual([7]);
		}
	});

	it('stops at a page that consumes the scan, and tells the page the trimmed lower-case code', async () => {
		const h = harness();
		const consume = (e: Event) => e.preventDefault();
		window.addEventListener('companion-barcode-scanned', consume);
		cleanups.push(() => window.removeEventListener('companion-barcode-scanned', consume));
		focusField('<input type="text">');
		await routeScan({ barcode: '  TOK-7 ', scan_type: 'audit', counted_quantity: 3, note: 'polc' }, h.deps);
		expect(h.seen).toEqual([
			{
				type: 'companion-barcode-scanned',
				detail: { barcode: '  TOK-7 ', rawCode: 'tok-7', scan_type: 'audit', counted_quantity: 3, note: 'polc' }
			}
		]);
		expect((document.activeElement as HTMLInputElement).value).toBe('');
		expect(h.added).toEqual([]);
		expect(h.reports).toEqual(['Feldolgozva a megnyitott ablakban:   TOK-7 ']);
	});

	it.each([
		{ scan: { barcode: 'TOK-7', scan_type: 'audit' }, counted: 1 },
		{ scan: { barcode: 'TOK-7', scan_type: 'audit', counted_quantity: null }, counted: 1 },
		{ scan: { barcode: 'TOK-7', scan_type: 'audit', counted_quantity: 0 }, counted: 0 },
		{ scan: { barcode: 'TOK-7', scan_type: 'audit', counted_quantity: 4, note: 'raktár' }, counted: 4 }
	])('a stock-counting scan goes to the count with $counted', async ({ scan, counted }) => {
		const h = harness();
		await routeScan(scan, h.deps);
		expect(h.seen.map((s) => s.type)).toEqual(['companion-barcode-scanned', 'companion-audit-event']);
		expect(h.seen[1].detail).toEqual({ barcode: 'TOK-7', counted, note: (scan as CompanionEvent).note });
		expect(h.added).toEqual([]);
		expect(h.reports).toEqual([]);
	});

	it.each(['', '   ', undefined, 42])('skips the code %j entirely', async (barcode) => {
		const h = harness();
		await routeScan({ barcode }, h.deps);
		expect(h.seen).toEqual([]);
		expect(h.reports).toEqual([]);
	});

	it('names an unknown code', async () => {
		const h = harness();
		await routeScan({ barcode: 'X-1' }, h.deps);
		expect(h.reports).toEqual(['Ismeretlen cikk: X-1']);
		expect(h.seen.map((s) => s.type)).toEqual(['companion-barcode-scanned', 'companion-unknown-barcode']);
		expect(h.added).toEqual([]);
	});
});

describe('a scan into the basket', () => {
	const red: Variant = { id: 71, name: 'Piros', sku: 'TOK-7-R', price: 4290 };
	const blue: Variant = { id: 72, name: 'Kék', sku: 'TOK-7-B', price: 0 };
	const named: Variant = { id: 73, name: 'Fekete', sku: 'tok-7', price: 4490 };

	it.each([
		{ name: 'barcode in other case, no variants', code: '5999000000070', variants: [], line: [null, 'Szilikon tok', 3990] },
		{ name: 'sku in other case', code: 'fol-8', variants: [], line: [null, 'Üvegfólia', 2500], product: 8 },
		{ name: 'the variant whose sku is the code', code: 'TOK-7', variants: [blue, named, red], line: [73, 'Szilikon tok - Fekete', 4490] },
		{ name: 'the only variant, priced 0: the product price', code: 'TOK-7', variants: [blue], line: [72, 'Szilikon tok - Kék', 3990] },
		{ name: 'two variants, neither named: no variant', code: 'TOK-7', variants: [red, blue], line: [null, 'Szilikon tok', 3990] },
		{ name: 'the variant lookup failing: no variant', code: 'TOK-7', variants: new Error('db'), line: [null, 'Szilikon tok', 3990] },
		{ name: "a colour's own sku", code: 'tok-7-r', variants: [blue, red], line: [71, 'Szilikon tok - Piros', 4290] },
		{ name: "a colour's own barcode", code: '5999000000717', variants: [blue, red], line: [71, 'Szilikon tok - Piros', 4290] }
	])('$name', async ({ code, variants, line, product }) => {
		const h = harness({ [product ?? 7]: variants });
		await routeScan({ barcode: code }, h.deps);
		expect(h.added).toEqual([
			{ product_id: product ?? 7, variant_id: line[0], product_name: line[1], quantity: 1, unit_price: line[2] }
		]);
		expect(h.reports).toEqual([`${product === 8 ? 'Üvegfólia' : 'Szilikon tok'} (${code})`]);
	});

	it('reports a basket that refuses the line', async () => {
		const h = harness();
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		h.deps.addItem = () => {
			throw new Error('full');
		};
		await routeScan({ barcode: 'TOK-7' }, h.deps);
		expect(error).toHaveBeenCalledWith('Error adding companion scanned item to cart:', expect.any(Error));
	});
});
