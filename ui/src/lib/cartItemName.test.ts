import { describe, expect, it } from 'vitest';
import { cleanProductName, formatCartItemName } from './cartItemName';

describe('cleanProductName', () => {
	it.each([
		['Szilikon tok (bliszteres csomag) en', 'Szilikon tok'],
		['Kábel számára', 'Kábel'],
		['Tok, amely kompatibilis a MagSafe-el', 'Tok MagSafe'],
		// Ordinary words ending in the letters of a tag keep them.
		['Screen', 'Screen'],
		['Golden Apple', 'Golden Apple'],
		['Tok Galaxy S24 Open', 'Tok Galaxy S24 Open'],
		// Tags glued to the known words, or standing alone, still go.
		['Kábelen', 'Kábel'],
		['Adapterpl', 'Adapter'],
		['Tartozék pl', 'Tartozék'],
		['Fólia iPhone-hozen', 'Fólia iPhone-hoz'],
		['Tok Galaxy-hezpl', 'Tok Galaxy-hez'],
		['Tok iPhonehöz-en', 'Tok iPhonehöz'],
		['Tok MagSafe-elen', 'Tok MagSafe-el'],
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
		['', 'Kék', 'Kék'],
		['Kijelzővédő Screen', 'Kék', 'Kijelzővédő Screen - Kék'],
		['Szilikon tok iPhone 15', 'Szilikon tok iPhone 15 – Kék', 'Szilikon tok iPhone 15 – Kék'],
		['Szilikon tok iPhone 15', 'szilikon tok iphone 15 kék', 'szilikon tok iphone 15 kék'],
		['Tok iPhone 15 (bliszteres) en', 'Tok iPhone 15 - Piros', 'Tok iPhone 15 - Piros'],
		['Tok iPhone 1', 'Tok iPhone 15 - Piros', 'Tok iPhone 1 - Tok iPhone 15 - Piros']
	])('%j + %j → %j', (product, variant, name) => {
		expect(formatCartItemName(product, variant)).toBe(name);
	});
});
