// Where the on-screen keyboard goes. It must leave visible the field it types into and the
// button the cashier presses next; when no spot in the window can, the content is scrolled up
// above it instead.

export interface Box {
	left: number;
	top: number;
	right: number;
	bottom: number;
}

export interface Point {
	x: number;
	y: number;
}

/** A box to leave visible, with the part of the window its scroll container shows. */
export interface Guard extends Box {
	within?: Box;
}

export interface KeyboardPlacement extends Point {
	/** How far the content must scroll (up when positive) to show the guarded boxes; 0 when
	 *  the position alone leaves them visible. */
	scrollBy: number;
}

export interface PlacementRequest {
	view: { width: number; height: number };
	size: { width: number; height: number };
	/** The field first, then the main button when there is one. */
	guards: Guard[];
	/** The last position, when still inside the window. */
	kept: Point | null;
}

const EDGE = 16;
const GAP = 8;
/** The keyboard's highest resting line: just under the header. */
const TOP_LINE = 60;

export function keyboardCovers(at: Point, size: { width: number; height: number }, box: Box): boolean {
	return (
		at.x < box.right + GAP &&
		at.x + size.width > box.left - GAP &&
		at.y < box.bottom + GAP &&
		at.y + size.height > box.top - GAP
	);
}

const inside = (box: Box, area: Box) =>
	box.top >= area.top && box.bottom <= area.bottom && box.left >= area.left && box.right <= area.right;

export function centredX(viewWidth: number, width: number): number {
	return Math.max(EDGE, Math.round((viewWidth - width) / 2));
}

/** The Part-given resting lines assume at least this height, whatever the keyboard draws at. */
const RESTING_HEIGHT = 350;

export function bottomY(viewHeight: number, height: number): number {
	return Math.max(EDGE, viewHeight - Math.max(RESTING_HEIGHT, height) - 20);
}

export function placeKeyboard({ view, size, guards, kept }: PlacementRequest): KeyboardPlacement {
	const windowBox = { left: 0, top: 0, right: view.width, bottom: view.height };
	const x = centredX(view.width, size.width);
	const bottom = bottomY(view.height, size.height);
	const clear = (at: Point) => guards.every((g) => !keyboardCovers(at, size, g));

	if (guards.every((g) => inside(g, g.within ?? windowBox))) {
		if (kept && clear(kept)) return { ...kept, scrollBy: 0 };
		const highest = Math.min(...guards.map((g) => g.top));
		const top = Math.max(EDGE, Math.min(highest - Math.max(RESTING_HEIGHT, size.height) - EDGE, TOP_LINE));
		// Failing the bottom and the top, a gap between the guards, lowest first.
		const between = guards
			.flatMap((g) => [g.bottom + GAP, g.top - GAP - size.height])
			.filter((y) => y >= GAP && y + size.height <= view.height - GAP)
			.sort((a, b) => b - a);
		// A field low in the window sends it to the top, whether or not they share columns.
		const ends = guards[0].bottom > bottom ? [top, bottom] : [bottom, top];
		const xs = kept && kept.x !== x ? [kept.x, x] : [x];
		for (const cx of xs) {
			for (const y of [...ends, ...between]) {
				if (clear({ x: cx, y })) return { x: cx, y, scrollBy: 0 };
			}
		}
	}

	// The content moves: above the keyboard at the bottom, else below it at the top edge.
	const area = guards[0].within ?? windowBox;
	const areaTop = Math.max(0, area.top) + GAP;
	const areaBottom = Math.min(view.height, area.bottom) - GAP;
	const spanTop = Math.min(...guards.map((g) => g.top));
	const spanBottom = Math.max(...guards.map((g) => g.bottom));
	const bands: [number, number, number][] = [
		[bottom, areaTop, bottom - GAP],
		[EDGE, Math.max(areaTop, EDGE + size.height + GAP), areaBottom]
	];
	for (const [y, lineTop, lineBottom] of bands) {
		if (spanBottom - spanTop <= lineBottom - lineTop) {
			return { x, y, scrollBy: Math.round(shiftInto(spanTop, spanBottom, lineTop, lineBottom)) };
		}
	}
	// Both cannot be seen: the field can.
	const [field] = guards;
	const [, lineTop, lineBottom] = bands[0];
	let shift = shiftInto(spanTop, spanBottom, lineTop, lineBottom);
	shift = Math.max(Math.min(shift, field.top - lineTop), field.bottom - lineBottom);
	return { x, y: bottom, scrollBy: Math.round(shift) };
}

/** How far content spanning top..bottom must scroll up (down when negative) to lie between the lines. */
function shiftInto(top: number, bottom: number, lineTop: number, lineBottom: number): number {
	if (bottom > lineBottom) return bottom - lineBottom;
	if (top < lineTop) return top - lineTop;
	return 0;
}

// --- In the page ---

const SCOPES = 'form, dialog, [role="dialog"], [role="alertdialog"], section, fieldset';

const shown = (el: Element) => {
	const r = el.getBoundingClientRect();
	return r.width > 0 && r.height > 0;
};

const hasPrimaryClass = (el: Element) =>
	[...el.classList].some((c) => c === 'primary' || c.endsWith('-primary'));

function primaryIn(scope: Element): HTMLElement | null {
	const candidates = [
		...scope.querySelectorAll<HTMLElement>('[data-primary]'),
		...scope.querySelectorAll<HTMLElement>('button[type="submit"], input[type="submit"]'),
		...(scope instanceof HTMLFormElement ? scope.querySelectorAll<HTMLElement>('button:not([type])') : []),
		...[...scope.querySelectorAll<HTMLElement>('button')].filter(hasPrimaryClass)
	];
	return candidates.find(shown) ?? null;
}

/** The button that finishes what the field is part of: the nearest form's, dialog's or
 *  section's marked (`data-primary`), submit or primary-styled button. */
export function mainButtonFor(field: Element): HTMLElement | null {
	for (let scope = field.closest(SCOPES); scope; scope = scope.parentElement?.closest(SCOPES) ?? null) {
		const button = primaryIn(scope);
		if (button) return button;
	}
	return null;
}

function scrolls(el: Element): boolean {
	const overflow = getComputedStyle(el).overflowY;
	return overflow === 'auto' || overflow === 'scroll' || overflow === 'overlay';
}

const clips = (el: Element) => ['hidden', 'clip', 'auto', 'scroll', 'overlay'].includes(getComputedStyle(el).overflowY);

/** The part of the window that the boxes around the element leave it to be seen in. */
export function visibleAreaOf(el: Element): Box {
	const area = { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight };
	for (let p = el.parentElement; p && p !== document.documentElement; p = p.parentElement) {
		if (!clips(p)) continue;
		const r = p.getBoundingClientRect();
		area.left = Math.max(area.left, r.left);
		area.top = Math.max(area.top, r.top);
		area.right = Math.min(area.right, r.right);
		area.bottom = Math.min(area.bottom, r.bottom);
	}
	return area;
}

let padded: { el: HTMLElement; top: string; bottom: string } | null = null;

/** Undoes the room made around the content for the keyboard. */
export function releaseLift(): void {
	if (!padded) return;
	padded.el.style.paddingTop = padded.top;
	padded.el.style.paddingBottom = padded.bottom;
	padded = null;
}

function pad(el: HTMLElement, side: 'paddingTop' | 'paddingBottom', px: number): void {
	if (padded?.el !== el) {
		releaseLift();
		padded = { el, top: el.style.paddingTop, bottom: el.style.paddingBottom };
	}
	const current = parseFloat(getComputedStyle(el)[side]) || 0;
	el.style[side] = `${current + px}px`;
}

/**
 * Scrolls the nearest box around the field that can move it by `by` pixels (down when
 * negative), padding it first where its content ends too soon: by the keyboard's height
 * below, by what is missing above.
 */
export function liftContent(field: Element, by: number, keyboardHeight: number): void {
	if (by === 0) return;
	let nearest: HTMLElement | null = null;
	for (let el = field.parentElement; el; el = el.parentElement) {
		if (!(el instanceof HTMLElement) || !scrolls(el)) continue;
		nearest ??= el;
		if (by < 0) break;
		const room = () => el.scrollHeight - el.clientHeight - el.scrollTop;
		const wasPadded = padded?.el === el;
		if (room() < by && !wasPadded) pad(el, 'paddingBottom', keyboardHeight);
		if (room() >= by - 1) {
			el.scrollTop += by;
			return;
		}
		// A box that grows with its content does not scroll: try the one around it.
		if (!wasPadded && padded?.el === el) releaseLift();
	}
	if (!nearest) return;
	if (by > 0) {
		if (padded?.el !== nearest) pad(nearest, 'paddingBottom', keyboardHeight);
		nearest.scrollTop += by;
		return;
	}
	const missing = -by - nearest.scrollTop;
	if (missing > 0) pad(nearest, 'paddingTop', missing);
	nearest.scrollTop = Math.max(0, nearest.scrollTop + by);
}
