// The pages' only way to the core. Inside the native window every wrapper goes through the
// injected shell object; in a plain browser (page development) they answer locally.
import type { CommandArgs, CommandName, CommandResults } from './commands';
import { LOCAL_BACKEND_URL } from './backendUrls';
import { commandError } from './errorCodes';
import type {
	CreateCustomerRequest,
	CreateOrderRequest,
	IssuePosInvoiceParams,
	RecordHospitalityPaymentPayload,
	SystemPrinter,
	WarrantyCardInput
} from './records';
import { TILL, withTimeLimit } from './timeLimit';
import { BackendRefusal, backendRequest, type BackendConnection } from './backendConnection';

export interface PosNotification {
	pid: string;
	title: string;
	message: string;
	notification_type: string;
	is_read?: boolean | null;
	created_at: string;
	[key: string]: unknown;
}

export interface NotificationList {
	notifications: PosNotification[];
	unread_count: number;
}

const SETTING_PREFIX = 'pos_setting_';

export function isDesktopShell(): boolean {
	return typeof window !== 'undefined' && window.__DORVO_SHELL__ != null;
}

/** Keys holding undefined are left out, so the core sees those arguments as missing. */
function compact(args: object): Record<string, unknown> {
	const out: Record<string, unknown> = {};
	for (const [key, value] of Object.entries(args)) {
		if (value !== undefined) out[key] = value;
	}
	return out;
}

/** The raw call, without browser answers: callers that must notice a missing shell use it. */
export function shellInvoke<C extends CommandName>(
	cmd: C,
	args?: CommandArgs[C],
	options?: unknown
): Promise<CommandResults[C]>;
export function shellInvoke<C extends CommandName>(
	cmd: C,
	args: CommandArgs[C] = {} as CommandArgs[C],
	options?: unknown
): Promise<unknown> {
	const shell = typeof window !== 'undefined' ? window.__DORVO_SHELL__ : undefined;
	if (!shell) {
		return Promise.reject(`Dorvo shell not available: ${cmd}`);
	}
	const sent = compact(args);
	try {
		const answer = options === undefined ? shell.invoke(cmd, sent) : shell.invoke(cmd, sent, options);
		// A coded refusal becomes a CommandError; a bare text stays the text it was.
		return Promise.resolve(answer).catch((err: unknown) => Promise.reject(commandError(err)));
	} catch (err) {
		return Promise.reject(commandError(err));
	}
}

function readLocal(key: string): string | null {
	try {
		return window.localStorage.getItem(key);
	} catch {
		return null;
	}
}

/** Tokens, refresh tokens and PINs. */
export function isSecretSetting(key: string): boolean {
	return /(^|_)(token|pin)(_|$)/.test(key);
}

function browserFallback(cmd: string, args: Record<string, unknown>): unknown {
	console.warn(`[Dorvo shell] Browser mode: invoke('${cmd}') using fallback`);
	if (cmd === 'get_setting') {
		// Credentials are never kept there, so none is read from there either.
		return isSecretSetting(String(args.key)) ? null : readLocal(SETTING_PREFIX + String(args.key));
	}
	if (cmd === 'save_setting') {
		// Web storage is readable by any script of the origin: credentials never go there.
		if (isSecretSetting(String(args.key))) return undefined;
		try {
			window.localStorage.setItem(SETTING_PREFIX + String(args.key), String(args.value));
		} catch {
			// storage full or blocked: a development browser only loses the setting
		}
		return undefined;
	}
	if (cmd === 'pull_catalog') return { categories: 0, products: 0, customers: 0 };
	if (cmd === 'get_pending_sync_count') return 0;
	if (/^(get_|fetch_|search_|list_)/.test(cmd)) return [];
	return {};
}

/** The command through the shell; in a plain browser a stand-in answer, not the core's record. */
function invokeOrFallback<C extends CommandName>(cmd: C, args: CommandArgs[C]): Promise<CommandResults[C]>;
async function invokeOrFallback<C extends CommandName>(cmd: C, args: CommandArgs[C]): Promise<unknown> {
	if (isDesktopShell()) return shellInvoke(cmd, args);
	return browserFallback(cmd, compact(args));
}

/** For optional texts the core should see as absent when blank. */
const emptyToNull = <T>(value: T | null | undefined): T | null => (value ? value : null);
const missingToNull = <T>(value: T | null | undefined): T | null => value ?? null;

// Catalog
export const getProducts = () => invokeOrFallback('get_products', {});
export const getProductVariants = (productId: number) =>
	invokeOrFallback('get_product_variants', { productId });
export const searchProducts = (query: string) => invokeOrFallback('search_products', { query });
export const getCategories = () => invokeOrFallback('get_categories', {});

// Orders
/** `basketId`: made once per basket; the core records one sale for it however often asked.
 *  `notes`: what the cashier typed about the payment, kept with the sale. `taxRate`: the
 *  percent its VAT was worked out at (27, or 0 when tax-exempt), stored with it. */
export const createOrder = (order: CreateOrderRequest, basketId?: string, notes?: string, taxRate?: number) =>
	invokeOrFallback('create_order', { order, basketId, notes, taxRate });
export const getOrders = (limit?: number | null, offset?: number | null) =>
	invokeOrFallback('get_orders', { limit, offset });
export const searchOrders = (query: string) => invokeOrFallback('search_orders', { query });
export const updateOrderInvoiceNumber = (orderPid: string, invoiceNumber: string) =>
	invokeOrFallback('update_order_invoice_number', { orderPid, invoiceNumber });

// Customers
export const getCustomers = () => invokeOrFallback('get_customers', {});
export const createCustomer = (customer: CreateCustomerRequest) =>
	invokeOrFallback('create_customer', { customer });

// Settings and sync
export const getSetting = (key: string) => invokeOrFallback('get_setting', { key });
/** What the core found at start that stops it keeping data (a read-only or full data folder), or null. */
export const getStartupWarning = () => invokeOrFallback('get_startup_warning', {});
/** The backend base URL the core's own calls go to. */
export const getBackendUrl = () => invokeOrFallback('get_backend_url', {});
export const saveSetting = (key: string, value: string) =>
	invokeOrFallback('save_setting', { key, value });
export const syncWithServer = () => invokeOrFallback('sync_with_server', {});
export const pullCatalog = () => invokeOrFallback('pull_catalog', {});
/** The backend's central catalog, asked through the core. */
export const lookupCatalogBarcode = (barcode: string) => invokeOrFallback('lookup_catalog_barcode', { barcode });
export const quickCreateProduct = (payload: unknown) => invokeOrFallback('quick_create_product', { payload });
export const getPendingSyncCount = () => invokeOrFallback('get_pending_sync_count', {});
export const getDailySales = (date: string) => invokeOrFallback('get_daily_sales', { date });

// Loyalty
export const lookupCustomer = (query: string) => invokeOrFallback('lookup_customer', { query });
export const getCustomerById = (customerId: number) =>
	invokeOrFallback('get_customer_by_id', { customerId });
export const getLoyaltyAccount = (customerPid: string) =>
	invokeOrFallback('get_loyalty_account', { customerPid });
export const earnLoyaltyPoints = (orderId: number, customerPid: string, total: number) =>
	invokeOrFallback('earn_loyalty_points', { orderId, customerPid, total });
export const registerLoyaltyCustomer = (name: string, phone: string, email: string) =>
	invokeOrFallback('register_loyalty_customer', { name, phone, email });
export const getLoyaltyTransactions = (customerPid: string) =>
	invokeOrFallback('get_loyalty_transactions', { customerPid });
// `orderId`: the sale the points paid for, so that its refund gives them back.
export const redeemLoyaltyPoints = (customerPid: string, points: number, orderId?: number) =>
	invokeOrFallback('redeem_loyalty_points', { customerPid, points, orderId });

// Returns
export const createReturn = (
	orderPid: string,
	orderItemId: number,
	quantity: number,
	reason: string,
	refundMethod: string
) => invokeOrFallback('create_return', { orderPid, orderItemId, quantity, reason, refundMethod });
export const processRefund = (returnPid: string) => invokeOrFallback('process_refund', { returnPid });
export const getReturns = () => invokeOrFallback('get_returns', {});
export const getOrderItems = (orderPid: string) => invokeOrFallback('get_order_items', { orderPid });

// Window services: these reject without the shell, so that the caller can have the web view
// print, download or open the document itself.
export const saveAndOpenPdf = (bytes: number[], filename: string) =>
	shellInvoke('save_and_open_pdf', { bytes, filename });
export const printWindow = () => shellInvoke('print_window', {});
export const openHtmlDocument = (html: string, filenamePrefix?: string) =>
	shellInvoke('open_html_document', { html, filenamePrefix });
export const printLabelDirect = (html: string, labelWidthMm: number, labelHeightMm: number, printerName: string) =>
	shellInvoke('print_label_direct', { html, labelWidthMm, labelHeightMm, printerName });
export const printLabelHtml = (html: string, labelWidthMm: number, labelHeightMm: number) =>
	shellInvoke('print_label_html', { html, labelWidthMm, labelHeightMm });

// Staff sign-in
export const cashierLogout = () => invokeOrFallback('cashier_logout', {});
export const fetchStaff = () => invokeOrFallback('fetch_staff', {});
export const pinLogin = (userPid: string, pin: string) => invokeOrFallback('pin_login', { userPid, pin });
export const setCashierPin = (pin: string) => invokeOrFallback('set_cashier_pin', { pin });

// Web shop, repairs, parcels
export const fetchWebOrders = (status?: string | null, limit?: number | null) =>
	invokeOrFallback('fetch_web_orders', { status, limit });
export const updateWebOrderStatus = (orderPid: string, status: string) =>
	invokeOrFallback('update_web_order_status', { orderPid, status });
export const fetchRepairs = (limit?: number | null) => invokeOrFallback('fetch_repairs', { limit });
export const createRepair = (payload: unknown) => invokeOrFallback('create_repair', { payload });
export const lookupImei = (imei: string) => invokeOrFallback('lookup_imei', { imei });
export const fetchRepairHistory = (repairPid: string) =>
	invokeOrFallback('fetch_repair_history', { repairPid });
export const foxpostCreateParcel = (orderPid: string) =>
	invokeOrFallback('foxpost_create_parcel', { orderPid });
export const foxpostDownloadLabel = (orderPid: string) =>
	invokeOrFallback('foxpost_download_label', { orderPid });
export const fetchWebReturns = () => invokeOrFallback('fetch_web_returns', {});
export const processWebReturn = (returnPid: string, action: string) =>
	invokeOrFallback('process_web_return', { returnPid, action });
export const saveWarrantyCard = (card: WarrantyCardInput) =>
	invokeOrFallback('save_warranty_card', { card });
export const getWarrantyCards = () => invokeOrFallback('get_warranty_cards', {});

// Inventory and stock audits
export const getInventory = () => invokeOrFallback('get_inventory', {});
/** With a variant, its stock changes; without one, the product's first variant's. */
export const adjustInventory = (
	productId: number,
	quantityChange: number,
	reason?: string | null,
	variantId?: number | null
) => invokeOrFallback('adjust_inventory', { productId, quantityChange, reason, variantId });
export const listStockMovements = (productId?: number | null, limit?: number | null) =>
	invokeOrFallback('list_stock_movements', { productId, limit });
export const createStockAudit = (notes?: string | null) =>
	invokeOrFallback('create_stock_audit', { notes });
export const listStockAudits = () => invokeOrFallback('list_stock_audits', {});
export const getStockAudit = (auditPid: string) => invokeOrFallback('get_stock_audit', { auditPid });
export const setAuditItemCount = (
	auditPid: string,
	productId: number,
	counted: number,
	note?: string | null,
	variantId?: number | null
) => invokeOrFallback('set_audit_item_count', { auditPid, productId, counted, note, variantId });
export const finalizeStockAudit = (auditPid: string) =>
	invokeOrFallback('finalize_stock_audit', { auditPid });
export const deleteStockAudit = (auditPid: string) =>
	invokeOrFallback('delete_stock_audit', { auditPid });

export const issuePosInvoice = (params: IssuePosInvoiceParams) =>
	invokeOrFallback('issue_pos_invoice', { params });

// Notifications
/** A notification without a read flag (absent or null) has not been read. */
function countUnread(list: PosNotification[]): number {
	return list.filter((n) => n && !n.is_read).length;
}

export function normalizeNotifications(answer: unknown): NotificationList {
	if (Array.isArray(answer)) {
		return { notifications: answer, unread_count: countUnread(answer) };
	}
	if (answer && typeof answer === 'object') {
		const obj = answer as { notifications?: unknown; unread_count?: unknown };
		if (Array.isArray(obj.notifications)) {
			const notifications = obj.notifications as PosNotification[];
			const unread_count =
				typeof obj.unread_count === 'number' ? obj.unread_count : countUnread(notifications);
			return { notifications, unread_count };
		}
	}
	return { notifications: [], unread_count: 0 };
}

export const fetchNotifications = async (
	unreadOnly?: boolean | null,
	limit?: number | null
): Promise<NotificationList> =>
	normalizeNotifications(await invokeOrFallback('fetch_notifications', { unreadOnly, limit }));
export const markNotificationRead = (pid: string) =>
	invokeOrFallback('mark_notification_read', { pid });
export const markAllNotificationsRead = () => invokeOrFallback('mark_all_notifications_read', {});

export const getLoyaltyConfig = () => invokeOrFallback('get_loyalty_config', {});
export const syncLoyaltyConfig = () => invokeOrFallback('sync_loyalty_config', {});

// Cash-register shift
export const getActiveShift = () => invokeOrFallback('get_active_shift', {});
export const openShift = (openingCash: number, cashierName: string, notes?: string | null) =>
	invokeOrFallback('open_shift', { openingCash, cashierName, notes: emptyToNull(notes) });
export const getShiftSummary = (shiftPid?: string | null) =>
	invokeOrFallback('get_shift_summary', { shiftPid: emptyToNull(shiftPid) });
export const recordDrawerMovement = (
	movementType: string,
	amount: number,
	reason: string,
	performedBy?: string | null
) =>
	invokeOrFallback('record_drawer_movement', {
		movementType,
		amount,
		reason,
		performedBy: emptyToNull(performedBy)
	});
export const closeShift = (
	shiftPid: string,
	closingCashCounted: number,
	cardTerminalTotal?: number | null,
	notes?: string | null
) =>
	invokeOrFallback('close_shift', {
		shiftPid,
		closingCashCounted,
		cardTerminalTotal: missingToNull(cardTerminalTotal),
		notes: emptyToNull(notes)
	});
export const getShiftHistory = (limit?: number | null, offset?: number | null) =>
	invokeOrFallback('get_shift_history', { limit: missingToNull(limit), offset: missingToNull(offset) });

// Printing
export const listSystemPrinters = async (): Promise<SystemPrinter[]> => {
	try {
		return await invokeOrFallback('list_system_printers', {});
	} catch {
		return [];
	}
};
export const configurePrinterLabelSize = (printerName: string, widthMm: number, heightMm: number) =>
	invokeOrFallback('configure_printer_label_size', { printerName, widthMm, heightMm });

export const recordHospitalityPayment = (payload: RecordHospitalityPaymentPayload) =>
	invokeOrFallback('record_hospitality_payment', { payload });

// Companion scanner: in a plain browser the backend is asked directly, so pairing can be
// tried without the native window.
async function browserBackend(headers: Record<string, string> = {}): Promise<BackendConnection> {
	let base = '';
	try {
		const stored = await getSetting('api_url');
		if (typeof stored === 'string') base = stored;
	} catch {
		base = '';
	}
	if (!base) base = LOCAL_BACKEND_URL;
	return { url: base.replace(/\/+$/, ''), headers };
}

/** The core's own limits of the two companion commands; the page waits a little longer so
 *  that the core's text normally comes first. */
export const COMPANION_SESSION_TIMEOUT_MS = 10_000;
export const COMPANION_EVENTS_TIMEOUT_MS = 5_000;
const CORE_GRACE_MS = 1_000;
export const COMPANION_EVENTS_GIVE_UP_MS = COMPANION_EVENTS_TIMEOUT_MS + CORE_GRACE_MS;

export async function posCompanionSession(
	sessionId?: string | null,
	deviceName?: string | null
): Promise<CommandResults['pos_companion_session']> {
	if (isDesktopShell()) {
		return withTimeLimit(
			invokeOrFallback('pos_companion_session', { sessionId, deviceName }),
			TILL,
			COMPANION_SESSION_TIMEOUT_MS + CORE_GRACE_MS
		);
	}
	const body: Record<string, unknown> = {};
	if (sessionId) body.session_id = sessionId;
	body.device_name = deviceName || 'Kassza 1';
	const connection = await browserBackend({ 'Content-Type': 'application/json' });
	const call = { method: 'POST', body, connection, timeoutMs: COMPANION_SESSION_TIMEOUT_MS };
	return backendRequest('/api/pos/companion/session', call, (res) => res.json());
}

export async function posCompanionEvents(sessionId: string): Promise<CommandResults['pos_companion_events']> {
	if (isDesktopShell()) {
		return withTimeLimit(invokeOrFallback('pos_companion_events', { sessionId }), TILL, COMPANION_EVENTS_GIVE_UP_MS);
	}
	const path = `/api/pos/companion/events?session_id=${encodeURIComponent(sessionId)}`;
	const call = { connection: await browserBackend(), timeoutMs: COMPANION_EVENTS_TIMEOUT_MS };
	try {
		return await backendRequest(path, call, (res) => res.json());
	} catch (err) {
		// A refused poll has no events; a backend out of reach is the caller's to see.
		if (err instanceof BackendRefusal) return [];
		throw err;
	}
}
