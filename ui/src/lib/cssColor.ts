// Colours that come from the backend go into style attributes: only a colour value may pass,
// never text that closes the declaration and adds others (a background from another machine).
import colorNames from 'color-name';

const HEX = /^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i;

/** `value` when it is #rgb, #rrggbb or a CSS colour name, else `fallback`. */
export function cssColor(value: unknown, fallback: string): string {
	if (typeof value !== 'string') return fallback;
	const v = value.trim();
	if (HEX.test(v)) return v;
	const name = v.toLowerCase();
	return Object.hasOwn(colorNames, name) ? name : fallback;
}
