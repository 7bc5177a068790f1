// The backend mails the card to the buyer: one request of the page's own, with the base URL
// and the token read through get_setting.
import { formatMoney } from '$lib/moneyFormat';
import { resolveBackendConnection } from '$lib/catalogService';
import { BACKEND_CALL_TIMEOUT_MS, TIMEOUT_TEXT } from '$lib/backendTimeout';
import type { WarrantyCard } from './warrantyRules';

export interface SendResult {
	success: boolean;
	message: string;
}

const DASH = '–';
const PLACEHOLDER_DOMAINS = ['example.com', 'example.hu', 'pelda.hu', 'test.com'];

/** Addresses a form was left with rather than the buyer's own. */
export function isPlaceholderEmail(email: string): boolean {
	const e = email.toLowerCase();
	return e.includes('pelda') || e.includes('example') || PLACEHOLDER_DOMAINS.some((d) => e.includes(`@${d}`));
}

export function initialEmailAddress(card: WarrantyCard): string {
	const e = (card.customerEmail ?? '').trim();
	return e && !isPlaceholderEmail(e) ? e : '';
}

export function warrantyEmailBody(card: WarrantyCard, email: string): Record<string, string> {
	return {
		email,
		card_number: card.cardNumber,
		customer_name: card.customerName,
		customer_address: DASH,
		customer_phone: card.customerPhone || DASH,
		product_name: card.productName,
		device_type: card.deviceType,
		device_brand: card.brand,
		serial_number: card.serialNumber || DASH,
		imei: card.imei || DASH,
		purchase_price: card.purchasePrice ? formatMoney(card.purchasePrice) : DASH,
		purchase_date: card.purchaseDate,
		invoice_number: card.invoiceNumber || DASH,
		payment_method: 'Bankkártya / Készpénz',
		warranty_period: `${card.warrantyMonths} hónap`,
		warranty_until: card.warrantyExpiry
	};
}

const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null);

export async function sendWarrantyEmail(card: WarrantyCard, address?: string | null): Promise<SendResult> {
	const email = (address || card.customerEmail || '').trim();
	if (!email) return { success: false, message: 'Nincs megadva e-mail cím a kiküldéshez.' };
	const { url: base, headers } = await resolveBackendConnection();
	const controller = new AbortController();
	const timer = setTimeout(() => controller.abort(), BACKEND_CALL_TIMEOUT_MS);
	try {
		const res = await fetch(`${base}/api/warranty/send-email`, {
			method: 'POST',
			headers,
			body: JSON.stringify(warrantyEmailBody(card, email)),
			signal: controller.signal
		});
		let answer: Record<string, unknown> | null = null;
		try {
			answer = await res.json();
		} catch {
			answer = null;
		}
		if (!res.ok) {
			return {
				success: false,
				message: text(answer?.message) ?? text(answer?.error) ?? `Hiba a szerver válaszában (${res.status})`
			};
		}
		return {
			success: true,
			message: text(answer?.message) ?? `Jótállási jegy PDF sikeresen kiküldve a(z) ${email} címre!`
		};
	} catch (err) {
		console.error('Failed to send warranty email:', err);
		const reason = controller.signal.aborted ? TIMEOUT_TEXT : err instanceof Error ? err.message : '';
		return { success: false, message: `Nem sikerült kapcsolódni a szerverhez: ${reason || 'Hálózati hiba'}` };
	} finally {
		clearTimeout(timer);
	}
}
