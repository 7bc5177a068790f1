// The catalog and stock records as the core sends them (snake-case keys).
import type { ColourCode } from './catalogCodes';

export interface Product {
	id: number;
	pid: string;
	name: string;
	slug: string;
	sku: string;
	price: number;
	category_id: number;
	image_url: string;
	is_active: boolean;
	barcode: string;
	updated_at: string;
	/** Present only for a product whose colours have a SKU, name or barcode of their own. */
	variants?: ColourCode[];
}

export interface ProductVariant {
	id: number;
	pid: string;
	product_id: number;
	sku: string;
	name: string;
	price: number;
	stock_quantity: number;
	is_active: boolean;
	barcode: string;
}

export interface Category {
	id: number;
	pid: string;
	name: string;
	slug: string;
	parent_id: number | null;
}

export interface InventoryItem {
	product_id: number;
	product_pid: string;
	product_name: string;
	sku: string;
	price: number;
	category_id: number;
	quantity: number;
	/** The variant the line stands for; null for a product without an active variant. */
	variant_id?: number | null;
}

export interface StockLevel {
	id: number;
	variant_id: number;
	quantity: number;
	reserved: number;
}

export interface StockMovement {
	id: number;
	pid: string;
	product_id: number;
	product_name: string;
	movement_type: string;
	quantity_change: number;
	reason: string | null;
	created_at: string;
}

export interface StockAudit {
	id: number;
	pid: string;
	status: string;
	started_at: string;
	finished_at: string | null;
	total_items: number;
	discrepancy_items: number;
	notes: string | null;
}

export interface StockAuditItem {
	id: number;
	pid: string;
	audit_id: number;
	product_id: number;
	product_name: string;
	expected_quantity: number;
	counted_quantity: number | null;
	difference: number | null;
	note: string | null;
	/** The variant counted; null where the product's first variant stands in. */
	variant_id?: number | null;
}

export interface StockAuditDetail {
	audit: StockAudit;
	items: StockAuditItem[];
}
