// A phone shop as its backend knows it: 1,000 products in a few categories, 50 customers and
// the staff who sign in at the till. Built the same every time, so a test can name its goods.

import type { FakeBackend } from './till';

export interface ShopProduct {
	pid: string;
	name: string;
	sku: string;
	price: number;
	category_id: number;
	total_stock: number;
	is_active: boolean;
	barcode?: string;
	/** Colours and the like, each with its own SKU and stock (the catalog pull's form). */
	variants?: ShopVariant[];
}

export interface ShopVariant {
	pid: string;
	sku: string;
	name: string;
	stock_quantity: number;
	barcode?: string;
}

/** An EAN-13 with its check digit, from its first twelve digits. */
export function ean13(first12: string): string {
	const sum = [...first12].reduce((n, d, i) => n + Number(d) * (i % 2 ? 3 : 1), 0);
	return first12 + ((10 - (sum % 10)) % 10);
}

export const CASE_COLOURS = ['Fekete', 'Kék', 'Piros', 'Zöld'];

/** Phone cases in four colours, each colour with its own SKU (TOK-0001-KEK) and EAN-13, and
 *  the case itself with an EAN-13 of its own; in the first kind's category. */
export function colouredCases(count = 3): ShopProduct[] {
	const cases: ShopProduct[] = [];
	for (let i = 0; i < count; i++) {
		const n = String(i + 1).padStart(4, '0');
		cases.push({
			pid: `case-${n}`,
			name: `Színes tok ${MODELS[i % MODELS.length]} #${n}`,
			sku: `TOK-${n}`,
			price: 2990 + i * 100,
			category_id: KINDS[0].id,
			total_stock: 8,
			is_active: true,
			barcode: ean13(`599100${n}00`),
			variants: CASE_COLOURS.map((colour, c) => ({
				pid: `case-${n}-${c}`,
				sku: `TOK-${n}-${colour.slice(0, 3).toUpperCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '')}`,
				name: colour,
				stock_quantity: 2,
				barcode: ean13(`599100${n}${c + 1}0`)
			}))
		});
	}
	return cases;
}

export interface ShopCustomer {
	pid: string;
	name: string;
	email: string;
	phone: string;
	loyalty_number: string;
}

export interface StaffMember {
	pid: string;
	name: string;
	role: string;
	pin: string;
}

export interface Shop {
	device_token: string;
	categories: { id: number; pid: string; name: string; parent_id: number | null }[];
	products: ShopProduct[];
	customers: ShopCustomer[];
	staff: StaffMember[];
}

const KINDS = [
	{ id: 101, name: 'Tokok', item: 'Szilikon tok', sku: 'TOK', base: 1990 },
	{ id: 102, name: 'Kijelzővédők', item: 'Üvegfólia', sku: 'FOL', base: 2490 },
	{ id: 103, name: 'Töltők', item: 'Gyorstöltő', sku: 'TLT', base: 3990 },
	{ id: 104, name: 'Kábelek', item: 'USB-C kábel', sku: 'KAB', base: 1490 },
	{ id: 105, name: 'Fülhallgatók', item: 'Fülhallgató', sku: 'FUL', base: 8990 }
];
const MODELS = ['iPhone 15', 'iPhone 14', 'Galaxy S24', 'Galaxy A55', 'Redmi Note 13', 'Pixel 8', 'Xperia 10', 'Moto G84'];
const FIRST = ['Anna', 'Béla', 'Csilla', 'Dénes', 'Erika', 'Ferenc', 'Gabriella', 'Hunor', 'Ilona', 'János'];
const LAST = ['Kiss', 'Nagy', 'Tóth', 'Szabó', 'Horváth'];

export const STAFF: StaffMember[] = [
	{ pid: 'u-anna-0001', name: 'Kiss Anna', role: 'staff', pin: '1234' },
	{ pid: 'u-bela-0002', name: 'Nagy Béla', role: 'manager', pin: '5678' }
];

export function makeShop(productCount = 1000, customerCount = 50): Shop {
	const products: ShopProduct[] = [];
	for (let i = 0; i < productCount; i++) {
		const kind = KINDS[i % KINDS.length];
		const n = String(i + 1).padStart(4, '0');
		products.push({
			pid: `prod-${n}`,
			name: `${kind.item} ${MODELS[i % MODELS.length]} #${n}`,
			sku: `${kind.sku}-${n}`,
			// Whole forints, some ending in 1–4 so cash payments round.
			price: kind.base + (i % 7) * 500 + (i % 3),
			category_id: kind.id,
			total_stock: 20 + (i % 5),
			is_active: true
		});
	}
	const customers: ShopCustomer[] = [];
	for (let i = 0; i < customerCount; i++) {
		const n = String(i + 1).padStart(3, '0');
		customers.push({
			pid: `cust-${n}`,
			name: `${LAST[i % LAST.length]} ${FIRST[Math.floor(i / LAST.length) % FIRST.length]} ${n}`,
			email: `vevo${n}@example.hu`,
			phone: `+3630555${n.padStart(4, '0')}`,
			loyalty_number: `LT${n.padStart(6, '0')}`
		});
	}
	return {
		device_token: 'device-token-day',
		categories: KINDS.map((k) => ({ id: k.id, pid: `cat-${k.id}`, name: k.name, parent_id: null })),
		products,
		customers,
		staff: STAFF
	};
}

/** Replaces what the fake backend's shop holds (catalog, customers, staff, repairs, …) with `shop`. */
export async function setShop(backend: FakeBackend, shop: object): Promise<void> {
	const res = await fetch(`${backend.url}/__fake/shop`, { method: 'POST', body: JSON.stringify(shop) });
	if (!res.ok) throw new Error(`fake shop: ${res.status} ${await res.text()}`);
}
