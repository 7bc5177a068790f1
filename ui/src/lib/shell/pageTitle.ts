// One table, set by the layout on every path change: a page's own <title> would stay behind
// after leaving it, since Svelte never puts the previous title back.
export const DEFAULT_TITLE = 'Dorvo Vella • POS';

const TITLES: Record<string, string> = {
	'/labels': 'Címkenyomtatás - Dorvo POS',
	'/repairs': 'Javítások - Dorvo POS',
	'/ticketing': 'Jegyértékesítés & Beléptetés (Dorvo Ticketing)',
	'/warranty': 'Jótállás (151/2003) - Dorvo POS'
};

/** The document title of the page at `path`; pages without one of their own show the default. */
export function pageTitle(path: string): string {
	const route = path.length > 1 ? path.replace(/\/+$/, '') : path;
	return Object.hasOwn(TITLES, route) ? TITLES[route] : DEFAULT_TITLE;
}
