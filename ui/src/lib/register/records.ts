// The shift records as the core writes them (JSON forms of the shift commands).

export interface CashRegisterShift {
	id: number;
	pid: string;
	status: string;
	opened_at: string;
	closed_at: string | null;
	cashier_name: string | null;
	opening_cash: number;
	closing_cash_counted: number | null;
	closing_cash_expected: number | null;
	difference: number | null;
	cash_sales_total: number;
	card_sales_total: number;
	other_sales_total: number;
	total_sales: number;
	cash_refunds_total: number;
	card_refunds_total: number;
	total_refunds: number;
	cash_in_total: number;
	cash_out_total: number;
	card_terminal_total: number | null;
	transaction_count: number;
	notes: string | null;
	created_at: string;
	updated_at: string;
}

export interface CashDrawerMovement {
	id: number;
	pid: string;
	shift_id: number;
	movement_type: string;
	amount: number;
	reason: string;
	performed_by: string | null;
	created_at: string;
}

export interface ShiftSummary {
	shift: CashRegisterShift;
	opening_cash: number;
	cash_sales_sum: number;
	cash_sales_count: number;
	card_sales_sum: number;
	card_sales_count: number;
	szep_sales_sum: number;
	szep_sales_count: number;
	internal_account_sales_sum: number;
	internal_account_sales_count: number;
	other_sales_sum: number;
	other_sales_count: number;
	total_sales_sum: number;
	total_sales_count: number;
	cash_refunds_sum: number;
	cash_refunds_count: number;
	card_refunds_sum: number;
	card_refunds_count: number;
	total_refunds_sum: number;
	total_refunds_count: number;
	net_sales_sum: number;
	cash_in_sum: number;
	cash_out_sum: number;
	expected_cash_in_drawer: number;
	expected_card_total: number;
	vat_5_net: number;
	vat_5_tax: number;
	vat_5_gross: number;
	vat_27_net: number;
	vat_27_tax: number;
	vat_27_gross: number;
	vat_aam_gross: number;
	/** The VAT the refunds gave back (the classes above keep the sales as sold). */
	vat_refunds_tax: number;
	movements: CashDrawerMovement[];
}

export interface CloseShiftResult {
	shift: CashRegisterShift;
	summary: ShiftSummary;
}
