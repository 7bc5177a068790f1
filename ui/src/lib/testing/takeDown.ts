import { vi } from 'vitest';
import { removeShell } from './mockShell';

/**
 * What a mounted case leaves behind: its component, the page, the fake shell and fake timers.
 * `unmount` is the one of the Svelte runtime that mounted it (cases that reset modules have
 * their own). Gives null, for the case's component slot.
 */
export function takeDown<C>(component: C | null, unmount: (component: C) => unknown): null {
	if (component) unmount(component);
	document.body.innerHTML = '';
	removeShell();
	vi.useRealTimers();
	return null;
}
