// The sales, customer and till records as the core writes them (snake-case keys, absent
// optionals as null). The catalog's are in catalogRecords.ts, the register's in
// register/records.ts.

export interface Order {
	id: number;
	pid: string;
	order_number: string;
	customer_id: number | null;
	customer_name: string | null;
	customer_phone: string | null;
	status: string;
	subtotal: number;
	tax_amount: number;
	total: number;
	payment_method: string;
	synced: boolean;
	created_at: string;
	invoice_number: string | null;
	items_summary: string | null;
	/** Only on a sale that carries notes. */
	notes?: string;
}

export interface DailySales {
	total: number;
	count: number;
	by_payment_method: Record<string, number>;
}

export interface PosInvoiceResponse {
	id: string;
	number: string;
	url: string;
	pdf_url: string | null;
	status: string;
}

export interface Customer {
	id: number;
	pid: string;
	name: string;
	email: string;
	phone: string;
	address: string;
	loyalty_number: string;
	points_balance: number;
	tier: string;
}

export interface LoyaltyAccount {
	id: number;
	pid: string;
	customer_id: number | null;
	points_balance: number;
	total_points_earned: number;
	total_points_redeemed: number;
	tier: string;
	created_at: string;
	updated_at: string;
}

export interface LoyaltyTransaction {
	id: number;
	pid: string;
	loyalty_account_id: number;
	order_id: number | null;
	type: string;
	points: number;
	description: string | null;
	created_at: string;
}

export interface LoyaltyTierDto {
	name: string;
	display_name: string;
	min_points: number;
	discount_percent: number;
}

export interface LoyaltyConfig {
	enabled: boolean;
	currency_per_point: number;
	min_order_amount: number;
	point_redemption_value: number;
	max_redemption_percent: number;
	min_redemption_points: number;
	tiers: LoyaltyTierDto[];
}

export interface LoyaltyRegistration {
	customer: Customer;
	account: LoyaltyAccount;
}

export interface ReturnableItem {
	order_item_id: number;
	product_name: string;
	purchased_quantity: number;
	already_returned: number;
	returnable_quantity: number;
	unit_price: number;
	/** What the line paid of what the sale charged: its share of the sale's discounts off. */
	paid_total: number;
	/** What the line's returns so far pay back of it. */
	paid_back?: number;
}

export interface ReturnRecord {
	id: number;
	pid: string;
	order_id: number;
	order_item_id: number | null;
	quantity: number;
	reason: string;
	type: string;
	status: string;
	refund_amount: number;
	refund_method: string | null;
	notes: string | null;
	order_number: string | null;
	product_name: string | null;
	customer_name: string | null;
	created_at: string;
	updated_at: string;
}

export interface Setting {
	key: string;
	value: string;
}

export interface SystemPrinter {
	name: string;
	is_default: boolean;
	status: string;
	/** Its model or its paper says it prints labels. */
	is_label_printer: boolean;
}

export interface CatalogPullResult {
	categories: number;
	products: number;
	customers: number;
}

export interface SyncPushResult {
	synced: number;
	failed: number;
}

export interface HospitalityPaymentResult {
	success: boolean;
	order_id: number;
	order_number: string;
	shift_id: number | null;
}

export interface WarrantyCardRecord {
	/** The page's own id of the card. */
	card_id: string;
	card_number: string;
	customer_name: string;
	customer_email: string;
	customer_phone: string;
	product_name: string;
	brand: string;
	device_type: string;
	/** "new" or "used". */
	condition: string;
	imei: string;
	serial_number: string;
	purchase_price: number | null;
	purchase_date: string;
	invoice_number: string;
	warranty_months: number;
	warranty_expiry: string;
	status: string;
	created_at: string;
}

// What the core reads from the pages: keys it cannot do without are required; the rest may
// be missing or null.

export interface CreateOrderItem {
	product_id: number;
	variant_id?: number | null;
	product_name: string;
	quantity: number;
	unit_price: number;
	total_price: number;
}

export interface CreateOrderRequest {
	customer_id?: number | null;
	subtotal: number;
	tax_amount: number;
	total: number;
	payment_method: string;
	items: CreateOrderItem[];
}

export interface CreateCustomerRequest {
	name: string;
	email: string;
	phone: string;
	address: string;
}

export interface IssuePosInvoiceParams {
	order_pid: string;
	client_name?: string | null;
	client_email?: string | null;
	client_tax_number?: string | null;
	client_postal_code?: string | null;
	client_city?: string | null;
	client_address?: string | null;
	payment_method?: string | null;
}

export interface HospitalityOrderItemPayload {
	product_id?: number | null;
	product_name: string;
	quantity: number;
	unit_price: number;
	total_price: number;
}

export interface RecordHospitalityPaymentPayload {
	order_number?: string | null;
	/** A number or a text as the page holds it, kept as given. */
	table_number?: number | string | null;
	table_name?: string | null;
	subtotal: number;
	tax_amount: number;
	total: number;
	payment_method: string;
	order_type?: string | null;
	tax_rate?: number | null;
	notes?: string | null;
	items: HospitalityOrderItemPayload[];
}

/** A card to store: the core stamps its time. */
export type WarrantyCardInput = Omit<WarrantyCardRecord, 'created_at'>;
