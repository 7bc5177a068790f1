import { afterEach, describe, expect, it, vi } from 'vitest';
import { createRawSnippet, flushSync, mount, unmount } from 'svelte';
import Dialog from './Dialog.svelte';

const body = createRawSnippet(() => ({ render: () => '<div><input class="field" /><button class="ok">Rendben</button></div>' }));

let mounted: ReturnType<typeof mount>[] = [];

function open(props: Record<string, unknown> = {}) {
	const onclose = vi.fn();
	mounted.push(mount(Dialog, { target: document.body, props: { title: 'Próba', onclose, children: body, ...props } }));
	flushSync();
	const boxes = document.querySelectorAll<HTMLElement>('[role="dialog"], [role="alertdialog"]');
	return { onclose, box: boxes[boxes.length - 1] };
}

afterEach(() => {
	for (const m of mounted.reverse()) unmount(m);
	mounted = [];
	document.body.innerHTML = '';
});

const press = (key: string, init: KeyboardEventInit = {}) => {
	const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
	(document.activeElement ?? document.body).dispatchEvent(event);
	flushSync();
	return event;
};

const clickBackdrop = (box: HTMLElement, downOn: Element = box.parentElement!) => {
	downOn.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
	box.parentElement!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
	flushSync();
};

const closeButton = (box: HTMLElement) => box.querySelector<HTMLButtonElement>('button[aria-label="Bezárás"]');

describe('Dialog', () => {
	it('is a modal dialog named by its heading', () => {
		const { box } = open();
		expect(box.getAttribute('aria-modal')).toBe('true');
		expect(document.getElementById(box.getAttribute('aria-labelledby')!)!.textContent).toBe('Próba');
	});

	type Way = 'escape' | 'backdrop' | 'button';
	const act: Record<Way, (box: HTMLElement) => void> = {
		escape: () => press('Escape'),
		backdrop: (box) => clickBackdrop(box),
		button: (box) => {
			closeButton(box)!.click();
			flushSync();
		}
	};
	const option: Record<Way, string> = { escape: 'closeOnEscape', backdrop: 'closeOnBackdrop', button: 'closeButton' };

	it.each([
		{ way: 'escape', allowed: true, busy: false, closes: true },
		{ way: 'escape', allowed: false, busy: false, closes: false },
		{ way: 'escape', allowed: true, busy: true, closes: false },
		{ way: 'backdrop', allowed: true, busy: false, closes: true },
		{ way: 'backdrop', allowed: false, busy: false, closes: false },
		{ way: 'backdrop', allowed: true, busy: true, closes: false },
		{ way: 'button', allowed: true, busy: false, closes: true },
		{ way: 'button', allowed: true, busy: true, closes: false }
	] as { way: Way; allowed: boolean; busy: boolean; closes: boolean }[])(
		'$way allowed=$allowed busy=$busy closes=$closes',
		({ way, allowed, busy, closes }) => {
			const { box, onclose } = open({ [option[way]]: allowed, busy });
			if (way === 'button' && busy) expect(closeButton(box)!.disabled).toBe(true);
			act[way](box);
			expect(onclose).toHaveBeenCalledTimes(closes ? 1 : 0);
		}
	);

	it('has no ✕ when the close button is not allowed', () => {
		expect(closeButton(open({ closeButton: false }).box)).toBeNull();
	});

	it('leaves clicks inside and drags that end outside alone', () => {
		const { box, onclose } = open();
		box.querySelector<HTMLButtonElement>('.ok')!.click();
		clickBackdrop(box, box.querySelector('.field')!);
		expect(onclose).not.toHaveBeenCalled();
	});

	it('answers Escape only on the dialog on top, and not one already answered', () => {
		const lower = open();
		const upper = open();
		press('Escape');
		expect(upper.onclose).toHaveBeenCalledTimes(1);
		expect(lower.onclose).not.toHaveBeenCalled();

		const answered = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
		answered.preventDefault();
		window.dispatchEvent(answered);
		expect(upper.onclose).toHaveBeenCalledTimes(1);
	});

	it('takes the focus in and gives it back on close', () => {
		const opener = document.createElement('button');
		document.body.append(opener);
		opener.focus();
		const { box } = open();
		expect(document.activeElement).toBe(box);
		unmount(mounted.pop()!);
		flushSync();
		expect(document.activeElement).toBe(opener);
	});

	it('keeps Tab inside the dialog', () => {
		const { box } = open();
		const last = box.querySelector<HTMLButtonElement>('.ok')!;
		last.focus();
		expect(press('Tab').defaultPrevented).toBe(true);
		expect(document.activeElement).toBe(box.querySelector('button'));
		expect(press('Tab', { shiftKey: true }).defaultPrevented).toBe(true);
		expect(document.activeElement).toBe(last);
	});
});
