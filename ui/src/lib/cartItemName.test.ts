import { describe, expect, it } from 'vitest';
import { cleanProductName, formatCartItemName } from './cartItemName';

describe('cleanProductName', () => {
	it.each([
		['Szilikon tok (bliszteres csomag) en', 'Szilikon tok'],
		['Kábel számára', 'Kábel'],
		['Tok, amely kompatibilis a MagSafe-el', 'Tok MagSafe'],
		['Screen', 'Scre'],
		['Üvegfóliaen', 'Üvegfólia'],
		['Töltő iPhone telefonhoz-hu', 'Töltő iPhone'],
		['MagSafe-kompatibilis  tok', 'MagSafe tok'],
		['Kábel USB-C -_.', 'Kábel USB-C'],
		['', ''],
		[null, '']
	])('%j → %j', (name, clean) => {
		expect(cleanProductName(name)).toBe(clean);
	});
});

describe('formatCartItemName', () => {
	it.each([
		['Tok', 'Alap', 'Tok'],
		['iPhone 15 tok', '15', 'iPhone 15 tok'],
		['iPhone tok', 'Piros', 'iPhone tok - Piros'],
		['', 'Standard', 'Standard'],
		['iPhone tok', 'iphone tok', 'iPhone tok'],
		['iPhone 150 tok', '15', 'iPhone 150 tok - 15'],
		['Fólia', undefined, 'Fólia'],
		['Fólia', '  ', 'Fólia'],
		['', 'Kék', 'Kék']
	])('%j + %j → %j', (product, variant, name) => {
		expect(formatCartItemName(product, variant)).toBe(name);
	});
});
