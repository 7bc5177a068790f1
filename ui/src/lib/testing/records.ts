// Whole core records for tests: each test names only the keys its case is about.
import type { Order, ReturnRecord } from '$lib/records';

export const recordedOrder = (over: Partial<Order> = {}): Order => ({
	id: 1,
	pid: 'o-1',
	order_number: 'ORD-000001',
	customer_id: null,
	customer_name: null,
	customer_phone: null,
	status: 'completed',
	subtotal: 0,
	tax_amount: 0,
	total: 0,
	payment_method: 'cash',
	synced: false,
	created_at: '',
	invoice_number: null,
	items_summary: null,
	...over
});

export const returnRecord = (over: Partial<ReturnRecord> = {}): ReturnRecord => ({
	id: 1,
	pid: 'r-1',
	order_id: 1,
	order_item_id: null,
	quantity: 1,
	reason: '',
	type: 'refund',
	status: 'pending',
	refund_amount: 0,
	refund_method: null,
	notes: null,
	order_number: null,
	product_name: null,
	customer_name: null,
	created_at: '',
	updated_at: '',
	...over
});
