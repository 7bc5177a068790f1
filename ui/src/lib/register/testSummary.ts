// A shift summary to build cases from: every figure 0, an open shift with id 7.
import type { CashDrawerMovement, CashRegisterShift, ShiftSummary } from './records';

export function shiftRow(over: Partial<CashRegisterShift> = {}): CashRegisterShift {
	return {
		id: 7,
		pid: 'a1b2c3d4-0000-4000-8000-000000000007',
		status: 'open',
		opened_at: '2024-05-12T06:00:00+00:00',
		closed_at: null,
		cashier_name: 'Kiss Anna',
		opening_cash: 20000,
		closing_cash_counted: null,
		closing_cash_expected: null,
		difference: null,
		cash_sales_total: 0,
		card_sales_total: 0,
		other_sales_total: 0,
		total_sales: 0,
		cash_refunds_total: 0,
		card_refunds_total: 0,
		total_refunds: 0,
		cash_in_total: 0,
		cash_out_total: 0,
		card_terminal_total: null,
		transaction_count: 0,
		notes: null,
		created_at: '2024-05-12T06:00:00+00:00',
		updated_at: '2024-05-12T06:00:00+00:00',
		...over
	};
}

export function movement(over: Partial<CashDrawerMovement> = {}): CashDrawerMovement {
	return {
		id: 1,
		pid: 'm-1',
		shift_id: 7,
		movement_type: 'cash_in',
		amount: 5000,
		reason: 'Váltópénz',
		performed_by: null,
		created_at: '2024-05-12T07:30:00+00:00',
		...over
	};
}

export function summaryOf(
	over: Partial<ShiftSummary> = {},
	shift: Partial<CashRegisterShift> = {}
): ShiftSummary {
	return {
		shift: shiftRow(shift),
		opening_cash: 20000,
		cash_sales_sum: 0,
		cash_sales_count: 0,
		card_sales_sum: 0,
		card_sales_count: 0,
		szep_sales_sum: 0,
		szep_sales_count: 0,
		internal_account_sales_sum: 0,
		internal_account_sales_count: 0,
		other_sales_sum: 0,
		other_sales_count: 0,
		total_sales_sum: 0,
		total_sales_count: 0,
		cash_refunds_sum: 0,
		cash_refunds_count: 0,
		card_refunds_sum: 0,
		card_refunds_count: 0,
		total_refunds_sum: 0,
		total_refunds_count: 0,
		net_sales_sum: 0,
		cash_in_sum: 0,
		cash_out_sum: 0,
		expected_cash_in_drawer: 20000,
		expected_card_total: 0,
		vat_5_net: 0,
		vat_5_tax: 0,
		vat_5_gross: 0,
		vat_27_net: 0,
		vat_27_tax: 0,
		vat_27_gross: 0,
		vat_aam_gross: 0,
		vat_refunds_tax: 0,
		movements: [],
		...over
	};
}
