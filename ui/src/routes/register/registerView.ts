// The register page's own rules: what its forms refuse before sending, and how its VAT table,
// movement rows and report preview read.
import { formatMoney, minusMoney } from '$lib/moneyFormat';
import type { CashDrawerMovement, CashRegisterShift, ShiftSummary } from '$lib/register/records';
import { GREEN, RED, type ReportKind } from '$lib/register/registerMath';

/** A field bound to a number input: null once emptied. */
export type Amount = number | null;

export type MovementType = 'cash_in' | 'cash_out';

/** An emptied field, or one the browser could not read as a number, holds no amount. */
export function openingProblem(openingCash: Amount): string | null {
	if (typeof openingCash !== 'number' || !Number.isFinite(openingCash)) {
		return 'Kérjük, adja meg a nyitó készpénz összegét (0 vagy több forint)!';
	}
	return openingCash < 0 ? 'A nyitó készpénz nem lehet negatív!' : null;
}

/** The most one movement may be, as the core holds it. */
export const MAX_MOVEMENT = 1_000_000_000;

export function movementProblem(amount: Amount, reason: string): string | null {
	if (typeof amount !== 'number' || !(amount > 0)) return 'Kérjük, adjon meg érvényes összeget!';
	if (!Number.isInteger(amount)) return 'Az összeg csak egész forint lehet!';
	if (amount > MAX_MOVEMENT) return 'Az összeg legfeljebb 1 000 000 000 Ft lehet!';
	if (!reason.trim()) return 'Kérjük, adja meg a készpénzmozgás indoklását!';
	return null;
}

/** The history's rows, the open shift's with the running figures of its summary: its stored
 *  totals are only written when it closes. */
export function withRunningFigures(history: CashRegisterShift[], summary: ShiftSummary | null): CashRegisterShift[] {
	if (!summary) return history;
	return history.map((h) =>
		h.pid === summary.shift.pid && h.status === 'open'
			? {
					...h,
					cash_sales_total: summary.cash_sales_sum,
					card_sales_total: summary.card_sales_sum,
					other_sales_total: summary.other_sales_sum + summary.szep_sales_sum + summary.internal_account_sales_sum,
					total_sales: summary.total_sales_sum,
					cash_refunds_total: summary.cash_refunds_sum,
					card_refunds_total: summary.card_refunds_sum,
					total_refunds: summary.total_refunds_sum,
					cash_in_total: summary.cash_in_sum,
					cash_out_total: summary.cash_out_sum,
					transaction_count: summary.total_sales_count
				}
			: h
	);
}

export function movementSavedText(type: MovementType): string {
	return `${type === 'cash_in' ? 'Készpénz befizetés' : 'Készpénz kifizetés'} sikeresen rögzítve!`;
}

export function movementPlaceholder(type: MovementType): string {
	return type === 'cash_in' ? 'pl. Váltópénz pótlás széfből' : 'pl. Futárkifizetés, tisztítószer vásárlás';
}

/** A row of the day's movement table: its type, signed amount and the amount's colour. */
export function movementRow(m: CashDrawerMovement): { kind: string; amount: string; color: string } {
	const isIn = m.movement_type === 'cash_in';
	return {
		kind: isIn ? 'Kassza Befizetés' : 'Kassza Kifizetés',
		amount: isIn ? `+${formatMoney(m.amount)}` : minusMoney(m.amount),
		color: isIn ? GREEN : RED
	};
}

/** The exempt row shows for exempt sales, and for sales that no VAT class carried. */
export function untaxedShown(s: ShiftSummary): boolean {
	return s.vat_aam_gross > 0 || (s.vat_5_gross === 0 && s.vat_27_gross === 0 && s.total_sales_sum > 0);
}

export { untaxedSales as untaxedAmount } from '$lib/register/registerMath';

export function reportTitle(s: ShiftSummary, kind: ReportKind): string {
	return kind === 'Z' ? `Z-Jelentés Zárási Bizonylat (${s.shift.pid.slice(0, 8)})` : 'X-Jelentés Köztes Bizonylat';
}
