import { afterEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import ConfirmDialog from './ConfirmDialog.svelte';
import { resolveDialog, showAlert, showConfirm } from '$lib/dialogRequest';
import { takeScans } from '$lib/scan/keyboardScan';

let component: ReturnType<typeof mount> | null = null;

function render() {
	component = mount(ConfirmDialog, { target: document.body });
	flushSync();
}

afterEach(() => {
	resolveDialog(false);
	if (component) unmount(component);
	component = null;
	document.body.innerHTML = '';
});

const press = (key: string) => {
	window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
	flushSync();
};

describe('ConfirmDialog', () => {
	it.each([
		{ open: () => showConfirm('Biztos?'), key: 'Escape', result: false },
		{ open: () => showConfirm('Biztos?'), key: 'Enter', result: true },
		{ open: () => showAlert('Kész'), key: 'Escape', result: false },
		{ open: () => showAlert('Kész'), key: 'Enter', result: true }
	])('answers $result on $key', async ({ open, key, result }) => {
		render();
		const answer = open();
		flushSync();
		press(key);
		await expect(answer).resolves.toBe(result);
		expect(document.querySelector('[role="alertdialog"]')).toBeNull();
	});

	it('shows cancel and confirm for a confirm, one button for an alert', () => {
		render();
		void showConfirm('Biztos?', { confirmLabel: 'Igen', cancelLabel: 'Nem' });
		flushSync();
		const labels = () =>
			Array.from(document.querySelectorAll('[role="alertdialog"] button')).map((b) => b.textContent?.trim());
		expect(labels()).toEqual(['Nem', 'Igen']);
		void showAlert('Kész');
		flushSync();
		expect(labels()).toEqual(['Rendben']);
	});

	it('answers through its buttons', async () => {
		render();
		const answer = showConfirm('Biztos?');
		flushSync();
		(document.querySelector('button.cancel') as HTMLButtonElement).click();
		await expect(answer).resolves.toBe(false);
	});

	it('marks a danger confirm', () => {
		render();
		void showConfirm('Törlés?', { danger: true });
		flushSync();
		expect(document.querySelector('[role="alertdialog"]')?.classList.contains('danger')).toBe(true);
	});

	it.each(['Enter', 'Escape'])('waits for a new key when %s itself opened the dialog', async (key) => {
		render();
		const field = document.createElement('input');
		document.body.append(field);
		let answer: Promise<boolean> | undefined;
		field.addEventListener('keydown', () => {
			answer = showConfirm('Törli a tételt?');
		});
		field.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
		flushSync();
		expect(document.querySelector('[role="alertdialog"]')).not.toBeNull();
		press('Enter');
		await expect(answer).resolves.toBe(true);
	});

	it('ignores keys while nothing is pending', () => {
		render();
		expect(() => press('Enter')).not.toThrow();
		expect(document.querySelector('[role="alertdialog"]')).toBeNull();
	});
});

describe('a question that deletes or overwrites', () => {
	const button = (name: string) =>
		[...document.querySelectorAll<HTMLButtonElement>('[role="alertdialog"] button')].find((b) => b.textContent?.trim() === name)!;

	it('opens with Mégse focused, and Enter presses the focused button', async () => {
		render();
		const kept = showConfirm('Törli a nyitott leltárt?', { confirmLabel: 'Törlés', danger: true, focusCancel: true });
		flushSync();
		expect(document.activeElement).toBe(button('Mégse'));
		press('Enter');
		await expect(kept).resolves.toBe(false);
		const deleted = showConfirm('Törli a nyitott leltárt?', { confirmLabel: 'Törlés', danger: true, focusCancel: true });
		flushSync();
		button('Törlés').focus();
		press('Enter');
		await expect(deleted).resolves.toBe(true);
	});

	it.each([false, true])("is not answered by a scanner's 13 keys at 10 ms and Enter (Mégse first: %s); the code goes on", async (focusCancel) => {
		const taken: string[] = [];
		const release = takeScans((code) => taken.push(code));
		render();
		let answered = false;
		const answer = showConfirm('Mind a(z) 3 hátralévő termék számolt készletét beállítja a várt mennyiségre?', { focusCancel });
		void answer.then(() => (answered = true));
		flushSync();
		const keys = [...'5999123456789', 'Enter'];
		keys.forEach((key, i) => {
			const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
			Object.defineProperty(event, 'timeStamp', { value: 10_000 + i * 10 });
			(document.activeElement ?? document.body).dispatchEvent(event);
		});
		flushSync();
		await Promise.resolve();
		expect([answered, document.querySelector('[role="alertdialog"]') !== null, taken]).toEqual([false, true, ['5999123456789']]);
		release();
	});
});
