import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import {
	clearVirtualKeyboardInput,
	closeVirtualKeyboard,
	describeVirtualKeyboardInput,
	insertVirtualKeyboardText,
	moveVirtualKeyboard,
	openVirtualKeyboard,
	opensOnDigits,
	shouldUseVirtualKeyboard,
	toggleVirtualKeyboardCaps,
	toggleVirtualKeyboardShift,
	virtualKeyboardBackspace,
	virtualKeyboardStore
} from './virtualKeyboard';

const initial = get(virtualKeyboardStore);

function fixture(html: string): HTMLInputElement {
	document.body.innerHTML = html;
	return document.getElementById('t') as HTMLInputElement;
}

function windowSize(width: number, height: number) {
	Object.defineProperty(window, 'innerWidth', { value: width, configurable: true });
	Object.defineProperty(window, 'innerHeight', { value: height, configurable: true });
}

function placeAt(input: HTMLElement, top: number, bottom: number, left = 0, right = 200) {
	vi.spyOn(input, 'getBoundingClientRect').mockReturnValue({
		top,
		bottom,
		left,
		right,
		width: right - left,
		height: bottom - top,
		x: left,
		y: top,
		toJSON: () => ({})
	});
}

beforeEach(() => {
	virtualKeyboardStore.set({ ...initial });
	windowSize(1280, 800);
});

afterEach(() => {
	document.body.innerHTML = '';
});

describe('which inputs get the keyboard', () => {
	it.each([
		['a customer name label', '<label for="t">Vevő neve</label><input id="t">', true],
		['a barcode field labelled as customer', '<label for="t">Vevő</label><input id="t" placeholder="Vonalkód">', false],
		['an e-mail input', '<input id="t" type="email">', true],
		['an enclosing e-mail label turned off', '<label>E-mail <input id="t" data-osk="off"></label>', false],
		['data-osk name over a search word', '<input id="t" data-osk="name" placeholder="Keresés">', true],
		['data-virtual-keyboard', '<input id="t" data-virtual-keyboard="true">', true],
		['data-no-keyboard over a customer name', '<input id="t" name="customer" data-no-keyboard="true">', false],
		['a PIN labelled field', '<label for="t">PIN</label><input id="t" name="customer">', false],
		['a quantity field', '<input id="t" name="guest_qty">', false],
		['a wristband reader', '<input id="t" placeholder="Karszalag UID" name="guest">', false],
		['mail in the name', '<input id="t" name="contactMail">', true],
		['search beats mail', '<input id="t" name="mail_search">', false],
		['a label found in the parent', '<div><label>Vásárló</label><input id="t"></div>', true],
		['an aria label', '<textarea id="t" aria-label="Ügyfél megjegyzés"></textarea>', true],
		['a plain price field', '<input id="t" placeholder="Ár">', false],
		['a checkbox', '<input id="t" type="checkbox" name="customer">', false],
		['a hidden input', '<input id="t" type="hidden" name="customer">', false],
		['a read-only field', '<input id="t" name="customer" readonly>', false],
		['a disabled field', '<input id="t" name="customer" disabled>', false],
		['a select', '<select id="t" name="customer"></select>', false]
	])('%s', (_name, html, expected) => {
		expect(shouldUseVirtualKeyboard(fixture(html as string))).toBe(expected);
	});

	it('ignores things that are not elements', () => {
		expect(shouldUseVirtualKeyboard(null)).toBe(false);
		expect(shouldUseVirtualKeyboard(window)).toBe(false);
	});
});

describe('label and mode', () => {
	it.each([
		['<label for="t">Vevő neve *:</label><input id="t">', 'Vevő neve', 'text'],
		['<input id="t" type="email">', 'E-mail cím', 'email'],
		['<input id="t" data-osk="name">', 'Vásárló neve', 'text'],
		['<input id="t" name="contactMail" placeholder="  Kapcsolat ">', 'Kapcsolat', 'email'],
		['<label for="t">E-mail:</label><input id="t">', 'E-mail', 'email'],
		['<input id="t" data-osk="email" placeholder="Cím">', 'Cím', 'email']
	])('%s → "%s" in %s mode', (html, label, mode) => {
		expect(describeVirtualKeyboardInput(fixture(html))).toEqual({ label, mode });
	});
});

describe('digit rows for number fields', () => {
	it.each([
		['a number input', '<input id="t" type="number">', true],
		['a numeric text input (postcode)', '<input id="t" inputmode="numeric">', true],
		['a decimal text input (amount)', '<input id="t" inputmode="DECIMAL">', true],
		['a phone number', '<input id="t" type="tel">', true],
		['a field marked numeric', '<input id="t" data-osk="numeric">', true],
		['a name', '<input id="t" data-osk="name">', false],
		['an e-mail address', '<input id="t" type="email">', false],
		['a text input asking for letters', '<input id="t" inputmode="text">', false],
		['a text area', '<textarea id="t"></textarea>', false]
	])('%s: %s', (_name, html, digits) => {
		expect(opensOnDigits(fixture(html))).toBe(digits);
	});

	it('opens a guest count on the digits and the next name field on the letters again', () => {
		document.body.innerHTML =
			'<label>Vendégek Száma <input id="n" type="number"></label><label>Vendég Neve <input id="v"></label>';
		const count = document.getElementById('n') as HTMLInputElement;
		const name = document.getElementById('v') as HTMLInputElement;
		expect(shouldUseVirtualKeyboard(count)).toBe(true);
		openVirtualKeyboard(count);
		expect(get(virtualKeyboardStore)).toMatchObject({ isOpen: true, isSymbols: true, mode: 'text' });
		openVirtualKeyboard(name);
		expect(get(virtualKeyboardStore)).toMatchObject({ targetInput: name, isSymbols: false });
	});
});

describe('opening position', () => {
	it('sits at the bottom centre when the field is above it', () => {
		const input = fixture('<input id="t" name="customer" value="Anna">');
		placeAt(input, 60, 100);
		openVirtualKeyboard(input);
		expect(get(virtualKeyboardStore)).toMatchObject({
			isOpen: true,
			targetInput: input,
			value: 'Anna',
			x: 270,
			y: 800 - 350 - 20
		});
	});

	it('goes to the top rather than cover a low field', () => {
		const input = fixture('<input id="t" name="customer">');
		placeAt(input, 570, 600);
		openVirtualKeyboard(input);
		const { y } = get(virtualKeyboardStore);
		expect(y).toBeLessThanOrEqual(60);
		expect(y).toBeGreaterThanOrEqual(16);
	});

	it('keeps a position the cashier chose, and drops one that left the window', () => {
		const input = fixture('<input id="t" name="customer">');
		placeAt(input, 60, 100);
		virtualKeyboardStore.update((s) => ({ ...s, x: 100, y: 120 }));
		openVirtualKeyboard(input);
		expect(get(virtualKeyboardStore)).toMatchObject({ x: 100, y: 120 });

		virtualKeyboardStore.update((s) => ({ ...s, x: 1200, y: 120 }));
		openVirtualKeyboard(input);
		expect(get(virtualKeyboardStore)).toMatchObject({ x: 270, y: 430 });
	});

	it('leaves the form\'s main button uncovered, and what it scrolled goes back on closing', () => {
		const input = fixture(
			'<div id="c" style="overflow-y: auto"><form><input id="t" name="customer"><button type="button" data-primary>Kiállítás</button></form></div>'
		);
		const button = document.querySelector('button')!;
		const box = document.getElementById('c')!;
		placeAt(box, 0, 800, 0, 1280);
		placeAt(input, 100, 140, 300, 700);
		placeAt(button, 700, 740, 300, 700);
		openVirtualKeyboard(input);
		const { y } = get(virtualKeyboardStore);
		expect(y).toBeGreaterThanOrEqual(140);
		expect(y + 350).toBeLessThanOrEqual(700);

		// 1024x768: no spot leaves both; the form is scrolled up above the keyboard
		windowSize(1024, 768);
		virtualKeyboardStore.set({ ...initial });
		placeAt(input, 300, 340, 300, 700);
		placeAt(button, 640, 680, 300, 700);
		placeAt(box, 0, 768, 0, 1024);
		Object.defineProperty(box, 'clientHeight', { value: 700 });
		Object.defineProperty(box, 'scrollHeight', { get: () => 720 + (parseFloat(box.style.paddingBottom) || 0) });
		openVirtualKeyboard(input);
		expect(get(virtualKeyboardStore).y).toBe(398);
		expect(box.scrollTop).toBe(680 - 390);
		expect(box.style.paddingBottom).toBe('350px');
		closeVirtualKeyboard();
		expect(box.style.paddingBottom).toBe('');
	});

	it('never goes closer than 16 px to a small window edge', () => {
		windowSize(600, 300);
		const input = fixture('<input id="t" name="customer">');
		placeAt(input, 10, 40);
		openVirtualKeyboard(input);
		expect(get(virtualKeyboardStore)).toMatchObject({ x: 16, y: 16 });
	});
});

describe('moving', () => {
	it.each([
		[1280, 800, 0, 0, 8, 8],
		[1280, 800, 300, 200, 300, 200],
		[1280, 800, 2000, 2000, 540, 450],
		// a window narrower than the keyboard: the lower bound wins
		[600, 300, 300, 100, 8, 8]
	])('in %sx%s, (%s, %s) → (%s, %s)', (w, h, x, y, ex, ey) => {
		windowSize(w, h);
		moveVirtualKeyboard(x, y);
		expect(get(virtualKeyboardStore)).toMatchObject({ x: ex, y: ey });
	});
});

describe('typing', () => {
	let input: HTMLInputElement;
	let events: string[];

	function open(html: string) {
		// listening on a wrapper shows that both events bubble
		input = fixture(`<div id="w">${html}</div>`);
		placeAt(input, 60, 100);
		events = [];
		const wrapper = document.getElementById('w') as HTMLElement;
		wrapper.addEventListener('input', () => events.push('input'));
		wrapper.addEventListener('change', () => events.push('change'));
		openVirtualKeyboard(input);
	}

	it('replaces the selection, moves the caret behind it and fires input then change', () => {
		open('<input id="t" name="customer" value="Kis Ana">');
		input.setSelectionRange(4, 7);
		insertVirtualKeyboardText('Anna');
		expect(input.value).toBe('Kis Anna');
		expect(input.selectionStart).toBe(8);
		expect(events).toEqual(['input', 'change']);
		expect(get(virtualKeyboardStore).value).toBe('Kis Anna');
	});

	it('types in upper case with shift and then releases it', () => {
		open('<input id="t" name="customer" value="">');
		toggleVirtualKeyboardShift();
		insertVirtualKeyboardText('a');
		insertVirtualKeyboardText('a');
		expect(input.value).toBe('Aa');
		expect(get(virtualKeyboardStore).isShift).toBe(false);
	});

	it('keeps shift lit under caps lock', () => {
		open('<input id="t" name="customer" value="">');
		toggleVirtualKeyboardCaps();
		insertVirtualKeyboardText('ő');
		insertVirtualKeyboardText('a');
		expect(input.value).toBe('ŐA');
		expect(get(virtualKeyboardStore)).toMatchObject({ isCaps: true, isShift: true });
		toggleVirtualKeyboardCaps();
		expect(get(virtualKeyboardStore)).toMatchObject({ isCaps: false, isShift: false });
	});

	it('inserts multi-character keys as they are', () => {
		open('<input id="t" type="email" value="anna">');
		toggleVirtualKeyboardShift();
		insertVirtualKeyboardText('@gmail.com');
		expect(input.value).toBe('anna@gmail.com');
	});

	it('appends to an e-mail input, which has no caret', () => {
		open('<input id="t" type="email" value="kiss">');
		insertVirtualKeyboardText('.');
		insertVirtualKeyboardText('hu');
		expect(input.value).toBe('kiss.hu');
	});

	it.each([
		{ value: 'Anna', caret: [4, 4], after: 'Ann', at: 3 },
		{ value: 'Anna', caret: [2, 2], after: 'Ana', at: 1 },
		{ value: 'Kiss Anna', caret: [0, 5], after: 'Anna', at: 0 },
		{ value: '', caret: [0, 0], after: '', at: 0 }
	])('backspace on "$value" at $caret gives "$after"', ({ value, caret, after, at }) => {
		open(`<input id="t" name="customer" value="${value}">`);
		input.setSelectionRange(caret[0], caret[1]);
		virtualKeyboardBackspace();
		expect(input.value).toBe(after);
		expect(input.selectionStart).toBe(at);
		// even a backspace that deletes nothing tells the page
		expect(events).toEqual(['input', 'change']);
	});

	it('clears the field', () => {
		open('<input id="t" name="customer" value="Anna">');
		clearVirtualKeyboardInput();
		expect(input.value).toBe('');
		expect(events).toEqual(['input', 'change']);
		expect(get(virtualKeyboardStore).value).toBe('');
	});

	it('moves to another input while open', () => {
		open('<input id="t" name="customer"><input id="u" type="email">');
		const other = document.getElementById('u') as HTMLInputElement;
		placeAt(other, 60, 100);
		openVirtualKeyboard(other);
		insertVirtualKeyboardText('x');
		expect(input.value).toBe('');
		expect(other.value).toBe('x');
		expect(get(virtualKeyboardStore).mode).toBe('email');
	});
});

describe('closing with its field', () => {
	const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
	const isOpen = () => get(virtualKeyboardStore).isOpen;

	it.each([
		['the form is taken off the page', (form: HTMLElement) => form.remove()],
		['its dialog closes', () => document.querySelector('dialog')!.removeAttribute('open')],
		['its panel is hidden', (form: HTMLElement) => form.setAttribute('hidden', '')]
	])('closes when %s', async (_, takeAway) => {
		const input = fixture('<dialog open><form id="f"><input id="t" name="customer"></form></dialog>');
		openVirtualKeyboard(input);
		takeAway(document.getElementById('f')!);
		await settle();
		expect(isOpen()).toBe(false);
	});

	it('stays open while the page changes around a field that is still there', async () => {
		const input = fixture('<div id="list"></div><input id="t" name="customer">');
		openVirtualKeyboard(input);
		document.getElementById('list')!.innerHTML = '<p class="error">Hiba</p>';
		await settle();
		expect(isOpen()).toBe(true);
	});

	it('follows the field it moved to, not the one it left', async () => {
		const first = fixture('<div id="a"><input id="t" name="customer"></div><input id="u" name="vevo">');
		openVirtualKeyboard(first);
		const second = document.getElementById('u') as HTMLInputElement;
		openVirtualKeyboard(second);
		document.getElementById('a')!.remove();
		await settle();
		expect(get(virtualKeyboardStore)).toMatchObject({ isOpen: true, targetInput: second });
		second.remove();
		await settle();
		expect(isOpen()).toBe(false);
	});
});

describe('the keyboard never brings back an earlier value', () => {
	const FORM = '<label for="t">Egyedi megnevezés</label><input id="t"><input id="price" type="number">';
	const change = (input: HTMLInputElement, value: string) => {
		input.value = value;
		input.dispatchEvent(new Event('input', { bubbles: true }));
	};

	it.each([
		['cleared by the person', ''],
		['typed on by the person', 'Kávéx'],
		['set again by the page', 'Tea']
	])('shows the field as it stands once %s', (_how, value) => {
		const input = fixture(FORM);
		change(input, 'Kávé');
		openVirtualKeyboard(input);
		change(input, value);
		expect(get(virtualKeyboardStore).value).toBe(value);
		insertVirtualKeyboardText('1');
		expect([input.value, get(virtualKeyboardStore).value]).toEqual([`${value}1`, `${value}1`]);
	});

	it('types nothing into the field of an earlier opening', () => {
		const earlier = fixture(FORM);
		change(earlier, 'Kávé');
		openVirtualKeyboard(earlier);
		closeVirtualKeyboard();
		const events: string[] = [];
		earlier.addEventListener('input', () => events.push(earlier.value));
		insertVirtualKeyboardText('5');
		clearVirtualKeyboardInput();
		virtualKeyboardBackspace();
		expect([earlier.value, events, get(virtualKeyboardStore).value]).toEqual(['Kávé', [], '']);
	});
});
