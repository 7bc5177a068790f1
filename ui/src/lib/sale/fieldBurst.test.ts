import { describe, expect, it } from 'vitest';
import { FieldBurst, SCANNER_KEY_GAP_MS } from './fieldBurst';

/** Keys typed into a field at the given times (ms), each landing in it as a browser puts it. */
function typeInto(field: HTMLInputElement, burst: FieldBurst, keys: [string, number][]) {
	const answers: (string | null)[] = [];
	for (const [key, at] of keys) {
		const code = burst.key(field, key, at);
		answers.push(code);
		if (key.length === 1 && code == null) field.value += key;
	}
	return answers.at(-1);
}

const evenly = (text: string, from: number, gap: number): [string, number][] =>
	[...text].map((k, i) => [k, from + i * gap]);

describe("a scanner's burst in a dialog's field", () => {
	it.each([
		{ name: 'a scanner, 2 ms a key', keys: [...evenly('5999000000011', 0, 2), ['Enter', 26]], code: '5999000000011', left: '29' },
		{ name: 'a scanner after a person', keys: [...evenly('90', 0, 150), ...evenly('TOK-1', 400, 3), ['Enter', 414]], code: 'TOK-1', left: '2990' },
		{ name: 'a person', keys: [...evenly('3990', 0, 120), ['Enter', 480]], code: null, left: '293990' },
		{ name: 'a quick pair', keys: [['1', 0], ['2', 5], ['Enter', 10]], code: null, left: '2912' },
		{ name: 'an Enter late after a burst', keys: [...evenly('5999000000011', 0, 2), ['Enter', 24 + SCANNER_KEY_GAP_MS + 1]], code: null, left: '295999000000011' },
		{ name: 'a named key inside', keys: [...evenly('5999', 0, 2), ['Backspace', 8], ...evenly('000', 10, 2), ['Enter', 16]], code: null, left: '295999000' }
	] as { name: string; keys: [string, number][]; code: string | null; left: string }[])('$name', ({ keys, code, left }) => {
		const field = document.createElement('input');
		field.value = '29';
		const inputs: string[] = [];
		field.addEventListener('input', () => inputs.push(field.value));
		expect(typeInto(field, new FieldBurst(), keys)).toBe(code);
		expect(field.value).toBe(left);
		// The dialog learns of the field's change only when something was taken out of it.
		expect(inputs).toEqual(code ? [left] : []);
	});

	it('puts the selection back, and takes a burst from a field without one', () => {
		const text = document.createElement('input');
		text.value = 'Kiss Anna';
		text.setSelectionRange(5, 9);
		const burst = new FieldBurst();
		expect(typeInto(text, burst, [...evenly('FOL-1', 0, 1), ['Enter', 5]])).toBe('FOL-1');
		expect([text.value, text.selectionStart, text.selectionEnd]).toEqual(['Kiss Anna', 5, 9]);

		const price = document.createElement('input');
		price.type = 'number';
		expect(typeInto(price, burst, [...evenly('59990001', 100, 1), ['Enter', 108]])).toBe('59990001');
		expect(price.value).toBe('');
	});
});
