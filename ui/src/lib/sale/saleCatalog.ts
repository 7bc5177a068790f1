// The sale page's view of the local catalog: basket lines, paging and the category cards.
// Pure functions over the product store's lists; searching is catalogSearch.ts.
import { formatCartItemName } from '$lib/cartItemName';
import { pageRangeSummary } from '$lib/paging';
import type { ColourCode } from '$lib/catalogCodes';
import type { NewCartItem } from '$lib/stores/cart';
import { categoryWithDescendants } from '$lib/stores/products';

/** What the sale page reads of a product; the product store's records are of this shape. */
export interface Product {
	id: number;
	pid?: string;
	name: string;
	sku?: string | null;
	barcode?: string | null;
	price: number;
	image_url?: string | null;
	is_active: boolean;
	category_id?: number | null;
	/** Its colours with codes or names of their own (get_products leaves the key out else). */
	variants?: ColourCode[] | null;
}

export interface Category {
	id: number;
	name?: string | null;
	slug?: string | null;
	parent_id?: number | null;
}

export interface Variant {
	id: number;
	name?: string | null;
	sku?: string | null;
	price: number;
	stock_quantity?: number | null;
}

export const PAGE_SIZE = 24;

export { categoryWithDescendants };

/** The local id of a product the backend has just created: the answer carries the backend's
 *  own id, while the till's rows are found by the backend's pid (or by the code as SKU). */
export function localProductId(
	created: Record<string, unknown> | null | undefined,
	code: string,
	local: Product[]
): number | null {
	const pid = typeof created?.pid === 'string' ? created.pid : '';
	const wanted = code.trim().toLowerCase();
	const hit =
		(pid ? local.find((p) => p.pid === pid) : undefined) ??
		local.find((p) => (p.sku ?? '').toLowerCase() === wanted || (p.barcode ?? '').toLowerCase() === wanted);
	return hit && Number.isInteger(hit.id) && hit.id > 0 ? hit.id : null;
}

export const isCentralCatalogCode = (code: string): boolean => /^\d{8,14}$/.test(code);

export function variantLine(product: Product, variant: Variant): NewCartItem {
	return {
		product_id: product.id,
		variant_id: variant.id,
		product_name: formatCartItemName(product.name, variant.name),
		quantity: 1,
		unit_price: variant.price > 0 ? variant.price : product.price
	};
}

export function productLine(product: Product): NewCartItem {
	return {
		product_id: product.id,
		variant_id: null,
		product_name: formatCartItemName(product.name),
		quantity: 1,
		unit_price: product.price
	};
}

/** Page chips: every page up to 5 pages, else the first, the neighbours and the last. */
export function pageChips(page: number, last: number): (number | '…')[] {
	if (last <= 5) return Array.from({ length: last }, (_, i) => i + 1);
	const chips: (number | '…')[] = [1];
	if (page > 2) chips.push('…');
	for (let n = Math.max(2, page - 1); n <= Math.min(last - 1, page + 1); n++) chips.push(n);
	if (page < last - 1) chips.push('…');
	chips.push(last);
	return chips;
}

export const pageSummary = (page: number, total: number) => pageRangeSummary(page, total, PAGE_SIZE);

export type AccentKind = 'case' | 'protector' | 'charger' | 'audio' | 'repair' | 'sale' | 'other';

const ACCENTS: [AccentKind, string[], string][] = [
	['case', ['tok', 'case', 'cover'], '#9333ea'],
	['protector', ['fólia', 'üveg', 'glass', 'shield'], '#059669'],
	['charger', ['tölt', 'kábel', 'cable', 'charge'], '#d97706'],
	['audio', ['audio', 'hang', 'fülhallgató', 'headphone'], '#db2777'],
	['repair', ['szerviz', 'javít', 'repair'], '#ea580c'],
	['sale', ['akció', 'sale', 'outlet'], '#dc2626']
];

export const ALL_PRODUCTS_COLOR = '#2563eb';

const ICONS: Record<Exclude<AccentKind, 'other'>, string> = {
	case: '📱',
	protector: '🛡',
	charger: '🔌',
	audio: '🎧',
	repair: '🔧',
	sale: '🏷'
};

/** A top-level card's icon: its keyword group's, else one for having subcategories or not. */
export const categoryIcon = (kind: AccentKind, subcategories: number): string =>
	kind === 'other' ? (subcategories > 0 ? '🗂' : '📦') : ICONS[kind];

export function categoryAccent(category: Category): { kind: AccentKind; color: string } {
	const text = (category.slug || category.name || '').toLowerCase();
	for (const [kind, words, color] of ACCENTS) {
		if (words.some((w) => text.includes(w))) return { kind, color };
	}
	return { kind: 'other', color: '#4f46e5' };
}

/** What a category's card shows: the same at the top level and among subcategories. */
export function categoryCard(
	category: Category,
	categories: Category[],
	counts: Map<number, number>
): { name: string; color: string; icon: string; count: number; children: number } {
	const accent = categoryAccent(category);
	const children = childCategories(categories, category.id).length;
	return {
		name: category.name || 'Kategória',
		color: accent.color,
		icon: categoryIcon(accent.kind, children),
		count: counts.get(category.id) ?? 0,
		children
	};
}

export function topLevelCategories(categories: Category[]): Category[] {
	const ids = new Set(categories.map((c) => c.id));
	return categories.filter((c) => c.parent_id == null || !ids.has(c.parent_id));
}

export const childCategories = (categories: Category[], id: number): Category[] =>
	categories.filter((c) => c.parent_id === id);

/** Active products per category, each counted in its own category and every ancestor. */
export function productCounts(products: Product[], categories: Category[]): Map<number, number> {
	const direct = new Map<number, number>();
	for (const p of products) {
		if (p.is_active && p.category_id != null) {
			direct.set(p.category_id, (direct.get(p.category_id) ?? 0) + 1);
		}
	}
	const counts = new Map<number, number>();
	for (const c of categories) {
		let n = 0;
		for (const id of categoryWithDescendants(c.id, categories)) n += direct.get(id) ?? 0;
		counts.set(c.id, n);
	}
	return counts;
}

/** From the top down to the category itself; stops at an unknown or already passed parent. */
export function breadcrumb(categories: Category[], id: number): Category[] {
	const byId = new Map(categories.map((c) => [c.id, c]));
	const trail: Category[] = [];
	const seen = new Set<number>();
	let at = byId.get(id);
	while (at && !seen.has(at.id)) {
		seen.add(at.id);
		trail.unshift(at);
		at = at.parent_id == null ? undefined : byId.get(at.parent_id);
	}
	return trail;
}
