import { describe, expect, it, vi } from 'vitest';
import { onePress } from './press';

describe('one press', () => {
	it.each([
		{ detail: 0, acts: 1 }, // a key press
		{ detail: 1, acts: 1 },
		{ detail: 2, acts: 0 }, // the second click of a double click
		{ detail: 3, acts: 0 }
	])('a click of detail $detail acts $acts time(s)', ({ detail, acts }) => {
		const act = vi.fn();
		onePress(act)(new MouseEvent('click', { detail }));
		expect(act).toHaveBeenCalledTimes(acts);
	});
});
