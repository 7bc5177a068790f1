import { describe, expect, it, vi } from 'vitest';
import { singlePress } from './singlePress';

const click = (detail: number) => new MouseEvent('click', { bubbles: true, cancelable: true, detail });

describe('singlePress', () => {
	it('lets a click and a keyboard press through, and drops the later clicks of a double click', () => {
		const button = document.createElement('button');
		document.body.append(button);
		const pressed = vi.fn();
		// The page's own handler listens further up, as the page's delegated handlers do.
		document.body.addEventListener('click', pressed);
		const detach = singlePress(button);
		const kept = [0, 1, 2, 3].map((detail) => button.dispatchEvent(click(detail)));
		expect(pressed).toHaveBeenCalledTimes(2);
		expect(kept).toEqual([true, true, false, false]);
		detach();
		button.dispatchEvent(click(2));
		expect(pressed).toHaveBeenCalledTimes(3);
		document.body.removeEventListener('click', pressed);
		button.remove();
	});

	it('submits the form once for a double click on its submit button', () => {
		const form = document.createElement('form');
		const submit = document.createElement('button');
		submit.type = 'submit';
		form.append(submit);
		document.body.append(form);
		const submitted = vi.fn((e: Event) => e.preventDefault());
		form.addEventListener('submit', submitted);
		singlePress(submit);
		submit.dispatchEvent(click(1));
		submit.dispatchEvent(click(2));
		expect(submitted).toHaveBeenCalledTimes(1);
		form.remove();
	});
});
