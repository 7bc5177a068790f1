import { describe, expect, it } from 'vitest';
import { errorPageText } from './errorPage';

describe('errorPageText', () => {
	it.each([
		[404, 'Not Found', 'Az oldal nem található', 'Ez a cím a kassza egyik oldalára sem vezet.'],
		[404, undefined, 'Az oldal nem található', 'Ez a cím a kassza egyik oldalára sem vezet.'],
		[500, 'Internal Error', 'Hiba történt az oldal megnyitásakor', 'Próbálja újra, vagy térjen vissza az eladáshoz.'],
		[500, '  ', 'Hiba történt az oldal megnyitásakor', 'Próbálja újra, vagy térjen vissza az eladáshoz.'],
		[500, 'A kassza zárva van', 'Hiba történt az oldal megnyitásakor', 'A kassza zárva van']
	])('status %i with %j', (status, message, title, detail) => {
		expect(errorPageText(status, message)).toEqual({ title, detail });
	});
});
