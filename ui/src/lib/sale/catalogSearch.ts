// The sale page's search over the local catalog: the grid's filter and the product a scanned
// code names. The lower-cased texts are made once per loaded list, and a search that only
// grows narrows the last result instead of going through the whole catalog again: a
// 50,000-product catalog is searched on every keystroke.
import { colourText, findByCode } from '$lib/catalogCodes';
import { categoryWithDescendants } from '$lib/stores/products';
import type { Category, Product } from './saleCatalog';

interface SearchKey {
	name: string;
	sku: string;
	barcode: string;
	/** The colours' SKUs, names and barcodes; empty for a product without colours. */
	colours: string;
}

interface LastFilter {
	categories: readonly Category[];
	selected: number | null;
	needle: string;
	positions: number[];
}

interface ListIndex {
	keys: SearchKey[];
	last: LastFilter | null;
}

const indexes = new WeakMap<readonly Product[], ListIndex>();

function indexOf(products: readonly Product[]): ListIndex {
	let index = indexes.get(products);
	if (!index) {
		const keys = products.map((p) => ({
			name: (p.name ?? '').toLowerCase(),
			sku: (p.sku ?? '').toLowerCase(),
			barcode: (p.barcode ?? '').toLowerCase(),
			colours: colourText(p)
		}));
		index = { keys, last: null };
		indexes.set(products, index);
	}
	return index;
}

/** Builds the lower-cased texts of a freshly loaded list ahead of the first keystroke. */
export function prepareSearch(products: readonly Product[]): void {
	indexOf(products);
}

const inTree = (p: Product, tree: Set<number> | null) =>
	!tree || (p.category_id != null && tree.has(p.category_id));

const holds = (k: SearchKey, needle: string) =>
	k.name.includes(needle) ||
	k.sku.includes(needle) ||
	k.barcode.includes(needle) ||
	(k.colours !== '' && k.colours.includes(needle));

/** The active products of the selected category tree whose name, SKU or barcode, or one of
 *  whose colours' SKU, name or barcode, holds the search, ignoring case; in the list's order. */
export function filterProducts(
	products: readonly Product[],
	categories: readonly Category[],
	selectedCategory: number | null,
	search: string
): Product[] {
	const tree = selectedCategory == null ? null : categoryWithDescendants(selectedCategory, categories);
	const needle = search.toLowerCase();
	if (!needle) return products.filter((p) => p.is_active && inTree(p, tree));

	const index = indexOf(products);
	const last = index.last;
	// Whatever holds the longer text holds the shorter one, so only the last hits can match.
	const from =
		last && last.categories === categories && last.selected === selectedCategory && needle.includes(last.needle)
			? last.positions
			: null;
	const positions: number[] = [];
	const test = (i: number) => {
		const p = products[i];
		if (p.is_active && inTree(p, tree) && holds(index.keys[i], needle)) positions.push(i);
	};
	if (from) for (const i of from) test(i);
	else for (let i = 0; i < products.length; i++) test(i);
	index.last = { categories, selected: selectedCategory, needle, positions };
	return positions.map((i) => products[i]);
}

export interface ScanHit {
	product: Product;
	/** The colour the code named; null for the product itself. */
	variantId: number | null;
}

/** What a completed scan (or typed code) names among the grid's products for `search`: a
 *  product by its barcode or SKU, a colour by its SKU or barcode (`findByCode`); failing that,
 *  the list's only product. */
export function scanProduct(
	products: readonly Product[],
	categories: readonly Category[],
	selectedCategory: number | null,
	search: string,
	key: string
): ScanHit | null {
	if (!key.trim()) return null;
	const index = indexOf(products);
	const tree = selectedCategory == null ? null : categoryWithDescendants(selectedCategory, categories);
	const needle = search.toLowerCase();
	const hit = findByCode(products, key, (p, i) => p.is_active && inTree(p, tree) && holds(index.keys[i], needle));
	if (hit) return { product: hit.product, variantId: hit.variantId };
	const list = filterProducts(products, categories, selectedCategory, search);
	return list.length === 1 ? { product: list[0], variantId: null } : null;
}
