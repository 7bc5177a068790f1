// Taking one payment: charge the internal account when that is the method, record the sale,
// then credit and redeem points. Once the core has recorded the order the sale is done: the
// later steps can only add notes to the finished screen, never send the basket again.
import { get, writable } from 'svelte/store';
import { createOrder } from '$lib/posApi';
import { ErrorCode, hasErrorCode } from '$lib/errorCodes';
import { chargeInternalAccount, type InternalAccountVerification } from '$lib/internalAccountService';
import { formatMoney, formatNumber, formatPercent } from '$lib/moneyFormat';
import { cart, type CartItem, type CartState } from '$lib/stores/cart';
import { loyalty, tierDisplayName, type LoyaltyTotals } from '$lib/stores/loyalty';
import { errorText } from '$lib/errorText';
import { vatPercent } from '$lib/vatShare';
import type { InvoiceDiscount } from '$lib/invoice/invoiceDocument';
import type { Order } from '$lib/records';
import { szepCardNote, type PaymentMethod } from './tender';

export interface PaymentRequest {
	basket: CartState;
	method: PaymentMethod;
	totals: LoyaltyTotals;
	payable: number;
	points: number;
	account?: InternalAccountVerification | null;
	accountPin?: string;
	/** Shown on the finished screen only. */
	details?: SaleDetails;
}

export interface SaleDetails {
	change?: number;
	szepIssuer?: string;
	szepCode?: string;
}

export interface RecordedSale {
	order: Order;
	lines: CartItem[];
	method: PaymentMethod;
	payable: number;
	total: number;
	invoiceName: string;
	earnedText: string;
	redeemedText: string;
	/** The tier and points discounts taken off the basket, as the invoice prints them. */
	discounts: InvoiceDiscount[];
	/** Loyalty steps that failed after the sale was recorded, for the cashier to see. */
	problems: string[];
	account: InternalAccountVerification | null;
	details: SaleDetails;
}

export type PaymentOutcome =
	| { kind: 'recorded'; sale: RecordedSale }
	| { kind: 'failed'; message: string; registerClosed: boolean };

const FALLBACK = 'A rendelés feldolgozása sikertelen. Kérjük, próbálja újra.';

function failureText(err: unknown): string {
	if (typeof err === 'string') return err;
	if (err instanceof Error && err.message) return err.message;
	const message = (err as { message?: unknown } | null)?.message;
	return typeof message === 'string' && message ? message : FALLBACK;
}

function failed(err: unknown): PaymentOutcome {
	console.error('Failed to create order:', err);
	return {
		kind: 'failed',
		message: failureText(err),
		registerClosed: hasErrorCode(err, ErrorCode.registerClosed)
	};
}

/** The sale most recently recorded from the current basket; it outlives the checkout page
 *  so that coming back to it shows the finished sale rather than a second payment. */
export const recordedSale = writable<RecordedSale | null>(null);

cart.subscribe((s) => {
	if (s.items.length === 0) recordedSale.set(null);
});

/** The discounts between the basket's lines and the total, named as the checkout shows them. */
export function saleDiscounts(totals: LoyaltyTotals, tier: string | null | undefined): InvoiceDiscount[] {
	const out: InvoiceDiscount[] = [];
	if (totals.tierDiscountAmount > 0) {
		out.push({
			name: `${tierDisplayName(tier ?? '')} kedvezmény (${formatPercent(totals.tierDiscountPercent)})`,
			amount: totals.tierDiscountAmount
		});
	}
	if (totals.pointsDiscount > 0) {
		out.push({ name: `Pontkedvezmény (${formatNumber(totals.pointsDiscount)} pont)`, amount: totals.pointsDiscount });
	}
	return out;
}

export async function takePayment(req: PaymentRequest): Promise<PaymentOutcome> {
	const { basket, method, totals, payable, points, account } = req;
	let charged = false;
	if (method === 'internal_account') {
		try {
			await chargeInternalAccount(account?.account_number ?? '', payable, req.accountPin?.trim() || undefined, {
				channel: 'pos',
				note: `POS vásárlás - ${basket.items.length} tétel`
			});
			charged = true;
		} catch (err) {
			return failed(err);
		}
	}

	const details = req.details ?? {};
	// Kept with the sale, so that the shop can match it with the card issuer's statement.
	const notes =
		method === 'szep_card' ? szepCardNote(details.szepIssuer ?? '', details.szepCode ?? '') : undefined;
	let order: Order;
	try {
		order = await createOrder(
			{
				customer_id: basket.customer_id,
				subtotal: totals.discountedSubtotal,
				tax_amount: totals.taxAmount,
				total: payable,
				payment_method: method,
				items: basket.items.map((line) => ({
					product_id: line.product_id,
					variant_id: line.variant_id,
					product_name: line.product_name,
					quantity: line.quantity,
					unit_price: line.unit_price,
					total_price: line.total_price
				}))
			},
			basket.basket_id,
			notes,
			vatPercent(totals.vatRate)
		);
	} catch (err) {
		if (!charged) return failed(err);
		const reason = failureText(err);
		const where = `${account?.account_name ?? ''} (${account?.account_number ?? ''})`.trim();
		console.error(
			`Internal account charged but the sale was not recorded: ${payable} Ft on ${where}:`,
			err
		);
		return {
			kind: 'failed',
			message:
				`A belső számla terhelése megtörtént (${formatMoney(payable)}, számla: ${where}), ` +
				`de az eladás rögzítése sikertelen: ${reason}. ` +
				'A terhelést a központi rendszerben vissza kell vonni!',
			registerClosed: hasErrorCode(err, ErrorCode.registerClosed)
		};
	}

	const sale: RecordedSale = {
		order,
		lines: basket.items.map((line) => ({ ...line })),
		method,
		payable,
		total: totals.total,
		invoiceName: basket.customer_name,
		earnedText: '',
		redeemedText: '',
		discounts: saleDiscounts(totals, get(loyalty).loyaltyAccount?.tier),
		problems: [],
		account: method === 'internal_account' ? (account ?? null) : null,
		details
	};
	recordedSale.set(sale);
	cart.saleRecorded();

	if (basket.customer_id != null) {
		const earned = await loyalty.earnPoints(order.id, payable);
		if (!earned.ok) sale.problems.push(`A pontjóváírás sikertelen: ${earned.error}`);
		else if (earned.points > 0) sale.earnedText = `+${formatNumber(earned.points)} pont jóváírva`;
		if (points > 0) {
			try {
				await loyalty.redeemPoints(points, order.id);
				sale.redeemedText = `-${formatNumber(points)} pont beváltva`;
			} catch (err) {
				sale.problems.push(`A pontbeváltás sikertelen: ${errorText(err)}`);
			}
		}
		recordedSale.set({ ...sale });
	}
	return { kind: 'recorded', sale };
}
