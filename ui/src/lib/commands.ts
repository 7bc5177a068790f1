// The core's command table as the pages see it: every command name with the argument
// object it reads. Keys are camelCase; optional arguments may be missing or null.

/** The object the native window puts on `window.__DORVO_SHELL__` before page scripts run. */
export interface DorvoShell {
	/** Resolves with the command's JSON value; rejects with the core's error text, or with an
	 *  Error holding that text and a `code` when the refusal carries one. */
	invoke(cmd: string, args: object, options?: unknown): Promise<unknown>;
}

type Opt<T> = T | null | undefined;
/** Structured arguments whose readers live in the core; the pages build them in snake case. */
type Rec = Record<string, unknown>;

export interface CommandArgs {
	get_products: Rec;
	get_product_variants: { productId: number };
	finalize_stock_audit: { auditPid: string };
	delete_stock_audit: { auditPid: string };
	get_loyalty_transactions: { customerPid: string };
	redeem_loyalty_points: { customerPid: string; points: number };
	get_loyalty_config: Rec;
	sync_loyalty_config: Rec;
	issue_pos_invoice: { params: Rec };
	update_order_invoice_number: { orderPid: string; invoiceNumber: string };
	fetch_notifications: { unreadOnly?: Opt<boolean>; limit?: Opt<number> };
	mark_notification_read: { pid: string };
	search_products: { query: string };
	mark_all_notifications_read: Rec;
	get_active_shift: Rec;
	open_shift: { openingCash: number; cashierName: string; notes?: Opt<string> };
	get_shift_summary: { shiftPid?: Opt<string> };
	record_drawer_movement: {
		movementType: string;
		amount: number;
		reason: string;
		performedBy?: Opt<string>;
	};
	close_shift: {
		shiftPid: string;
		closingCashCounted: number;
		cardTerminalTotal?: Opt<number>;
		notes?: Opt<string>;
	};
	get_shift_history: { limit?: Opt<number>; offset?: Opt<number> };
	get_shift_by_pid: { shiftPid: string };
	record_hospitality_payment: { payload: Rec };
	pos_companion_session: { sessionId?: Opt<string>; deviceName?: Opt<string> };
	pos_companion_events: { sessionId: string };
	lookup_catalog_barcode: { barcode: string };
	quick_create_product: { payload: unknown };
	get_categories: Rec;
	create_order: { order: Rec; basketId?: string; notes?: string };
	get_orders: { limit?: Opt<number>; offset?: Opt<number> };
	get_order: { pid: string };
	search_orders: { query: string };
	get_customers: Rec;
	create_customer: { customer: Rec };
	search_customers: { query: string };
	cashier_logout: Rec;
	fetch_staff: Rec;
	pin_login: { userPid: string; pin: string };
	set_cashier_pin: { pin: string };
	fetch_web_orders: { status?: Opt<string>; limit?: Opt<number> };
	update_web_order_status: { orderPid: string; status: string };
	fetch_repairs: { limit?: Opt<number> };
	create_repair: { payload: unknown };
	lookup_imei: { imei: string };
	fetch_repair_history: { repairPid: string };
	foxpost_create_parcel: { orderPid: string };
	foxpost_download_label: { orderPid: string };
	fetch_web_returns: Rec;
	process_web_return: { returnPid: string; action: string };
	save_warranty_card: { card: Rec };
	get_warranty_cards: Rec;
	create_stock_audit: { notes?: Opt<string> };
	list_stock_audits: Rec;
	get_stock_audit: { auditPid: string };
	set_audit_item_count: {
		auditPid: string;
		productId: number;
		counted: number;
		note?: Opt<string>;
		variantId?: Opt<number>;
	};
	get_product: { pid: string };
	get_stock_levels: { variantIds?: Opt<number[]> };
	adjust_stock: { variantId: number; quantity: number; reason: string };
	get_settings: Rec;
	get_setting: { key: string };
	get_startup_warning: Rec;
	save_setting: { key: string; value: string };
	get_pending_sync_count: Rec;
	get_backend_url: Rec;
	sync_with_server: Rec;
	pull_catalog: Rec;
	get_daily_sales: { date: string };
	lookup_customer_by_phone: { phone: string };
	lookup_customer: { query: string };
	get_customer_by_id: { customerId: number };
	get_loyalty_account: { customerPid: string };
	earn_loyalty_points: { orderId: number; customerPid: string; total: number };
	get_loyalty_balance: { customerPid: string };
	register_loyalty_customer: { name: string; phone: string; email: string };
	create_return: {
		orderPid: string;
		orderItemId: number;
		quantity: number;
		reason: string;
		refundMethod: string;
	};
	process_refund: { returnPid: string };
	get_returns: Rec;
	get_inventory: Rec;
	adjust_inventory: {
		productId: number;
		quantityChange: number;
		reason?: Opt<string>;
		variantId?: Opt<number>;
	};
	list_stock_movements: { productId?: Opt<number>; limit?: Opt<number> };
	get_order_items: { orderPid: string };
	print_label_html: { html: string; labelWidthMm: number; labelHeightMm: number };
	print_label_direct: {
		html: string;
		labelWidthMm: number;
		labelHeightMm: number;
		printerName: string;
	};
	list_system_printers: Rec;
	open_html_document: { html: string; filenamePrefix?: Opt<string> };
	print_window: Rec;
	save_and_open_pdf: { bytes: number[]; filename: string };
	configure_printer_label_size: { printerName: string; widthMm: number; heightMm: number };
}

export type CommandName = keyof CommandArgs;
