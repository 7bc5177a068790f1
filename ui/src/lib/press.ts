// A press of a control that books, creates or changes a record: one press, one action.
//
// A hand's double click sends its second click a good while after the first, long enough for
// the till to have answered the first and the control to be ready again; that second click
// (the browser counts it in `detail`) is not a press of its own. A key press counts 0.
export function onePress<E extends MouseEvent>(act: (event: E) => unknown): (event: E) => void {
	return (event) => {
		if (event.detail > 1) return;
		void act(event);
	};
}
