import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import PinPad from './PinPad.svelte';

let mounted: ReturnType<typeof mount> | null = null;

function pad(props: Record<string, unknown> = {}) {
	const onkey = vi.fn();
	mounted = mount(PinPad, { target: document.body, props: { dots: 4, entered: 0, eraseLabel: 'Törlés', onkey, ...props } });
	flushSync();
	const keys = [...document.querySelectorAll<HTMLButtonElement>('.pad button')];
	const dots = document.querySelector<HTMLElement>('.dots')!;
	return { onkey, keys, dots };
}

afterEach(() => {
	if (mounted) unmount(mounted);
	mounted = null;
	document.body.innerHTML = '';
});

describe('the PIN pad', () => {
	it.each(['compact', 'large'] as const)('%s: reports each key, the erase key by its name', (size) => {
		const { onkey, keys } = pad({ size });
		expect(keys.map((k) => k.getAttribute('aria-label') ?? k.textContent!.trim())).toEqual([
			'1', '2', '3', '4', '5', '6', '7', '8', '9', 'C', '0', 'Törlés'
		]);
		for (const key of keys) key.click();
		expect(onkey.mock.calls.map(([k]) => k)).toEqual(['1', '2', '3', '4', '5', '6', '7', '8', '9', 'C', '0', 'del']);
	});

	it('fills a dot for each digit entered, never more dots than it shows', () => {
		const { dots } = pad({ dots: 4, entered: 6 });
		expect(dots.querySelectorAll('.dot')).toHaveLength(4);
		expect(dots.querySelectorAll('.dot.filled')).toHaveLength(4);
	});

	it('takes no key while disabled', () => {
		const { onkey, keys } = pad({ disabled: true });
		expect(keys.every((k) => k.disabled)).toBe(true);
		keys[0].click();
		expect(onkey).not.toHaveBeenCalled();
	});

	it.each([
		['named dots are read out', 'PIN', 'PIN', null],
		['unnamed dots are hidden from screen readers', undefined, null, 'true']
	])('%s', (_, dotsLabel, label, hidden) => {
		const { dots } = pad({ dotsLabel });
		expect(dots.getAttribute('aria-label')).toBe(label);
		expect(dots.getAttribute('aria-hidden')).toBe(hidden);
	});

	it('shows no dots where the page shows the PIN itself, its keys a named group', () => {
		pad({ dots: 0, entered: 3, padLabel: 'PIN billentyűzet' });
		expect(document.querySelector('.dots')).toBeNull();
		const keys = document.querySelector('.pad')!;
		expect([keys.getAttribute('role'), keys.getAttribute('aria-label')]).toEqual(['group', 'PIN billentyűzet']);
	});
});
