// How a web order reads in the list: its state names, its way to the customer, its date and
// which buttons its row carries.

export interface WebOrder {
	pid: string;
	order_number: string;
	customer_name?: string | null;
	customer_phone?: string | null;
	total: number | string;
	shipping_provider?: string | null;
	status: string;
	foxpost_barcode?: string | null;
	created_at: string;
	[key: string]: unknown;
}

export const ORDER_STATES: { code: string; label: string }[] = [
	{ code: 'pending', label: 'Függőben' },
	{ code: 'confirmed', label: 'Megerősítve' },
	{ code: 'processing', label: 'Feldolgozás alatt' },
	{ code: 'shipped', label: 'Feladva' },
	{ code: 'delivered', label: 'Kézbesítve' },
	{ code: 'cancelled', label: 'Lemondva' }
];

/** The town of the shop where store-pickup orders are collected. */
export const SHOP_TOWN = 'Budapest';
export const STORE_PICKUP_LABEL = `🏪 Bolti átvétel (${SHOP_TOWN})`;

export const isStorePickup = (order: WebOrder) =>
	order.shipping_provider === 'store' || order.shipping_provider === 'pickup';

export function shippingProviderLabel(provider: string | null | undefined): string {
	switch (provider) {
		case 'store':
		case 'pickup':
			return STORE_PICKUP_LABEL;
		case 'foxpost':
			return '🦊 Foxpost';
		case 'gls_locker':
			return '📦 GLS Pont';
		case 'gls_courier':
		case 'gls':
			return '🚚 GLS Házhoz';
		default:
			return provider ? provider : '—';
	}
}

export const hasFoxpostBarcode = (order: WebOrder) =>
	typeof order.foxpost_barcode === 'string' && order.foxpost_barcode !== '';

export type RowAction =
	| { kind: 'pickup'; label: string; title: string; next: string }
	| { kind: 'picked-up' }
	| { kind: 'foxpost'; ready: boolean }
	| { kind: 'none' };

export function rowAction(order: WebOrder): RowAction {
	if (isStorePickup(order)) {
		switch (order.status) {
			case 'pending':
			case 'confirmed':
				return { kind: 'pickup', label: '📦 Összekészítve', title: 'Csomag összekészítve a boltban', next: 'processing' };
			case 'processing':
			case 'shipped':
				return { kind: 'pickup', label: '✓ Átadva a vevőnek', title: 'Vásárló átvette a terméket', next: 'delivered' };
			case 'delivered':
				return { kind: 'picked-up' };
			default:
				return { kind: 'none' };
		}
	}
	if (order.shipping_provider === 'foxpost' || hasFoxpostBarcode(order)) {
		return { kind: 'foxpost', ready: hasFoxpostBarcode(order) };
	}
	return { kind: 'none' };
}

/** The date part of the timestamp in Hungarian form ("2025. 03. 14."), as the backend wrote it. */
export function orderDate(createdAt: unknown): string {
	const m = typeof createdAt === 'string' ? /^(\d{4})-(\d{2})-(\d{2})/.exec(createdAt) : null;
	return m ? `${m[1]}. ${m[2]}. ${m[3]}.` : typeof createdAt === 'string' ? createdAt : '';
}
