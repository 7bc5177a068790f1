import { describe, expect, it } from 'vitest';
import { shiftRow, summaryOf } from '$lib/register/testSummary';
import {
	movementProblem,
	openingProblem,
	untaxedAmount,
	untaxedShown,
	withRunningFigures
} from './registerView';

const NO_OPENING = 'Kérjük, adja meg a nyitó készpénz összegét (0 vagy több forint)!';

describe('what the forms refuse before sending', () => {
	it.each([
		{ cash: -5, want: 'A nyitó készpénz nem lehet negatív!' },
		{ cash: 0, want: null },
		{ cash: 20000, want: null },
		// Emptied, or typed as something the number field cannot read.
		{ cash: null, want: NO_OPENING },
		{ cash: Number.NaN, want: NO_OPENING }
	])('opening with $cash', ({ cash, want }) => {
		expect(openingProblem(cash)).toBe(want);
	});

	const noAmount = 'Kérjük, adjon meg érvényes összeget!';
	const noReason = 'Kérjük, adja meg a készpénzmozgás indoklását!';
	it.each([
		{ amount: null, reason: 'Pótlás', want: noAmount },
		{ amount: 0, reason: 'Pótlás', want: noAmount },
		{ amount: -500, reason: 'Pótlás', want: noAmount },
		{ amount: NaN, reason: 'Pótlás', want: noAmount },
		// The amount is told first.
		{ amount: 0, reason: '', want: noAmount },
		{ amount: 5000, reason: '   ', want: noReason },
		{ amount: 0.5, reason: 'Pótlás', want: 'Az összeg csak egész forint lehet!' },
		{ amount: 1_000_000_001, reason: 'Pótlás', want: 'Az összeg legfeljebb 1 000 000 000 Ft lehet!' },
		{ amount: 1_000_000_000, reason: 'Pótlás', want: null },
		{ amount: 5000, reason: ' Pótlás ', want: null }
	])('movement of $amount for "$reason"', ({ amount, reason, want }) => {
		expect(movementProblem(amount, reason)).toBe(want);
	});
});

describe('the VAT table', () => {
	it.each([
		{ name: 'no sales at all', over: {}, shown: false },
		{ name: 'taxed sales only', over: { total_sales_sum: 1270, net_sales_sum: 1270, vat_27_gross: 1270 }, shown: false },
		{ name: 'exempt sales beside taxed ones', over: { total_sales_sum: 3000, net_sales_sum: 3000, vat_27_gross: 1000, vat_aam_gross: 2000 }, shown: true, amount: 2000 },
		// The row holds the sales as sold: what was paid back has a row of its own.
		{ name: 'sales no class carried', over: { total_sales_sum: 5000, total_refunds_sum: 500, net_sales_sum: 4500 }, shown: true, amount: 5000 },
		{ name: 'sales refunded whole', over: { total_sales_sum: 5000, total_refunds_sum: 5000, net_sales_sum: 0 }, shown: true, amount: 5000 }
	])('exempt row with $name', ({ over, shown, amount }) => {
		const s = summaryOf(over);
		expect(untaxedShown(s)).toBe(shown);
		if (shown) expect(untaxedAmount(s)).toBe(amount);
	});
});

describe('the shift history', () => {
	const closed = shiftRow({ id: 6, pid: 'closed-6', status: 'closed', total_sales: 41000, difference: -5 });
	const open = shiftRow();

	it('shows the open shift with its running figures and a closed one as it was stored', () => {
		const summary = summaryOf({ total_sales_sum: 25167, total_sales_count: 4, cash_sales_sum: 10167, card_sales_sum: 12000, szep_sales_sum: 3000 });
		const [openRow, closedRow] = withRunningFigures([open, closed], summary);
		expect(openRow).toMatchObject({ pid: open.pid, total_sales: 25167, transaction_count: 4, cash_sales_total: 10167, other_sales_total: 3000, difference: null });
		expect(closedRow).toBe(closed);
	});

	it('leaves the rows alone without a summary or when the summary is of another shift', () => {
		const history = [open, closed];
		expect(withRunningFigures(history, null)).toBe(history);
		expect(withRunningFigures(history, summaryOf({ total_sales_sum: 900 }, { pid: 'other' }))[0].total_sales).toBe(0);
	});
});
