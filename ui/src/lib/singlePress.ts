// A double click is one press. Its second click is dropped before the control's handler, or the
// form it would submit, sees it: on a control that makes or changes a record it would act again,
// or act on whatever a quick first press put under the pointer.
export function singlePress(control: HTMLElement): () => void {
	const drop = (event: MouseEvent) => {
		if (event.detail < 2) return;
		event.preventDefault();
		event.stopImmediatePropagation();
	};
	control.addEventListener('click', drop, { capture: true });
	return () => control.removeEventListener('click', drop, { capture: true });
}
