// Figures and texts of the register page and its reports that do not depend on the screen.
import { formatDenomination, formatMoney, signedMoney, wholeForints } from '$lib/moneyFormat';
import type { ShiftSummary } from './records';

export const DENOMINATIONS = [20000, 10000, 5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5] as const;
export const QUICK_AMOUNTS = [10000, 20000, 30000, 50000, 100000] as const;
export const DEFAULT_OPENING_CASH = 20000;
export const HISTORY_LIMIT = 15;

export const GREEN = '#16a34a';
export const BLUE = '#2563eb';
export const RED = '#dc2626';

export type ReportKind = 'Z' | 'X';
export type CountMode = 'denominations' | 'direct';

export function reportNumber(kind: ReportKind, shiftId: number): string {
	return `${kind}-${String(shiftId).padStart(6, '0')}`;
}

/** A note or coin as the count table names it ("20 000 Ft"). */
export { formatDenomination as denominationLabel };

export type Counts = Record<number, number | null | undefined>;

export function denominationTotal(counts: Counts): number {
	return DENOMINATIONS.reduce((sum, d) => sum + d * (Number(counts[d]) || 0), 0);
}

/** Direct mode counts only once an amount has been typed; until then the table's total holds. */
export function countedCash(mode: CountMode, direct: number | null | undefined, counts: Counts): number {
	if (mode === 'direct' && typeof direct === 'number' && Number.isFinite(direct)) return direct;
	return denominationTotal(counts);
}

/** Differences are told in whole forints: one that shows as 0 Ft matches. */
export const matches = (d: number): boolean => wholeForints(d) === 0;

export interface Shown {
	text: string;
	color: string;
}

/** A counted or stored cash difference. */
export function differenceShown(d: number): Shown {
	if (matches(d)) return { text: 'Egyezik (0 Ft)', color: GREEN };
	if (d > 0) return { text: `${signedMoney(d)} (Többlet)`, color: BLUE };
	return { text: `${formatMoney(d)} (Hiány)`, color: RED };
}

/** The history column: shorter, and "-" for a shift without a difference. */
export function historyDifferenceShown(d: number | null | undefined): Shown {
	if (d === null || d === undefined) return { text: '-', color: 'inherit' };
	if (matches(d)) return { text: '0 Ft', color: GREEN };
	if (d > 0) return { text: signedMoney(d), color: BLUE };
	return { text: formatMoney(d), color: RED };
}

/** The terminal against the till's card total. */
export function terminalDifferenceShown(terminal: number, expected: number): Shown {
	const d = terminal - expected;
	if (matches(d)) return { text: 'Egyezik (0 Ft)', color: GREEN };
	return { text: formatMoney(d), color: RED };
}

export interface VatFigures {
	net: number;
	vat: number;
	gross: number;
}

/** The exempt sales, or the sales that no VAT class carried (before refunds, which have a row
 *  of their own). */
export function untaxedSales(s: ShiftSummary): number {
	if (s.vat_aam_gross > 0) return s.vat_aam_gross;
	return s.vat_5_gross === 0 && s.vat_27_gross === 0 ? s.total_sales_sum : 0;
}

/** The refunds' row ("Visszáru"): what they paid back and the VAT of it, each refund its share
 *  of its order's VAT. Shown while anything was paid back. */
export function refundFigures(s: ShiftSummary): VatFigures | null {
	if (wholeForints(s.total_refunds_sum) <= 0) return null;
	const vat = s.vat_refunds_tax ?? 0;
	return { net: s.total_refunds_sum - vat, vat, gross: s.total_refunds_sum };
}

/**
 * The "ÖSSZESEN" row of the VAT tables: the class rows less the refunds' row, so the day's
 * sales after refunds: its gross the net takings, its VAT the VAT of what stayed sold.
 */
export function vatTotals(s: ShiftSummary): VatFigures {
	const untaxed = untaxedSales(s);
	const back = refundFigures(s) ?? { net: 0, vat: 0, gross: 0 };
	return {
		net: s.vat_5_net + s.vat_27_net + untaxed - back.net,
		vat: s.vat_5_tax + s.vat_27_tax - back.vat,
		gross: s.vat_5_gross + s.vat_27_gross + untaxed - back.gross
	};
}
