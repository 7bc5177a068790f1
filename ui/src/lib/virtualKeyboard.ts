// On-screen keyboard for customer names and e-mail addresses on a touch till. The root
// layout draws it once; any page's input opens it by what the input looks like.
import { get, writable } from 'svelte/store';
import {
	centredX,
	liftContent,
	mainButtonFor,
	placeKeyboard,
	releaseLift,
	visibleAreaOf,
	type Guard,
	type KeyboardPlacement,
	type Point
} from './virtualKeyboardPlacement';
import { isNumberField } from './numberField';

export type KeyboardMode = 'text' | 'email';
type TextField = HTMLInputElement | HTMLTextAreaElement;

export interface VirtualKeyboardState {
	isOpen: boolean;
	targetInput: TextField | null;
	label: string;
	mode: KeyboardMode;
	value: string;
	x: number;
	y: number;
	isShift: boolean;
	isCaps: boolean;
	isSymbols: boolean;
}

export const KEYBOARD_WIDTH = 740;
/** The keyboard is placed as if this tall, whatever it measures. */
export const KEYBOARD_HEIGHT = 350;

export const virtualKeyboardStore = writable<VirtualKeyboardState>({
	isOpen: false,
	targetInput: null,
	label: 'Vásárló adatai',
	mode: 'text',
	value: '',
	x: -1,
	y: -1,
	isShift: false,
	isCaps: false,
	isSymbols: false
});

const NON_TEXT_TYPES = new Set([
	'hidden',
	'checkbox',
	'radio',
	'submit',
	'button',
	'file',
	'image',
	'color'
]);

// Scanners, wristband readers, search boxes, PINs and quantities are typed by hardware or
// digits; the keyboard would only hide the page.
const NEVER_WORDS = [
	'barcode',
	'vonalkód',
	'vonalkod',
	'nfc',
	'uid',
	'karszalag',
	'search',
	'keres',
	'filter',
	'szűr',
	'pin',
	'jelszó',
	'password',
	'qty',
	'darab'
];
const MAIL_WORDS = ['email', 'e-mail', 'mail'];
const PERSON_WORDS = [
	'customer',
	'client',
	'guest',
	'buyer',
	'vevő',
	'vevo',
	'ügyfél',
	'ugyfel',
	'vendég',
	'vendeg',
	'vásárló',
	'vasarlo',
	'látogató',
	'latogato',
	'név',
	'nev',
	'cname'
];

function isTextField(el: unknown): el is TextField {
	return el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement;
}

function inputType(el: TextField): string {
	if (el instanceof HTMLTextAreaElement) return 'textarea';
	return (el.getAttribute('type') || 'text').toLowerCase();
}

/** The label element's text: the one pointing at the id, else the enclosing one, else the
 *  first label in the parent. */
function labelText(el: TextField): string {
	const doc = el.ownerDocument;
	let label: HTMLLabelElement | null = null;
	if (el.id) {
		for (const candidate of Array.from(doc.getElementsByTagName('label'))) {
			if (candidate.htmlFor === el.id) {
				label = candidate;
				break;
			}
		}
	}
	if (!label) label = el.closest('label');
	if (!label) label = el.parentElement?.querySelector('label') ?? null;
	return label?.textContent ?? '';
}

const containsAny = (text: string, words: string[]) => words.some((w) => text.includes(w));

export function shouldUseVirtualKeyboard(element: unknown): boolean {
	if (!isTextField(element)) return false;
	if (element.readOnly || element.disabled) return false;
	const type = inputType(element);
	if (NON_TEXT_TYPES.has(type)) return false;

	const osk = element.dataset.osk;
	if (osk === 'name' || osk === 'email' || element.dataset.virtualKeyboard === 'true') return true;
	if (osk === 'off' || element.dataset.noKeyboard === 'true') return false;
	if (type === 'email') return true;

	const text = [
		element.id,
		element.getAttribute('name') ?? '',
		element.getAttribute('placeholder') ?? '',
		element.getAttribute('aria-label') ?? '',
		labelText(element)
	]
		.join(' ')
		.toLowerCase();
	if (containsAny(text, NEVER_WORDS)) return false;
	if (containsAny(text, MAIL_WORDS)) return true;
	return containsAny(text, PERSON_WORDS);
}

export function describeVirtualKeyboardInput(input: TextField): {
	label: string;
	mode: KeyboardMode;
} {
	const label = labelText(input);
	const idName = `${input.id} ${input.getAttribute('name') ?? ''}`.toLowerCase();
	const lowerLabel = label.toLowerCase();
	const email =
		inputType(input) === 'email' ||
		input.dataset.osk === 'email' ||
		idName.includes('email') ||
		idName.includes('mail') ||
		lowerLabel.includes('email') ||
		lowerLabel.includes('e-mail');
	const mode: KeyboardMode = email ? 'email' : 'text';
	const cleaned = label.replace(/[*:]/g, '').trim();
	const placeholder = (input.getAttribute('placeholder') ?? '').trim();
	return {
		label: cleaned || placeholder || (email ? 'E-mail cím' : 'Vásárló neve'),
		mode
	};
}

/** Number fields open on the digit rows, and so do phones and the fields typed as digits (a PIN,
 *  an IMEI), which may take a scanned code. */
export function opensOnDigits(input: TextField): boolean {
	const type = inputType(input);
	const inputMode = (input.getAttribute('inputmode') ?? '').toLowerCase();
	return (
		isNumberField(input) ||
		type === 'tel' ||
		['numeric', 'decimal', 'tel'].includes(inputMode) ||
		input.dataset.osk === 'numeric'
	);
}

// The height the keyboard last drew at (taller in e-mail mode or with a touch screen's larger
// keys); the assumed one until it has been drawn.
let drawnHeight = KEYBOARD_HEIGHT;

function keyboardSize() {
	return {
		width: Math.min(KEYBOARD_WIDTH, window.innerWidth - 16),
		height: drawnHeight
	};
}

function positionIsValid(x: number, y: number): boolean {
	return x >= 0 && y >= 0 && x <= window.innerWidth - 100 && y <= window.innerHeight - 100;
}

function guardOf(el: Element): Guard {
	const r = el.getBoundingClientRect();
	return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, within: visibleAreaOf(el) };
}

/** Away from the field and its form's main button; the content moves when nothing else can. */
function placementFor(input: TextField, kept: Point | null): KeyboardPlacement {
	const size = keyboardSize();
	const button = mainButtonFor(input);
	const guards = [input, ...(button ? [button] : [])].map(guardOf);
	const placed = placeKeyboard({
		view: { width: window.innerWidth, height: window.innerHeight },
		size,
		guards,
		kept: kept && positionIsValid(kept.x, kept.y) ? kept : null
	});
	liftContent(input, placed.scrollBy, size.height);
	return placed;
}

/** Whether the field is still there to type into: in the page, and not inside something
 *  hidden (a closed dialog, a panel the page folded away). */
function fieldIsShown(input: TextField): boolean {
	if (!input.isConnected) return false;
	if (input.closest('[hidden], dialog:not([open])')) return false;
	return typeof input.checkVisibility === 'function' ? input.checkVisibility() : true;
}

// Pages take their forms away in many ways (a saved ticket, a finished sale, a closed dialog);
// watching the document while open closes the keyboard for all of them, so it never stays over
// the next screen typing into nothing. The keyboard also shows and edits its field's own text:
// whatever else changes the field (the person's keys, a page clearing it) is followed, so no
// text from before comes back.
let fieldWatch: { observer: MutationObserver | null; input: TextField; onInput: () => void } | null = null;

function stopWatchingField(): void {
	if (!fieldWatch) return;
	fieldWatch.observer?.disconnect();
	fieldWatch.input.removeEventListener('input', fieldWatch.onInput);
	fieldWatch = null;
}

function watchField(input: TextField): void {
	stopWatchingField();
	const onInput = () => virtualKeyboardStore.update((s) => (s.targetInput === input ? { ...s, value: input.value } : s));
	input.addEventListener('input', onInput);
	let observer: MutationObserver | null = null;
	if (typeof MutationObserver !== 'undefined') {
		observer = new MutationObserver(() => {
			const state = get(virtualKeyboardStore);
			if (state.isOpen && state.targetInput === input && !fieldIsShown(input)) closeVirtualKeyboard();
		});
		observer.observe(input.ownerDocument, {
			childList: true,
			subtree: true,
			attributes: true,
			attributeFilter: ['open', 'hidden', 'style', 'class']
		});
	}
	fieldWatch = { observer, input, onInput };
}

export function openVirtualKeyboard(input: TextField): void {
	watchField(input);
	const { label, mode } = describeVirtualKeyboardInput(input);
	const state = get(virtualKeyboardStore);
	const { x, y } = placementFor(input, { x: state.x, y: state.y });
	virtualKeyboardStore.set({
		...state,
		isOpen: true,
		targetInput: input,
		label,
		mode,
		isSymbols: opensOnDigits(input),
		value: input.value,
		x,
		y
	});
}

/** Called with the height the keyboard drew at, and after a press that may have moved the
 *  form: where it now covers the field or the main button, it moves again. */
export function fitVirtualKeyboard(height: number): void {
	if (height > 0) drawnHeight = height;
	const state = get(virtualKeyboardStore);
	if (!state.isOpen || !state.targetInput?.isConnected) return;
	const { x, y } = placementFor(state.targetInput, { x: state.x, y: state.y });
	if (x !== state.x || y !== state.y) virtualKeyboardStore.update((s) => ({ ...s, x, y }));
}

export function closeVirtualKeyboard(): void {
	stopWatchingField();
	releaseLift();
	// Closed, it holds no field: no key or text of this opening reaches a field later.
	virtualKeyboardStore.update((s) => ({ ...s, isOpen: false, targetInput: null, value: '' }));
}

/** Email inputs expose no caret; null then means "at the end". */
function selectionOf(input: TextField): [number, number] | null {
	try {
		const start = input.selectionStart;
		const end = input.selectionEnd;
		if (start == null || end == null) return null;
		return [start, end];
	} catch {
		return null;
	}
}

function placeCaret(input: TextField, at: number): void {
	try {
		input.setSelectionRange(at, at);
	} catch {
		// types without a caret
	}
}

function commit(input: TextField, value: string, caret: number): void {
	input.value = value;
	placeCaret(input, caret);
	input.dispatchEvent(new Event('input', { bubbles: true }));
	input.dispatchEvent(new Event('change', { bubbles: true }));
	virtualKeyboardStore.update((s) => ({ ...s, value: input.value }));
}

export function insertVirtualKeyboardText(text: string): void {
	const state = get(virtualKeyboardStore);
	const input = state.targetInput;
	if (!input) return;
	const upper = (state.isShift || state.isCaps) && [...text].length === 1;
	const typed = upper ? text.toUpperCase() : text;
	const current = input.value;
	const [start, end] = selectionOf(input) ?? [current.length, current.length];
	commit(input, current.slice(0, start) + typed + current.slice(end), start + typed.length);
	if (!state.isCaps && state.isShift) {
		virtualKeyboardStore.update((s) => ({ ...s, isShift: false }));
	}
}

export function virtualKeyboardBackspace(): void {
	const input = get(virtualKeyboardStore).targetInput;
	if (!input) return;
	const current = input.value;
	const [start, end] = selectionOf(input) ?? [current.length, current.length];
	if (start !== end) {
		commit(input, current.slice(0, start) + current.slice(end), start);
	} else if (start > 0) {
		commit(input, current.slice(0, start - 1) + current.slice(start), start - 1);
	} else {
		commit(input, current, 0);
	}
}

export function clearVirtualKeyboardInput(): void {
	const input = get(virtualKeyboardStore).targetInput;
	if (!input) return;
	commit(input, '', 0);
}

export function toggleVirtualKeyboardShift(): void {
	virtualKeyboardStore.update((s) => ({ ...s, isShift: !s.isShift }));
}

export function toggleVirtualKeyboardCaps(): void {
	virtualKeyboardStore.update((s) => ({ ...s, isCaps: !s.isCaps, isShift: !s.isCaps }));
}

export function toggleVirtualKeyboardSymbols(): void {
	virtualKeyboardStore.update((s) => ({ ...s, isSymbols: !s.isSymbols }));
}

export function moveVirtualKeyboard(x: number, y: number): void {
	const nx = Math.max(8, Math.min(x, window.innerWidth - KEYBOARD_WIDTH));
	const ny = Math.max(8, Math.min(y, window.innerHeight - KEYBOARD_HEIGHT));
	virtualKeyboardStore.update((s) => ({ ...s, x: nx, y: ny }));
}

/** Back to the bottom centre of the window. */
export function resetVirtualKeyboardPosition(): void {
	const y = Math.max(16, window.innerHeight - 360);
	virtualKeyboardStore.update((s) => ({ ...s, x: centredX(window.innerWidth, KEYBOARD_WIDTH), y }));
}
