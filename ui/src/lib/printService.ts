import { writable } from 'svelte/store';

/** HTML being printed in the window, or null. The root layout renders it into #pos-print-root. */
export const activePrintDocument = writable<string | null>(null);
