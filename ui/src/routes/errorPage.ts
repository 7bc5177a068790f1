// What the error page says: always Hungarian, whatever the router or the code threw in English.

export interface ErrorPageText {
	title: string;
	detail: string;
}

// The router's own wording for errors it makes itself; never shown to the cashier.
const ROUTER_DEFAULTS = new Set(['Not Found', 'Internal Error']);

export function errorPageText(status: number, message: string | undefined | null): ErrorPageText {
	if (status === 404) {
		return {
			title: 'Az oldal nem található',
			detail: 'Ez a cím a kassza egyik oldalára sem vezet.'
		};
	}
	const own = message?.trim();
	return {
		title: 'Hiba történt az oldal megnyitásakor',
		detail: own && !ROUTER_DEFAULTS.has(own) ? own : 'Próbálja újra, vagy térjen vissza az eladáshoz.'
	};
}
