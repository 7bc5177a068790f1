import { beforeEach, describe, expect, it } from 'vitest';
import { get } from 'svelte/store';
import { dialogRequest, resolveDialog, showAlert, showConfirm } from './dialogRequest';

beforeEach(() => resolveDialog(false));

describe('dialog requests', () => {
	it.each([
		{
			name: 'opens a confirm with the default labels',
			show: () => showConfirm('Biztosan törli?'),
			asked: { kind: 'confirm', message: 'Biztosan törli?', confirmLabel: 'Megerősítés', cancelLabel: 'Mégse', danger: false }
		},
		{
			name: 'opens an alert with one button and never the danger look',
			show: () => showAlert('Mentve'),
			asked: { kind: 'alert', confirmLabel: 'Rendben', cancelLabel: '', danger: false }
		},
		{
			name: 'keeps the caller labels and danger flag',
			show: () => showConfirm('Sztornó?', { confirmLabel: 'Sztornó', cancelLabel: 'Vissza', danger: true }),
			asked: { confirmLabel: 'Sztornó', cancelLabel: 'Vissza', danger: true }
		}
	])('$name', ({ show, asked }) => {
		void show();
		expect(get(dialogRequest)).toMatchObject(asked);
	});

	it.each([true, false])('settles the caller with %s and clears the store', async (result) => {
		const answer = showConfirm('?');
		resolveDialog(result);
		await expect(answer).resolves.toBe(result);
		expect(get(dialogRequest)).toBeNull();
	});

	it('clears the store when nothing is pending', () => {
		expect(() => resolveDialog(true)).not.toThrow();
		expect(get(dialogRequest)).toBeNull();
	});

	it('lets a newer request take the place of an unanswered one, which counts as cancelled', async () => {
		const first = showConfirm('első');
		const second = showAlert('második');
		await expect(first).resolves.toBe(false);
		expect(get(dialogRequest)?.message).toBe('második');
		resolveDialog(true);
		await expect(second).resolves.toBe(true);
	});
});
