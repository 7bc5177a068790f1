import { afterEach, describe, expect, it, vi } from 'vitest';
import {
	keyboardCovers,
	liftContent,
	mainButtonFor,
	placeKeyboard,
	releaseLift,
	type Box,
	type Guard,
	type Point
} from './virtualKeyboardPlacement';

const SIZE = { width: 740, height: 350 };
const WIDE = { width: 1280, height: 800 };
const SMALL = { width: 1024, height: 768 };

/** A box across the window's middle columns, where a centred keyboard would sit. */
const row = (top: number, bottom: number, within?: Box): Guard => ({ left: 300, right: 700, top, bottom, within });

interface Case {
	name: string;
	view: { width: number; height: number };
	/** As drawn; 350 high unless given. */
	size?: { width: number; height: number };
	guards: Guard[];
	kept?: Point;
	expected: { x: number; y: number; scrollBy: number };
	/** Field and button are further apart than the room above the keyboard. */
	buttonStaysCovered?: boolean;
}

const cases: Case[] = [
	{
		name: 'a form high up: bottom centre',
		view: WIDE,
		guards: [row(100, 140), row(200, 240)],
		expected: { x: 270, y: 430, scrollBy: 0 }
	},
	{
		name: 'a low field: to the top',
		view: WIDE,
		guards: [row(600, 640), row(700, 740)],
		expected: { x: 270, y: 60, scrollBy: 0 }
	},
	{
		name: 'a low field beside the keyboard still sends it to the top',
		view: WIDE,
		guards: [{ left: 0, right: 200, top: 570, bottom: 600 }],
		expected: { x: 270, y: 60, scrollBy: 0 }
	},
	{
		name: 'field high, button low: in the gap between them',
		view: WIDE,
		guards: [row(100, 140), row(700, 740)],
		expected: { x: 270, y: 342, scrollBy: 0 }
	},
	{
		name: 'a button low and the field at the top, at 1024x768: the form scrolls up above it',
		view: SMALL,
		guards: [row(300, 340), row(640, 680)],
		expected: { x: 142, y: 398, scrollBy: 290 }
	},
	{
		name: 'a button beside the field low in the window: the top',
		view: SMALL,
		guards: [row(560, 600), { left: 720, right: 900, top: 700, bottom: 740 }],
		expected: { x: 142, y: 60, scrollBy: 0 }
	},
	{
		name: 'a button scrolled out of its box: brought in',
		view: WIDE,
		guards: [row(200, 240), row(500, 540, { left: 0, top: 60, right: 1280, bottom: 480 })],
		expected: { x: 270, y: 430, scrollBy: 540 - 422 }
	},
	{
		name: 'a field scrolled up under the header: brought down',
		view: WIDE,
		guards: [row(20, 60, { left: 0, top: 60, right: 1280, bottom: 800 })],
		expected: { x: 270, y: 430, scrollBy: 20 - 68 }
	},
	{
		name: 'more than fits above it under the header: the keyboard goes to the top edge and the form down',
		view: SMALL,
		guards: [row(300, 340, { left: 0, top: 60, right: 1024, bottom: 768 }), row(640, 680)],
		expected: { x: 142, y: 16, scrollBy: 300 - (16 + 350 + 8) }
	},
	{
		name: 'a keyboard drawn shorter than assumed fits above the field at the top',
		view: SMALL,
		size: { width: 740, height: 318 },
		guards: [row(345, 385, { left: 0, top: 60, right: 1024, bottom: 768 }), row(717, 759)],
		expected: { x: 142, y: 16, scrollBy: 0 }
	},
	{
		name: 'more than fits anywhere: the field stays in view before the button',
		view: SMALL,
		guards: [row(300, 340, { left: 0, top: 60, right: 1024, bottom: 768 }), row(700, 740)],
		expected: { x: 142, y: 398, scrollBy: 300 - 68 },
		buttonStaysCovered: true
	},
	{
		name: 'a kept position clear of both stays',
		view: WIDE,
		guards: [row(100, 140), row(200, 240)],
		kept: { x: 100, y: 300 },
		expected: { x: 100, y: 300, scrollBy: 0 }
	},
	{
		name: 'a kept position over the button moves, keeping its column',
		view: WIDE,
		guards: [row(100, 140), row(520, 560)],
		kept: { x: 100, y: 300 },
		expected: { x: 100, y: 162, scrollBy: 0 }
	},
	{
		name: 'a kept position over the field moves',
		view: SMALL,
		guards: [row(100, 140)],
		kept: { x: 142, y: 16 },
		expected: { x: 142, y: 398, scrollBy: 0 }
	}
];

describe('keyboard placement', () => {
	it.each(cases)('$name', ({ view, size = SIZE, guards, kept, expected, buttonStaysCovered }) => {
		const placed = placeKeyboard({ view, size, guards, kept: kept ?? null });
		expect(placed).toEqual(expected);
		const moved = guards.map((g) => ({ ...g, top: g.top - placed.scrollBy, bottom: g.bottom - placed.scrollBy }));
		const covered = moved.map((g) => keyboardCovers(placed, size, g));
		expect(covered).toEqual(buttonStaysCovered ? [false, true] : moved.map(() => false));
	});
});

describe('the main button of a field', () => {
	afterEach(() => {
		document.body.innerHTML = '';
		vi.restoreAllMocks();
	});

	function fixture(html: string): HTMLElement | null {
		document.body.innerHTML = html;
		// jsdom lays nothing out: everything but [hidden] gets a box
		vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
			const size = this.hasAttribute('hidden') ? 0 : 10;
			return { left: 0, top: 0, right: size, bottom: size, width: size, height: size, x: 0, y: 0, toJSON: () => ({}) };
		});
		return mainButtonFor(document.getElementById('t')!);
	}

	it.each([
		[
			'the marked one in a form of plain buttons',
			'<form><input id="t"><button type="button">Mégse</button><button type="button" id="m" data-primary>Kiállítás</button></form>',
			'm'
		],
		[
			'a marked one before a submit',
			'<form><input id="t"><button type="submit">Keresés</button><button type="button" id="m" data-primary>Mentés</button></form>',
			'm'
		],
		['a form\'s submit', '<form><input id="t"><button type="button">Mégse</button><button type="submit" id="m">OK</button></form>', 'm'],
		['a form\'s button without a type', '<form><input id="t"><button id="m">OK</button></form>', 'm'],
		[
			'a dialog\'s primary-styled button outside its body',
			'<div role="dialog"><div class="body"><input id="t"></div><footer><button class="btn">Mégse</button><button class="btn primary" id="m">Mentés</button></footer></div>',
			'm'
		],
		[
			'the dialog\'s, when the form inside it has none',
			'<div role="dialog"><form><input id="t"></form><button class="ui-btn ui-btn-primary" id="m">Kiállítás</button></div>',
			'm'
		],
		[
			'a shown one over a hidden one',
			'<section><input id="t"><button class="primary" hidden>Régi</button><button class="pos-primary" id="m">Új</button></section>',
			'm'
		],
		['none outside any form, dialog or section', '<div><input id="t"><button class="primary">Fizetés</button></div>', null],
		['none in a dialog of plain buttons', '<div role="dialog"><input id="t"><button>Bezárás</button></div>', null]
	])('%s', (_name, html, expected) => {
		expect(fixture(html)?.id ?? null).toBe(expected);
	});
});

describe('scrolling the content up', () => {
	afterEach(() => {
		releaseLift();
		document.body.innerHTML = '';
	});

	/** A scrolling box of 400 px showing content of `content` px, plus what padding it gets. */
	function box(content: number): { el: HTMLElement; field: HTMLElement } {
		document.body.innerHTML = '<div id="c" style="overflow-y: auto; padding-bottom: 24px"><input id="t"></div>';
		const el = document.getElementById('c')!;
		Object.defineProperty(el, 'clientHeight', { value: 400 });
		Object.defineProperty(el, 'scrollHeight', {
			get: () => Math.max(400, content + (parseFloat(el.style.paddingBottom) || 0))
		});
		return { el, field: document.getElementById('t')! };
	}

	it('pads a box whose content ends too soon by the keyboard and scrolls it', () => {
		const { el, field } = box(500);
		liftContent(field, 250, 350);
		expect(el.style.paddingBottom).toBe('374px');
		expect(el.scrollTop).toBe(250);
		releaseLift();
		expect(el.style.paddingBottom).toBe('24px');
	});

	it('only scrolls a box with room enough', () => {
		const { el, field } = box(1200);
		liftContent(field, 250, 350);
		expect(el.style.paddingBottom).toBe('24px');
		expect(el.scrollTop).toBe(250);
	});

	it('scrolls down to a field above the box without padding it', () => {
		const { el, field } = box(1200);
		el.scrollTop = 300;
		liftContent(field, -48, 350);
		expect(el.style.paddingBottom).toBe('24px');
		expect(el.style.paddingTop).toBe('');
		expect(el.scrollTop).toBe(252);
	});

	it('pads the top by what scrolling down cannot give', () => {
		const { el, field } = box(1200);
		el.scrollTop = 30;
		liftContent(field, -74, 350);
		expect(el.style.paddingTop).toBe('44px');
		expect(el.scrollTop).toBe(0);
		releaseLift();
		expect(el.style.paddingTop).toBe('');
	});
});
