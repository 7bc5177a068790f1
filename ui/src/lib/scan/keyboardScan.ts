// A keyboard-wedge scanner types into whatever has the focus. Its burst is a scan wherever it
// lands: its Enter never answers a dialog or presses a button, and its keys are never typed
// into a number field (an amount, a count). Such a scan is handed to the page that takes scans
// (`takeScans`), or refused with a word (`scanNotice`), never dropped. Fields that take codes
// themselves (the sale's search, the audit's scanner field, a wristband's) keep their scans.
//
// One window listener, installed by the root layout ahead of the pages' own, runs the guard;
// a handler that may run before it (the confirm dialog, the sale page) calls `guardScanKey`
// first, and each key is judged once, whoever asks first.
import { writable } from 'svelte/store';
import { isNumberField } from '$lib/numberField';
import { BurstClock, PERSON_KEY_GAP_MS } from './burst';

export type ScanTaker = (code: string) => void;

interface Taking {
	take: ScanTaker;
	dialogFields: boolean;
}

const takers: Taking[] = [];

/**
 * The page's way in for the scans taken out of where they landed; the newest page's counts.
 * With `dialogFields`, a burst into a text field of a dialog is taken too (the sale page's
 * dialogs have no field a product code belongs in). Answers the release.
 */
export function takeScans(take: ScanTaker, options: { dialogFields?: boolean } = {}): () => void {
	const entry: Taking = { take, dialogFields: options.dialogFields ?? false };
	takers.push(entry);
	resetBurst();
	return () => {
		const i = takers.indexOf(entry);
		if (i >= 0) takers.splice(i, 1);
		resetBurst();
	};
}

/** The word the root layout shows for a refused scan, or null. */
export const scanNotice = writable<string | null>(null);
export const NOTICE_MS = 5000;
let noticeTimer: ReturnType<typeof setTimeout> | undefined;

export const refusedHere = (code: string) => `Beolvasás elutasítva (${code}): ezen az oldalon nincs hová beolvasni.`;

/** Says why a scan was not taken; the word goes after a few seconds. */
export function refuseScan(text: string): void {
	scanNotice.set(text);
	clearTimeout(noticeTimer);
	noticeTimer = setTimeout(() => scanNotice.set(null), NOTICE_MS);
}

function deliver(code: string): void {
	const top = takers.at(-1);
	if (top) top.take(code);
	else refuseScan(refusedHere(code));
}

type Field = HTMLInputElement | HTMLTextAreaElement;

const TEXT_TYPES = new Set(['', 'text', 'search', 'tel', 'number', 'url', 'email', 'password']);
const DIALOGS = '[role="dialog"], [role="alertdialog"]';
const CONTROLS =
	'button, a[href], [role="button"], [role="tab"], [role="menuitem"], input[type="button"], input[type="submit"], input[type="reset"]';

function editableField(el: Element | null): Field | null {
	const field =
		el instanceof HTMLTextAreaElement ||
		(el instanceof HTMLInputElement && TEXT_TYPES.has(el.getAttribute('type')?.toLowerCase() ?? ''))
			? el
			: null;
	return field && !field.readOnly && !field.disabled ? field : null;
}

/** The field a burst here is kept out of; 'control' where only its Enter is kept from a
 *  button or a dialog; null where the keys are left to the page. */
function placeOf(target: Element | null): Field | 'control' | null {
	const field = editableField(target);
	if (field) {
		if (isNumberField(field)) return field;
		return takers.at(-1)?.dialogFields && field.closest(DIALOGS) ? field : null;
	}
	if (target?.closest?.(DIALOGS) || document.querySelector(DIALOGS) || target?.closest?.(CONTROLS)) return 'control';
	return null;
}

interface Held {
	field: Field;
	/** The field as it was before the burst's first key. */
	value: string;
	start: number | null;
	end: number | null;
	/** Keys kept from it since (the first went in: it may have been a person's). */
	keys: string;
}

/** A person's keys that came as close as a scanner's go in this long after the last: past the
 *  widest gap a scan may have. Put in early, a scan's keys still come out at its Enter. */
export const REPLAY_MS = PERSON_KEY_GAP_MS + 10;

const clock = new BurstClock();
let held: Held | null = null;
let replayTimer: ReturnType<typeof setTimeout> | undefined;

function selectionOf(field: Field): [number | null, number | null] {
	try {
		return [field.selectionStart, field.selectionEnd];
	} catch {
		return [null, null]; // a number field has no selection
	}
}

function hold(field: Field): Held {
	const [start, end] = selectionOf(field);
	return { field, value: field.value, start, end, keys: '' };
}

/** Puts the kept keys in after all: no scan came of them. */
function flush(): void {
	clearTimeout(replayTimer);
	if (!held || held.keys === '') return;
	const { field, keys } = held;
	held.keys = '';
	const [start, end] = selectionOf(field);
	if (start != null && end != null) field.setRangeText(keys, start, end, 'end');
	else field.value += keys;
	field.dispatchEvent(new Event('input', { bubbles: true }));
}

function drop(): void {
	flush();
	held = null;
}

/** The field as it was before the scan, its page told. */
function restore(): void {
	clearTimeout(replayTimer);
	const h = held;
	held = null;
	if (!h || (h.field.value === h.value && h.keys === '')) return;
	h.field.value = h.value;
	if (h.start != null && h.end != null) {
		try {
			h.field.setSelectionRange(h.start, h.end);
		} catch {
			// no selection to put back
		}
	}
	h.field.dispatchEvent(new Event('input', { bubbles: true }));
}

function resetBurst(): void {
	drop();
	clock.reset();
}

const judged = new WeakSet<Event>();
const claimed = new WeakSet<Event>();
/** Enters that closed a burst, taken or left to the field that takes codes. */
const burstEnds = new WeakSet<Event>();

function claim(event: Event): void {
	event.preventDefault();
	event.stopImmediatePropagation();
	claimed.add(event);
}

/**
 * Judges a keydown once: keeps a burst's keys out of a number field, and takes a burst's
 * Enter (answers true) wherever it would act on a dialog, a button or such a field, handing
 * its code on. Everything else is left as it was.
 */
export function guardScanKey(event: KeyboardEvent): boolean {
	if (judged.has(event)) return claimed.has(event);
	judged.add(event);
	// A scanner's capitals come with their Shift.
	if (event.key === 'Shift' || event.key === 'CapsLock') return false;
	if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) {
		resetBurst();
		return false;
	}
	const at = event.timeStamp;
	const target = event.target instanceof Element ? event.target : document.activeElement;
	if (event.key === 'Enter') {
		const code = clock.enter(at);
		if (code) burstEnds.add(event);
		if (code && placeOf(target)) {
			claim(event);
			restore();
			deliver(code);
			return true;
		}
		drop();
		return false;
	}
	if (event.key.length !== 1) {
		resetBurst();
		return false;
	}
	const on = clock.char(event.key, at);
	const place = placeOf(target);
	if (place === null || place === 'control') {
		drop();
		// A blank inside a burst presses no button.
		if (place === 'control' && on && event.key === ' ') event.preventDefault();
		return false;
	}
	if (held && held.field !== place) drop();
	if (!on) {
		drop();
		held = hold(place);
		return false;
	}
	held ??= hold(place);
	event.preventDefault();
	held.keys += event.key;
	clearTimeout(replayTimer);
	replayTimer = setTimeout(flush, REPLAY_MS);
	return false;
}

/** Whether the key is the Enter of a scan, taken or left to a field that takes codes: no
 *  answer to a dialog either way. */
export function isScanEnter(event: KeyboardEvent): boolean {
	guardScanKey(event);
	return burstEnds.has(event);
}

/** Runs the guard ahead of the pages' key handlers; answers the removal. */
export function installScanGuard(win: Window = window): () => void {
	const onKey = (e: KeyboardEvent) => void guardScanKey(e);
	// A click or the focus going elsewhere puts a person's kept keys in at once.
	const onLeave = () => flush();
	win.addEventListener('keydown', onKey, true);
	win.addEventListener('pointerdown', onLeave, true);
	win.addEventListener('focusout', onLeave, true);
	return () => {
		win.removeEventListener('keydown', onKey, true);
		win.removeEventListener('pointerdown', onLeave, true);
		win.removeEventListener('focusout', onLeave, true);
		resetBurst();
	};
}
