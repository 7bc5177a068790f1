// State of the warranty page: the cards (issued here first, then the samples), search, the
// issuing form with its live period, the print preview and the e-mail dialog.
import { getSetting } from '$lib/posApi';
import { withTimeout } from '$lib/backendTimeout';
import { openHtmlDocument, printDocument } from '$lib/printService';
import { downloadHtml } from '$lib/documents/download';
import {
	buildCard,
	canIssue,
	DEFAULT_BRAND,
	DEFAULT_DEVICE_TYPE,
	DEFAULT_INVOICE_NUMBER,
	DEFAULT_PRICE,
	addCalendarMonths,
	mandatoryWarrantyForPrice,
	SAMPLE_CARDS,
	searchCards,
	utcDate,
	warrantyMonthsFor,
	type IssueForm,
	type WarrantyCard
} from '$lib/warranty/warrantyRules';
import {
	buildWarrantyCardHtml,
	cardForPrinting,
	DEFAULT_WARRANTY_LIST_URL,
	WARRANTY_LIST_URL_SETTING
} from '$lib/warranty/warrantyCard';
import { loadIssuedCards, saveIssuedCards } from '$lib/warranty/cardStorage';
import { initialEmailAddress, sendWarrantyEmail } from '$lib/warranty/warrantyEmail';

export const EMAIL_CLOSE_MS = 2500;
export const EMAIL_FOCUS_MS = 50;
export const NOT_KEPT = 'A jótállási jegyet nem sikerült elmenteni: az oldal újratöltése után nem lesz a listában.';

let listUrl = DEFAULT_WARRANTY_LIST_URL;

/** The address of the official list, from its setting when there is one. */
export async function loadListUrl(): Promise<void> {
	try {
		const v = await withTimeout(getSetting(WARRANTY_LIST_URL_SETTING));
		listUrl = typeof v === 'string' && v.trim() ? v.trim() : DEFAULT_WARRANTY_LIST_URL;
	} catch {
		listUrl = DEFAULT_WARRANTY_LIST_URL;
	}
}

const cardHtml = (card: WarrantyCard) => buildWarrantyCardHtml(cardForPrinting(card), listUrl);
const cardPrefix = (card: WarrantyCard) => `Jotallasi_Jegy_${card.cardNumber}`;

export function printWarrantyCard(card: WarrantyCard): Promise<void> {
	return printDocument(cardHtml(card));
}

export function openWarrantyCardInBrowser(card: WarrantyCard): Promise<string | null> {
	return openHtmlDocument(cardHtml(card), cardPrefix(card));
}

export function downloadWarrantyCard(card: WarrantyCard): void {
	downloadHtml(cardHtml(card), `${cardPrefix(card)}.html`);
}

export class WarrantyPage {
	#issued: WarrantyCard[];
	cards = $state.raw<WarrantyCard[]>([]);
	query = $state('');
	shown = $derived(searchCards(this.cards, this.query));
	notice = $state('');

	issueOpen = $state(false);
	form = $state<IssueForm>({
		productName: '',
		brand: DEFAULT_BRAND,
		deviceType: DEFAULT_DEVICE_TYPE,
		imei: '',
		serialNumber: '',
		customerName: '',
		customerPhone: '',
		customerEmail: '',
		price: DEFAULT_PRICE,
		condition: 'new',
		usedMonths: 6,
		invoiceNumber: DEFAULT_INVOICE_NUMBER,
		purchaseDate: ''
	});
	rule = $derived(mandatoryWarrantyForPrice(this.form.price));
	months = $derived(warrantyMonthsFor(this.form.condition, this.form.usedMonths, this.form.price));
	expiry = $derived(addCalendarMonths(this.form.purchaseDate, this.months));
	issuable = $derived(canIssue(this.form));

	previewCard = $state.raw<WarrantyCard | null>(null);
	previewHtml = $state('');
	previewOpen = $state(false);

	emailCard = $state.raw<WarrantyCard | null>(null);
	emailOpen = $state(false);
	emailAddress = $state('');
	emailSending = $state(false);
	emailError = $state('');
	emailSuccess = $state('');

	#now: () => Date;
	#emailTimer: ReturnType<typeof setTimeout> | undefined;

	constructor(now: () => Date = () => new Date()) {
		this.#now = now;
		this.#issued = loadIssuedCards();
		this.cards = [...this.#issued, ...SAMPLE_CARDS];
		this.form.purchaseDate = utcDate(now());
	}

	openIssue(): void {
		Object.assign(this.form, {
			productName: '',
			brand: DEFAULT_BRAND,
			deviceType: DEFAULT_DEVICE_TYPE,
			imei: '',
			serialNumber: '',
			customerName: '',
			customerPhone: '',
			customerEmail: '',
			price: DEFAULT_PRICE,
			condition: 'new',
			usedMonths: 6
		});
		this.issueOpen = true;
	}

	closeIssue(): void {
		this.issueOpen = false;
	}

	/** Puts the new card on top and keeps it; answers it, or null when the form is not ready. */
	issue(): WarrantyCard | null {
		if (!this.issuable) return null;
		const card = buildCard(this.form, this.#now(), this.cards.map((c) => c.cardNumber));
		this.#issued = [card, ...this.#issued];
		this.cards = [card, ...this.cards];
		this.notice = saveIssuedCards(this.#issued) ? '' : NOT_KEPT;
		this.issueOpen = false;
		return card;
	}

	/** Issuing from the dialog: then the web view asks whether to print at once. */
	issueAndAsk(confirm: (text: string) => boolean = (t) => window.confirm(t)): void {
		const card = this.issue();
		if (card && confirm('Jótállási jegy sikeresen kiállítva! Szeretné most kinyomtatni?')) this.openPreview(card);
	}

	openPreview(card: WarrantyCard): void {
		this.previewCard = card;
		this.previewHtml = cardHtml(card);
		this.previewOpen = true;
	}

	closePreview(): void {
		this.previewOpen = false;
	}

	async printPreview(): Promise<void> {
		const card = this.previewCard;
		this.previewOpen = false;
		if (card) await printWarrantyCard(card);
	}

	openEmail(card: WarrantyCard): void {
		clearTimeout(this.#emailTimer);
		this.emailCard = card;
		this.emailSuccess = '';
		this.emailSending = false;
		this.emailError = '';
		this.emailAddress = initialEmailAddress(card);
		this.emailOpen = true;
	}

	closeEmail(): void {
		clearTimeout(this.#emailTimer);
		this.emailOpen = false;
	}

	async sendEmail(): Promise<void> {
		const card = this.emailCard;
		if (!this.emailAddress || !card || this.emailSending) return;
		this.emailError = '';
		this.emailSending = true;
		const result = await sendWarrantyEmail(card, this.emailAddress);
		this.emailSending = false;
		if (result.success) {
			this.emailSuccess = result.message;
			this.#emailTimer = setTimeout(() => (this.emailOpen = false), EMAIL_CLOSE_MS);
		} else {
			this.emailError = result.message;
		}
	}

	dispose(): void {
		clearTimeout(this.#emailTimer);
	}
}
