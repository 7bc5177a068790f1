// The core's command table as the pages see it: every command name with the argument
// object it reads. Keys are camelCase; optional arguments may be missing or null.

import type {
	Category,
	InventoryItem,
	Product,
	ProductVariant,
	StockAudit,
	StockAuditDetail,
	StockAuditItem,
	StockLevel,
	StockMovement
} from './catalogRecords';
import type {
	CatalogPullResult,
	CreateCustomerRequest,
	CreateOrderRequest,
	Customer,
	DailySales,
	HospitalityPaymentResult,
	IssuePosInvoiceParams,
	LoyaltyAccount,
	LoyaltyConfig,
	LoyaltyRegistration,
	LoyaltyTransaction,
	Order,
	PosInvoiceResponse,
	RecordHospitalityPaymentPayload,
	ReturnableItem,
	ReturnRecord,
	Setting,
	SyncPushResult,
	SystemPrinter,
	WarrantyCardInput,
	WarrantyCardRecord
} from './records';
import type {
	CashDrawerMovement,
	CashRegisterShift,
	CloseShiftResult,
	ShiftSummary
} from './register/records';

/** The object the native window puts on `window.__DORVO_SHELL__` before page scripts run. */
export interface DorvoShell {
	/** Resolves with the command's JSON value; rejects with the core's error text, or with an
	 *  Error holding that text and a `code` when the refusal carries one. */
	invoke(cmd: string, args: object, options?: unknown): Promise<unknown>;
}

type Opt<T> = T | null | undefined;
/** A command that reads no argument. */
type None = Record<string, never>;

export interface CommandArgs {
	get_products: None;
	get_product_variants: { productId: number };
	finalize_stock_audit: { auditPid: string };
	delete_stock_audit: { auditPid: string };
	get_loyalty_transactions: { customerPid: string };
	redeem_loyalty_points: { customerPid: string; points: number; orderId?: number };
	get_loyalty_config: None;
	sync_loyalty_config: None;
	issue_pos_invoice: { params: IssuePosInvoiceParams };
	update_order_invoice_number: { orderPid: string; invoiceNumber: string };
	fetch_notifications: { unreadOnly?: Opt<boolean>; limit?: Opt<number> };
	mark_notification_read: { pid: string };
	search_products: { query: string };
	mark_all_notifications_read: None;
	get_active_shift: None;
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
	record_hospitality_payment: { payload: RecordHospitalityPaymentPayload };
	pos_companion_session: { sessionId?: Opt<string>; deviceName?: Opt<string> };
	pos_companion_events: { sessionId: string };
	lookup_catalog_barcode: { barcode: string };
	quick_create_product: { payload: unknown };
	get_categories: None;
	create_order: { order: CreateOrderRequest; basketId?: string; notes?: string; taxRate?: number };
	get_orders: { limit?: Opt<number>; offset?: Opt<number> };
	get_order: { pid: string };
	search_orders: { query: string };
	get_customers: None;
	create_customer: { customer: CreateCustomerRequest };
	search_customers: { query: string };
	cashier_logout: None;
	fetch_staff: None;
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
	fetch_web_returns: None;
	process_web_return: { returnPid: string; action: string };
	save_warranty_card: { card: WarrantyCardInput };
	get_warranty_cards: None;
	create_stock_audit: { notes?: Opt<string> };
	list_stock_audits: None;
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
	get_settings: None;
	get_setting: { key: string };
	get_startup_warning: None;
	save_setting: { key: string; value: string };
	get_pending_sync_count: None;
	get_backend_url: None;
	sync_with_server: None;
	pull_catalog: None;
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
	get_returns: None;
	get_inventory: None;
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
	list_system_printers: None;
	open_html_document: { html: string; filenamePrefix?: Opt<string> };
	print_window: None;
	save_and_open_pdf: { bytes: number[]; filename: string };
	configure_printer_label_size: { printerName: string; widthMm: number; heightMm: number };
}

export type CommandName = keyof CommandArgs;

/** An answer of the backend the core passes on as it came; its readers check its shape. */
type BackendJson = unknown;

/** What each command answers: the records the core writes, null for a bare success. */
export interface CommandResults {
	get_products: Product[];
	get_product_variants: ProductVariant[];
	finalize_stock_audit: StockAuditDetail;
	delete_stock_audit: null;
	get_loyalty_transactions: LoyaltyTransaction[];
	redeem_loyalty_points: LoyaltyAccount;
	get_loyalty_config: LoyaltyConfig;
	sync_loyalty_config: LoyaltyConfig;
	issue_pos_invoice: PosInvoiceResponse;
	update_order_invoice_number: null;
	fetch_notifications: BackendJson;
	mark_notification_read: BackendJson;
	search_products: Product[];
	mark_all_notifications_read: BackendJson;
	get_active_shift: CashRegisterShift | null;
	open_shift: CashRegisterShift;
	get_shift_summary: ShiftSummary;
	record_drawer_movement: CashDrawerMovement;
	close_shift: CloseShiftResult;
	get_shift_history: CashRegisterShift[];
	get_shift_by_pid: CashRegisterShift;
	record_hospitality_payment: HospitalityPaymentResult;
	pos_companion_session: BackendJson;
	pos_companion_events: BackendJson;
	lookup_catalog_barcode: BackendJson;
	quick_create_product: BackendJson;
	get_categories: Category[];
	create_order: Order;
	get_orders: Order[];
	get_order: Order;
	search_orders: Order[];
	get_customers: Customer[];
	create_customer: Customer;
	search_customers: Customer[];
	cashier_logout: null;
	fetch_staff: BackendJson;
	pin_login: BackendJson;
	set_cashier_pin: BackendJson;
	fetch_web_orders: BackendJson;
	update_web_order_status: BackendJson;
	fetch_repairs: BackendJson;
	create_repair: BackendJson;
	lookup_imei: BackendJson;
	fetch_repair_history: BackendJson;
	foxpost_create_parcel: BackendJson;
	/** The label's bytes. */
	foxpost_download_label: number[];
	fetch_web_returns: BackendJson;
	process_web_return: BackendJson;
	save_warranty_card: WarrantyCardRecord;
	get_warranty_cards: WarrantyCardRecord[];
	create_stock_audit: StockAuditDetail;
	list_stock_audits: StockAudit[];
	get_stock_audit: StockAuditDetail;
	set_audit_item_count: StockAuditItem;
	get_product: Product;
	get_stock_levels: StockLevel[];
	adjust_stock: null;
	get_settings: Setting[];
	get_setting: string | null;
	get_startup_warning: string | null;
	save_setting: null;
	get_pending_sync_count: number;
	get_backend_url: string;
	sync_with_server: SyncPushResult;
	pull_catalog: CatalogPullResult;
	get_daily_sales: DailySales;
	lookup_customer_by_phone: Customer | null;
	lookup_customer: Customer | null;
	get_customer_by_id: Customer | null;
	get_loyalty_account: LoyaltyAccount | null;
	earn_loyalty_points: LoyaltyAccount;
	get_loyalty_balance: number;
	register_loyalty_customer: LoyaltyRegistration;
	create_return: ReturnRecord;
	process_refund: null;
	get_returns: ReturnRecord[];
	get_inventory: InventoryItem[];
	/** The variant's stock after the change. */
	adjust_inventory: number;
	list_stock_movements: StockMovement[];
	get_order_items: ReturnableItem[];
	print_label_html: null;
	print_label_direct: string;
	list_system_printers: SystemPrinter[];
	open_html_document: string;
	print_window: null;
	save_and_open_pdf: string;
	/** A confirmation naming the printer and the size. */
	configure_printer_label_size: string;
}
