// Where one phone scan goes: the page that consumes it, else the focused text field, else a
// running stock count, else the basket.
import { findByCode, hitVariant, type CodeHit } from '$lib/catalogCodes';
import { productLine, variantLine, type Product, type Variant } from '$lib/sale/saleCatalog';
import type { NewCartItem } from '$lib/stores/cart';

/** One element of the backend's event list; every member may be missing. */
export interface CompanionEvent {
	barcode?: unknown;
	scan_type?: unknown;
	counted_quantity?: unknown;
	note?: unknown;
}

export interface ScanDeps {
	products(): Product[];
	variants(productId: number): Promise<Variant[]>;
	addItem(item: NewCartItem): void;
	/** What happened to the scan, for the pairing dialog; `unknownCode` when no product has
	 *  the code. */
	report(text: string, unknownCode?: string): void;
}

// Types whose value a code can stand in; a checkbox or a file field would swallow the scan, and a
// number field (an amount, a count) would take it for a figure.
const CODE_INPUT_TYPES = new Set(['', 'text', 'search', 'tel', 'url', 'email']);
const SECRET_NAME = /(^|[-_\s])(pin|password|passcode)([-_\s]|$)/i;

/** Password and PIN fields never get a scanned code typed into them. */
export function isSecretField(el: HTMLInputElement | HTMLTextAreaElement): boolean {
	if (el instanceof HTMLInputElement && el.type === 'password') return true;
	const autocomplete = el.getAttribute('autocomplete') ?? '';
	if (/one-time-code|current-password|new-password/i.test(autocomplete)) return true;
	return SECRET_NAME.test(el.name ?? '') || SECRET_NAME.test(el.id ?? '');
}

/** The focused field a scan may be typed into, if any. */
export function codeField(el: Element | null): HTMLInputElement | HTMLTextAreaElement | null {
	const field =
		el instanceof HTMLTextAreaElement ||
		(el instanceof HTMLInputElement && CODE_INPUT_TYPES.has(el.getAttribute('type')?.toLowerCase() ?? ''))
			? el
			: null;
	if (!field || field.readOnly || field.disabled || isSecretField(field)) return null;
	return field;
}

function typeInto(field: HTMLInputElement | HTMLTextAreaElement, code: string): void {
	field.value = code;
	field.dispatchEvent(new Event('input', { bubbles: true }));
	field.dispatchEvent(new Event('change', { bubbles: true }));
	const enter = new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true, cancelable: true });
	// keyCode is not settable through the event's init in every engine.
	for (const key of ['keyCode', 'which'] as const) {
		if (enter[key] !== 13) Object.defineProperty(enter, key, { get: () => 13 });
	}
	field.dispatchEvent(enter);
}

const sameText = (value: unknown, key: string) =>
	typeof value === 'string' && value !== '' && value.toLowerCase() === key;


/** The variant a scan names: the one whose sku is the code, else the only one, else none. */
export function scannedVariant(variants: Variant[], rawCode: string): Variant | null {
	return variants.find((v) => sameText(v.sku, rawCode)) ?? (variants.length === 1 ? variants[0] : null);
}

/** The line a scan of a found product adds: the colour the code names, else the only one, else
 *  the product itself; a failed colour lookup counts as none. */
export async function scannedLine(
	hit: CodeHit<Product>,
	rawCode: string,
	variantsOf: (productId: number) => Promise<Variant[]>
): Promise<NewCartItem> {
	let variants: Variant[] = [];
	try {
		const answer = await variantsOf(hit.product.id);
		variants = Array.isArray(answer) ? answer : [];
	} catch {
		variants = [];
	}
	const variant = hitVariant(hit, variants) ?? scannedVariant(variants, rawCode);
	return variant ? variantLine(hit.product, variant) : productLine(hit.product);
}

export async function routeScan(event: CompanionEvent, deps: ScanDeps): Promise<void> {
	const barcode = typeof event?.barcode === 'string' ? event.barcode : '';
	const rawCode = barcode.trim().toLowerCase();
	if (!rawCode) return;

	const scanned = new CustomEvent('companion-barcode-scanned', {
		cancelable: true,
		detail: {
			barcode: event.barcode,
			rawCode,
			scan_type: event.scan_type,
			counted_quantity: event.counted_quantity,
			note: event.note
		}
	});
	if (!window.dispatchEvent(scanned)) {
		deps.report(`Feldolgozva a megnyitott ablakban: ${barcode}`);
		return;
	}

	const field = codeField(document.activeElement);
	if (field) {
		typeInto(field, barcode);
		deps.report(`Beillesztve a beviteli mezőbe: ${barcode}`);
		return;
	}

	if (event.scan_type === 'audit') {
		const counted = event.counted_quantity ?? 1;
		window.dispatchEvent(
			new CustomEvent('companion-audit-event', { detail: { barcode: event.barcode, counted, note: event.note } })
		);
		return;
	}

	const hit = findByCode(deps.products(), rawCode);
	if (!hit) {
		deps.report(`Ismeretlen cikk: ${barcode}`, barcode);
		window.dispatchEvent(new CustomEvent('companion-unknown-barcode', { detail: { barcode: event.barcode } }));
		return;
	}
	const line = await scannedLine(hit, rawCode, deps.variants);
	try {
		deps.addItem(line);
		deps.report(`${hit.product.name} (${barcode})`);
	} catch (err) {
		console.error('Error adding companion scanned item to cart:', err);
	}
}
