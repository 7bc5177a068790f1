// The catalog is the sale page's biggest load: it starts with the route, beside the shell's
// sign-in check, rather than once the page has mounted.
import { loadCatalogOnce } from './salePage.svelte';

export const load = () => {
	void loadCatalogOnce();
};
