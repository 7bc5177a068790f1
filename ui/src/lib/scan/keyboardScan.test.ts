import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { BurstClock, MIN_SCAN_LENGTH, PERSON_KEY_GAP_MS, SCANNER_KEY_GAP_MS } from './burst';
import { REPLAY_MS, installScanGuard, isScanEnter, refusedHere, scanNotice, takeScans } from './keyboardScan';

let remove: () => void;
let release: () => void;
let taken: string[];

beforeEach(() => {
	remove = installScanGuard();
	taken = [];
	release = takeScans((code) => taken.push(code));
});

afterEach(() => {
	release();
	remove();
	vi.useRealTimers();
	document.body.replaceChildren();
});

/** A keydown at `at` ms on `target`, and what the browser does with a character nobody kept:
 *  it goes into the focused field. */
function press(target: Element, key: string, at: number): KeyboardEvent {
	const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
	Object.defineProperty(event, 'timeStamp', { value: at });
	target.dispatchEvent(event);
	const field = target instanceof HTMLInputElement ? target : null;
	if (field && !event.defaultPrevented && key.length === 1) {
		if (field.type === 'number') field.value += key;
		else field.setRangeText(key, field.selectionStart!, field.selectionEnd!, 'end');
		field.dispatchEvent(new Event('input', { bubbles: true }));
	}
	return event;
}

const evenly = (text: string, from: number, gap: number): [string, number][] =>
	[...text].map((k, i) => [k, from + i * gap]);

function typeInto(target: Element, keys: [string, number][]): KeyboardEvent {
	let last!: KeyboardEvent;
	for (const [key, at] of keys) last = press(target, key, at);
	return last;
}

function numberField(value = '29', parent: Element = document.body): HTMLInputElement {
	const field = document.createElement('input');
	field.type = 'number';
	field.value = value;
	parent.append(field);
	field.focus();
	return field;
}

describe('the burst clock', () => {
	it.each([
		{ name: 'keys at the gap', gap: SCANNER_KEY_GAP_MS, length: MIN_SCAN_LENGTH, code: 'ABCD' },
		{ name: 'keys past the gap', gap: SCANNER_KEY_GAP_MS + 1, length: MIN_SCAN_LENGTH, code: null },
		{ name: 'a run too short', gap: 1, length: MIN_SCAN_LENGTH - 1, code: null }
	])('$name', ({ gap, length, code }) => {
		const clock = new BurstClock();
		for (let i = 0; i < length; i++) clock.char('ABCD'[i], i * gap);
		expect(clock.enter(length * gap)).toBe(code);
		expect(clock.code).toBe('');
	});
});

/** Keys at the given gaps from `from` (the first gap before the second key), then Enter after
 *  the last gap. */
function schedule(code: string, gaps: number[], from = 0): [string, number][] {
	let at = from;
	const keys: [string, number][] = [[code[0], at]];
	for (let i = 1; i < code.length; i++) keys.push([code[i], (at += gaps[i - 1])]);
	return [...keys, ['Enter', at + gaps[code.length - 1]]];
}

const CODE = '5999123456789';
// Thirteen gaps each: twelve between the keys, one to Enter.
const SCHEDULES = [
	{ name: 'even, 10 ms', gaps: Array(13).fill(10), scan: true },
	{ name: 'uneven, 8-55 ms (middle 23 ms)', gaps: [8, 55, 23, 12, 41, 9, 30, 52, 23, 15, 47, 11, 28], scan: true },
	{ name: 'one 80 ms pause mid-code', gaps: [10, 10, 10, 10, 10, 80, 10, 10, 10, 10, 10, 10, 10], scan: true },
	{ name: 'one pause of 80 ms read coarsely', gaps: [10, 10, 10, 10, 10, 80.1, 10, 10, 10, 10, 10, 10, 10], scan: true },
	{ name: 'uneven with its middle gap at 31 ms', gaps: [31, 8, 55, 31, 12, 40, 31, 9, 50, 31, 31, 20, 60], scan: false },
	{ name: 'a 90 ms pause before the last three keys', gaps: [10, 10, 10, 10, 10, 10, 10, 10, 10, 90, 10, 10, 10], scan: false },
	{ name: 'a person, 90-200 ms', gaps: [90, 140, 200, 95, 170, 120, 90, 180, 110, 150, 200, 130, 100], scan: false }
];

describe('a run judged whole by its own time stamps', () => {
	it.each(SCHEDULES)('$name', ({ gaps, scan }) => {
		const clock = new BurstClock();
		const keys = schedule(CODE, gaps, 1000);
		for (const [key, at] of keys.slice(0, -1)) clock.char(key, at);
		expect(clock.enter(keys.at(-1)![1])).toBe(scan ? CODE : null);
	});

	it.each(SCHEDULES)('into a number field: $name', ({ gaps, scan }) => {
		const field = numberField('');
		const enters: string[] = [];
		field.addEventListener('keydown', (e) => e.key === 'Enter' && enters.push(field.value));
		const enter = typeInto(field, schedule(CODE, gaps, 1000));
		expect([field.value, taken, enter.defaultPrevented, enters]).toEqual(scan ? ['', [CODE], true, []] : [CODE, [], false, [CODE]]);
	});

	it.each([
		{ name: 'a count', typed: '16', gaps: [120, 150] },
		{ name: 'an amount', typed: '25000', gaps: [90, 200, 95, 130, 110] }
	])("types a person's $name", ({ typed, gaps }) => {
		const field = numberField('');
		typeInto(field, schedule(typed, gaps, 1000));
		expect([field.value, taken]).toEqual([typed, []]);
	});

	it.each(SCHEDULES.filter((s) => s.scan))('answers no question by the Enter of a scan: $name', ({ gaps }) => {
		const question = document.createElement('div');
		question.setAttribute('role', 'alertdialog');
		const cancel = document.createElement('button');
		question.append(cancel);
		document.body.append(question);
		cancel.focus();
		const enter = typeInto(cancel, schedule(CODE, gaps, 1000));
		expect([enter.defaultPrevented, isScanEnter(enter), taken]).toEqual([true, true, [CODE]]);
	});
});

describe("a scanner's burst into a number field", () => {
	it.each([
		{ name: 'a scanner, 2 ms a key', keys: [...evenly('5999000000011', 0, 2), ['Enter', 26]], code: '5999000000011', left: '29' },
		{ name: 'a scanner after a person', keys: [...evenly('90', 0, 150), ...evenly('TOK-1', 400, 3), ['Enter', 414]], code: 'TOK-1', left: '2990' },
		{ name: '13 keys at 10 ms', keys: [...evenly('5999123456789', 1000, 10), ['Enter', 1130]], code: '5999123456789', left: '29' },
		{ name: 'a person', keys: [...evenly('3990', 0, 120), ['Enter', 480]], code: null, left: '293990' },
		{ name: 'a quick pair', keys: [['1', 0], ['2', 5], ['Enter', 10]], code: null, left: '2912' },
		{ name: 'an Enter late after a burst', keys: [...evenly('5999000000011', 0, 2), ['Enter', 24 + PERSON_KEY_GAP_MS]], code: null, left: '295999000000011' },
		{ name: 'a named key inside', keys: [...evenly('5999', 0, 2), ['Backspace', 8], ...evenly('000', 10, 2), ['Enter', 16]], code: null, left: '295999000' }
	] as { name: string; keys: [string, number][]; code: string | null; left: string }[])('$name', ({ keys, code, left }) => {
		const field = numberField();
		const seen: string[] = [];
		field.addEventListener('input', () => seen.push(field.value));
		const enter = typeInto(field, keys);
		expect(taken).toEqual(code ? [code] : []);
		expect(enter.defaultPrevented).toBe(code != null);
		expect(field.value).toBe(left);
		// A scan's keys never stand in the amount: its first went in before the second told.
		if (code) expect(seen.filter((v) => v.length > left.length + 1)).toEqual([]);
	});

	it("keeps a burst's Enter from the field's own handler, and lets a person's through", () => {
		const field = numberField();
		const enters: string[] = [];
		field.addEventListener('keydown', (e) => e.key === 'Enter' && enters.push(field.value));
		typeInto(field, [...evenly('5999000000011', 0, 2), ['Enter', 26]]);
		typeInto(field, [...evenly('12', 500, 10), ['Enter', 520]]);
		expect(enters).toEqual(['2912']);
	});

	it("puts a person's quick keys in once no more come, or at a click", async () => {
		vi.useFakeTimers();
		const field = numberField();
		typeInto(field, evenly('12', 0, 5));
		expect(field.value).toBe('291');
		await vi.advanceTimersByTimeAsync(REPLAY_MS);
		expect(field.value).toBe('2912');
		typeInto(field, evenly('34', 1000, 5));
		window.dispatchEvent(new Event('pointerdown'));
		expect(field.value).toBe('291234');
	});

	it('is refused with a word where no page takes scans', () => {
		release();
		const field = numberField('1000');
		typeInto(field, [...evenly('5999000000011', 0, 2), ['Enter', 26]]);
		expect([field.value, get(scanNotice)]).toEqual(['1000', refusedHere('5999000000011')]);
	});
});

describe("a scanner's burst into a text field", () => {
	const burst = (from: number) => [...evenly('FOL-1', from, 1), ['Enter', from + 5]] as [string, number][];

	it('is left to a field outside dialogs, which takes codes itself', () => {
		const field = document.createElement('input');
		document.body.append(field);
		field.focus();
		const enter = typeInto(field, burst(0));
		expect([field.value, enter.defaultPrevented, isScanEnter(enter), taken]).toEqual(['FOL-1', false, true, []]);
	});

	it("is taken out of a dialog's field for a page that asks, its selection put back", () => {
		const dialog = document.createElement('div');
		dialog.setAttribute('role', 'dialog');
		const field = document.createElement('input');
		field.value = 'Kiss Anna';
		dialog.append(field);
		document.body.append(dialog);
		field.focus();
		field.setSelectionRange(5, 9);
		typeInto(field, burst(0));
		expect([field.value, taken]).toEqual(['Kiss FOL-1', []]);
		field.value = 'Kiss Anna';
		release();
		taken = [];
		release = takeScans((code) => taken.push(code), { dialogFields: true });
		field.setSelectionRange(5, 9);
		typeInto(field, burst(100));
		expect([field.value, field.selectionStart, field.selectionEnd, taken]).toEqual(['Kiss Anna', 5, 9, ['FOL-1']]);
	});
});

describe("a scanner's Enter on a dialog or a button", () => {
	it.each([
		{ name: 'a button of a dialog', inDialog: true },
		{ name: 'a button of the page', inDialog: false }
	])('presses nothing on $name: the code goes to the page', ({ inDialog }) => {
		const button = document.createElement('button');
		const pressed: string[] = [];
		button.addEventListener('keydown', (e) => pressed.push(e.key));
		const holder = document.createElement('div');
		if (inDialog) holder.setAttribute('role', 'alertdialog');
		holder.append(button);
		document.body.append(holder);
		button.focus();
		const keys = evenly('AB CD', 0, 2).map(([key, at]) => press(button, key, at));
		const enter = press(button, 'Enter', 10);
		// A blank inside the burst presses nothing either.
		expect([keys[2].defaultPrevented, enter.defaultPrevented, taken]).toEqual([true, true, ['AB CD']]);
		expect(pressed).toEqual([...'AB CD']);
		// A person's Enter still presses it.
		press(button, 'Enter', 500);
		expect(pressed.at(-1)).toBe('Enter');
	});

	it('leaves the page its keys where no dialog is shown and nothing is focused', () => {
		const enter = typeInto(document.body, [...evenly('5999000000011', 0, 2), ['Enter', 26]]);
		expect([enter.defaultPrevented, taken]).toEqual([false, []]);
	});
});
