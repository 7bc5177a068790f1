// Keyboard and focus wiring shared by the intake's parts.
import type { Intake } from './intake.svelte';
import type { IntakeField } from './intakeRules';

/** Hands a field to the intake, which moves the focus between fields itself; for an action. */
export function handField(intake: Intake, el: HTMLInputElement, name: IntakeField) {
	intake.fields[name] = el;
	return {
		destroy() {
			if (intake.fields[name] === el) delete intake.fields[name];
		}
	};
}

/** A key handler that runs the action of each named key and keeps the key from the field. */
export function keys(map: Record<string, () => void>) {
	return (e: KeyboardEvent) => {
		const act = map[e.key];
		if (!act) return;
		e.preventDefault();
		act();
	};
}
