// The custom line of the menu dialog: what the waiter typed, checked before it goes on the
// order, so that the backend bills exactly what the panel shows.
import { formatMoney, MAX_AMOUNT } from '$lib/moneyFormat';
import type { Course } from '$lib/hospitalityService';

export interface CustomLineForm {
	name: string;
	/** A number field's value: null when emptied. */
	price: number | null;
	quantity: number | null;
	course: Course;
}

export interface CustomLine {
	product_name: string;
	quantity: number;
	unit_price: number;
	course: Course;
}

/** The most units one custom line takes, as its field ("Db", max 50) says. */
export const MAX_CUSTOM_QUANTITY = 50;

const whole = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v);

/** The line to send, or why it cannot be sent; null for a blank name (nothing to add). */
export function customLine(form: CustomLineForm): { line: CustomLine } | { refusal: string } | null {
	const name = form.name.trim();
	if (name === '') return null;
	const { price, quantity } = form;
	if (!whole(price) || price < 1 || price > MAX_AMOUNT) {
		return { refusal: `Az egyedi tétel ára egész forint legyen, 1 Ft és ${formatMoney(MAX_AMOUNT)} között!` };
	}
	if (!whole(quantity) || quantity < 1) return { refusal: 'Az egyedi tétel darabszáma legalább 1 legyen!' };
	if (quantity > MAX_CUSTOM_QUANTITY) {
		return { refusal: `Az egyedi tétel darabszáma legfeljebb ${MAX_CUSTOM_QUANTITY} lehet!` };
	}
	if (price * quantity > MAX_AMOUNT) {
		return { refusal: `Az egyedi tétel sorösszege legfeljebb ${formatMoney(MAX_AMOUNT)} lehet!` };
	}
	return { line: { product_name: name, quantity, unit_price: price, course: form.course } };
}
