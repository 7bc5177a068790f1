import { writable } from 'svelte/store';

export type DialogKind = 'confirm' | 'alert';

export interface DialogRequest {
	kind: DialogKind;
	message: string;
	confirmLabel: string;
	cancelLabel: string;
	danger: boolean;
	/** Opens with the cancel button focused, and Enter presses the focused button: a question
	 *  that deletes or overwrites is never answered yes by a stray Enter. */
	focusCancel: boolean;
	resolve: (result: boolean) => void;
}

/** The one dialog the root layout shows, or null. */
export const dialogRequest = writable<DialogRequest | null>(null);

let pending: DialogRequest | null = null;
dialogRequest.subscribe((value) => {
	pending = value;
});

function open(request: Omit<DialogRequest, 'resolve'>): Promise<boolean> {
	// Only one dialog fits on screen: an unanswered earlier one counts as cancelled, so its
	// caller does not wait for ever.
	const earlier = pending;
	return new Promise<boolean>((resolve) => {
		dialogRequest.set({ ...request, resolve });
		earlier?.resolve(false);
	});
}

export function showConfirm(
	message: string,
	options: { confirmLabel?: string; cancelLabel?: string; danger?: boolean; focusCancel?: boolean } = {}
): Promise<boolean> {
	return open({
		kind: 'confirm',
		message,
		confirmLabel: options.confirmLabel ?? 'Megerősítés',
		cancelLabel: options.cancelLabel ?? 'Mégse',
		danger: options.danger ?? false,
		focusCancel: options.focusCancel ?? false
	});
}

/** Settles true by its button or Enter, false by Escape. */
export function showAlert(message: string, options: { confirmLabel?: string } = {}): Promise<boolean> {
	return open({
		kind: 'alert',
		message,
		confirmLabel: options.confirmLabel ?? 'Rendben',
		cancelLabel: '',
		danger: false,
		focusCancel: false
	});
}

export function resolveDialog(result: boolean): void {
	const request = pending;
	request?.resolve(result);
	dialogRequest.set(null);
}
