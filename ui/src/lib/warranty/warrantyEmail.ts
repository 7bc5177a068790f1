// The backend mails the card to the buyer: one request of the page's own, with the base URL
// and the token read through get_setting.
import { formatMoney } from '$lib/moneyFormat';
import { BackendRefusal, backendRequest, bodyMessage, messageOf, type Refusal } from '$lib/backendConnection';
import { errorText } from '$lib/errorText';
import type { WarrantyCard } from './warrantyRules';

export interface SendResult {
	success: boolean;
	message: string;
}

const DASH = '–';
/** The card's own address: the cashier typed it for this buyer, whatever its domain. */
export function initialEmailAddress(card: WarrantyCard): string {
	return (card.customerEmail ?? '').trim();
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

export async function sendWarrantyEmail(card: WarrantyCard, address?: string | null): Promise<SendResult> {
	const email = (address || card.customerEmail || '').trim();
	if (!email) return { success: false, message: 'Nincs megadva e-mail cím a kiküldéshez.' };
	try {
		const refused = ({ body, status }: Refusal) => bodyMessage(body) ?? `Hiba a szerver válaszában (${status})`;
		const call = { method: 'POST', body: warrantyEmailBody(card, email), refused };
		return await backendRequest('/api/warranty/send-email', call, async (res) => {
			const answer = await res.json().catch(() => null);
			return {
				success: true,
				message: messageOf(answer, ['message']) ?? `Jótállási jegy PDF sikeresen kiküldve a(z) ${email} címre!`
			};
		});
	} catch (err) {
		if (err instanceof BackendRefusal) return { success: false, message: err.message };
		console.error('Failed to send warranty email:', err);
		return { success: false, message: `Nem sikerült kapcsolódni a szerverhez: ${errorText(err) || 'Hálózati hiba'}` };
	}
}
