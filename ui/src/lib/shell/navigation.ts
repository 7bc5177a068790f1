// Route rules of the page shell: which pages a signed-out till may show, and which header
// entries light up for a path.

export interface NavEntry {
	path: string;
	label: string;
}

/** The only pages shown while no cashier is signed in. */
export const PUBLIC_ROUTES = ['/login', '/web-orders'];

export const MAIN_NAV: NavEntry[] = [
	{ path: '/', label: 'POS' },
	{ path: '/ticketing', label: '🎟️ Jegyek' },
	{ path: '/restaurant', label: '🍽️ Asztalok' },
	{ path: '/customers', label: 'Vevők' },
	{ path: '/repairs', label: 'Javítások' },
	{ path: '/web-orders', label: 'Web rendelések' },
	{ path: '/stock', label: 'Készlet' }
];

/** Route entries of the "Több" menu; the scanner and About items sit around them. */
export const MORE_NAV: NavEntry[] = [
	{ path: '/register', label: 'Kassza & Zárás' },
	{ path: '/labels', label: 'Címkenyomtatás' },
	{ path: '/warranty', label: 'Jótállás (151/2003)' },
	{ path: '/reports', label: 'Jelentések' },
	{ path: '/refunds', label: 'Visszáru & Sztornó' },
	{ path: '/restaurant/planner', label: '📐 Alaprajz Tervező' },
	{ path: '/settings', label: 'Beállítások' }
];

export function isPublicRoute(path: string): boolean {
	return PUBLIC_ROUTES.includes(path);
}

/** What the page area shows once the sign-in state is known. */
export function showsRoutedPage(ready: boolean, isAuthenticated: boolean, path: string): boolean {
	return ready && (isAuthenticated || isPublicRoute(path));
}

export function mustGoToLogin(ready: boolean, isAuthenticated: boolean, path: string): boolean {
	return ready && !isAuthenticated && !isPublicRoute(path);
}

export function isNavActive(entryPath: string, currentPath: string): boolean {
	if (entryPath === '/') return currentPath === '/';
	return currentPath.startsWith(entryPath);
}

/** "Több" lights up for its own entries and for the main entries moved into it. */
export function isMoreActive(currentPath: string, movedIn: NavEntry[] = []): boolean {
	return [...movedIn, ...MORE_NAV].some((entry) => isNavActive(entry.path, currentPath));
}

/**
 * How many main entries, from the first, fit side by side into `available` pixels with `gap`
 * between them; the rest move into the "Több" menu rather than being cut or scrolled away.
 */
export function fittingEntries(widths: number[], available: number, gap: number): number {
	let used = 0;
	for (let i = 0; i < widths.length; i++) {
		used += widths[i] + (i > 0 ? gap : 0);
		// Half a pixel of slack: measured widths are fractional.
		if (used > available + 0.5) return i;
	}
	return widths.length;
}

export const SHIFT_RECHECK_MS = 30_000;

/** Path changes re-check the register at most every 30 s; forced checks always run. */
export function createShiftCheckGate(now: () => number = Date.now) {
	let lastCheck = 0;
	return {
		shouldCheck(force: boolean): boolean {
			const t = now();
			if (!force && t - lastCheck < SHIFT_RECHECK_MS) return false;
			lastCheck = t;
			return true;
		}
	};
}
