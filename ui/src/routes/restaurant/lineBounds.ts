// What a table's order may come to: a line's units times their price, and the order's lines
// together, within the most a sale of the till may be, so that every payment of the order can
// be recorded as a local sale (the core refuses one beyond it).
import { formatMoney, MAX_AMOUNT } from '$lib/moneyFormat';
import type { HospitalityOrderLine, Id } from '$lib/hospitalityService';

const billed = (lines: HospitalityOrderLine[]) =>
	lines.filter((l) => l.status !== 'cancelled').reduce((s, l) => s + (Number(l.total_price) || 0), 0);

/** Why the order cannot take a line of `quantity` × `unitPrice` (in place of its line
 *  `replaces`, when given), or null. */
export function lineBoundProblem(
	lines: HospitalityOrderLine[],
	quantity: number,
	unitPrice: number,
	replaces?: Id
): string | null {
	const total = quantity * unitPrice;
	if (!(total <= MAX_AMOUNT)) return `A tétel sorösszege legfeljebb ${formatMoney(MAX_AMOUNT)} lehet!`;
	if (!(billed(lines.filter((l) => l.id !== replaces)) + total <= MAX_AMOUNT)) {
		return `A rendelés összege legfeljebb ${formatMoney(MAX_AMOUNT)} lehet!`;
	}
	return null;
}
