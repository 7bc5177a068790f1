// State of the warranty page: the till's cards, search, the issuing form with its live period
// and IMEI check, the print preview and the e-mail dialog.
import { getSetting } from '$lib/posApi';
import { ErrorCode, hasErrorCode } from '$lib/errorCodes';
import { errorText } from '$lib/errorText';
import { showConfirm } from '$lib/dialogRequest';
import { PressGuard } from '$lib/pressGuard.svelte';
import { TILL, withTimeLimit } from '$lib/timeLimit';
import { documentOutlets } from '$lib/documentOutlets';
import {
	blankIssueForm,
	buildCard,
	canIssue,
	addCalendarMonths,
	issueProblem,
	mandatoryWarrantyForPrice,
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
import { carryOverLocalCards, listCards, storeCard } from '$lib/warranty/cardStore';
import { checkImei, imeiProblem, type ImeiCheck } from '$lib/repairs/imeiCheck';
import { initialEmailAddress, sendWarrantyEmail } from '$lib/warranty/warrantyEmail';
import { loadSeller, NO_SELLER, type Seller } from '$lib/seller/seller';

export const EMAIL_CLOSE_MS = 2500;
export const EMAIL_FOCUS_MS = 50;
export const ISSUED_PRINT_NOW = 'Jótállási jegy sikeresen kiállítva! Szeretné most kinyomtatni?';
export const NOT_SAVED = 'A jótállási jegyet nem sikerült elmenteni: ';
export const LOAD_FAILED = 'Nem sikerült betölteni a jótállási jegyeket: ';
export const leftInBrowser = (n: number) =>
	`${n} korábban kiállított jótállási jegy csak ebben a böngészőben van meg: nem sikerült átvinni a kassza adatbázisába.`;
/** Numbers tried before the page gives up on finding a free one. */
const NUMBER_ATTEMPTS = 5;

let listUrl = DEFAULT_WARRANTY_LIST_URL;
let seller: Seller = NO_SELLER;

/** The address of the official list, from its setting when there is one, and the seller the
 *  card names. */
export async function loadCardSettings(): Promise<void> {
	const sellerRead = loadSeller().then((s) => (seller = s));
	try {
		const v = await withTimeLimit(getSetting(WARRANTY_LIST_URL_SETTING), TILL);
		listUrl = typeof v === 'string' && v.trim() ? v.trim() : DEFAULT_WARRANTY_LIST_URL;
	} catch {
		listUrl = DEFAULT_WARRANTY_LIST_URL;
	}
	await sellerRead;
}

const cardHtml = (card: WarrantyCard) => buildWarrantyCardHtml(cardForPrinting(card, seller), listUrl);
const cardOutlets = documentOutlets(cardHtml, (c: WarrantyCard) => `Jotallasi_Jegy_${c.cardNumber}`);
export const printWarrantyCard = cardOutlets.print;
export const openWarrantyCardInBrowser = cardOutlets.open;
export const downloadWarrantyCard = cardOutlets.download;

export class WarrantyPage {
	cards = $state.raw<WarrantyCard[]>([]);
	loading = $state(true);
	query = $state('');
	shown = $derived(searchCards(this.cards, this.query));
	notice = $state('');

	issueOpen = $state(false);
	form = $state<IssueForm>(blankIssueForm(''));
	rule = $derived(mandatoryWarrantyForPrice(this.form.price));
	months = $derived(warrantyMonthsFor(this.form.condition, this.form.usedMonths, this.form.price));
	expiry = $derived(addCalendarMonths(this.form.purchaseDate, this.months));
	/** One card per press. */
	readonly #issues = new PressGuard();
	issueError = $state('');

	imeiBusy = $state(false);
	imeiHint = $state('');
	imeiError = $state('');
	/** The last answer of the IMEI check, for the number it was asked about. */
	imeiChecked = $state.raw<ImeiCheck | null>(null);
	imeiRefused = $derived(this.imeiChecked?.valid === false && this.imeiChecked.imei === this.form.imei.trim());
	issuable = $derived(canIssue(this.form) && !this.imeiRefused && !this.issuing);

	get issuing(): boolean {
		return this.#issues.busy;
	}

	previewCard = $state.raw<WarrantyCard | null>(null);
	previewHtml = $state('');
	previewOpen = $state(false);
	readonly #openings = new PressGuard();
	/** The preview's card is being opened in the system browser. */
	get opening(): boolean {
		return this.#openings.busy;
	}

	emailCard = $state.raw<WarrantyCard | null>(null);
	emailOpen = $state(false);
	emailAddress = $state('');
	/** One e-mail per press. */
	readonly #emails = new PressGuard();
	emailError = $state('');
	emailSuccess = $state('');

	get emailSending(): boolean {
		return this.#emails.busy;
	}

	#now: () => Date;
	#emailTimer: ReturnType<typeof setTimeout> | undefined;

	constructor(now: () => Date = () => new Date()) {
		this.#now = now;
		this.form.purchaseDate = utcDate(now());
	}

	/** The till's cards, after carrying over those an older page kept in this browser. */
	async load(storage: Storage | undefined = globalThis.localStorage): Promise<void> {
		this.loading = true;
		const left = await carryOverLocalCards(storage);
		let stored: WarrantyCard[] = [];
		const notices: string[] = [];
		try {
			stored = await listCards();
		} catch (err) {
			console.error('Failed to load warranty cards:', err);
			notices.push(LOAD_FAILED + errorText(err));
		}
		// Still shown: the card was printed and handed over all the same.
		if (left.length > 0) notices.push(leftInBrowser(left.length));
		this.cards = [...stored, ...left];
		this.notice = notices.join(' ');
		this.loading = false;
	}

	// Counts the dialogs opened and closed: a lookup answered after its dialog was closed must
	// not fill in the next customer's device.
	#issueRound = 0;

	openIssue(): void {
		// The purchase date is kept: it opens as today, and a date the seller set stays set.
		Object.assign(this.form, blankIssueForm(this.form.purchaseDate));
		this.#issueRound++;
		this.imeiBusy = false;
		this.issueError = '';
		this.imeiHint = '';
		this.imeiError = '';
		this.imeiChecked = null;
		this.issueOpen = true;
	}

	/** The repairs intake's check; a known maker fills in the brand. */
	async checkImei(): Promise<ImeiCheck | null> {
		const pending = checkImei(this.form.imei);
		if (!pending) {
			// Too short to ask about, and so no IMEI the card may carry.
			this.imeiHint = '';
			this.imeiError = imeiProblem(this.form.imei) ?? '';
			return null;
		}
		this.imeiBusy = true;
		this.imeiHint = '';
		this.imeiError = '';
		const round = this.#issueRound;
		const check = await pending;
		if (round !== this.#issueRound) return null;
		const make = check.valid ? check.answer?.device_make || check.answer?.brand : '';
		if (make) this.form.brand = make;
		this.imeiChecked = check;
		this.imeiHint = check.hint;
		this.imeiError = check.error;
		this.imeiBusy = false;
		return check;
	}

	/** A number the backend called invalid is refused; one it could not be asked about goes. */
	async #imeiAccepted(): Promise<boolean> {
		const imei = this.form.imei.trim();
		if (this.imeiChecked?.imei !== imei) await this.checkImei();
		return !this.imeiRefused;
	}

	closeIssue(): void {
		this.#issueRound++;
		this.imeiBusy = false;
		this.issueOpen = false;
	}

	/**
	 * Stores the new card in the till and puts it on top; once per press. Answers it, or null
	 * when the form is not ready or the till did not store it (the dialog then says why).
	 */
	async issue(): Promise<WarrantyCard | null> {
		// Asked before the guard is taken: a card being issued makes the form not issuable.
		if (!this.issuable) return null;
		return (await this.#issues.run(() => this.#issue())) ?? null;
	}

	async #issue(): Promise<WarrantyCard | null> {
		const problem = issueProblem(this.form);
		if (problem) {
			this.issueError = problem;
			return null;
		}
		this.issueError = '';
		if (!(await this.#imeiAccepted())) return null;
		const taken = new Set(this.cards.map((c) => c.cardNumber));
		for (let attempt = 0; attempt < NUMBER_ATTEMPTS; attempt++) {
			const card = buildCard(this.form, this.#now(), taken);
			try {
				const stored = await storeCard(card);
				this.cards = [stored, ...this.cards.filter((c) => c.cardNumber !== stored.cardNumber)];
				this.issueOpen = false;
				return stored;
			} catch (err) {
				// Issued meanwhile in another browser of the till: another number.
				if (hasErrorCode(err, ErrorCode.warrantyNumberTaken)) {
					taken.add(card.cardNumber);
					continue;
				}
				const why = errorText(err);
				console.error('Failed to save the warranty card:', err);
				this.issueError = NOT_SAVED + why;
				return null;
			}
		}
		this.issueError = NOT_SAVED + 'nem található szabad sorszám.';
		return null;
	}

	/** Issuing from the dialog: then the page asks whether to print at once. */
	async issueAndAsk(): Promise<void> {
		const card = await this.issue();
		if (card && (await showConfirm(ISSUED_PRINT_NOW))) this.openPreview(card);
	}

	openPreview(card: WarrantyCard): void {
		this.previewCard = card;
		this.previewHtml = cardHtml(card);
		this.previewOpen = true;
	}

	closePreview(): void {
		this.previewOpen = false;
	}

	/** The card in the system browser; a press while it is being opened is the same press. */
	async openInBrowser(card: WarrantyCard): Promise<void> {
		await this.#openings.run(() => openWarrantyCardInBrowser(card));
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
		this.emailError = '';
		this.emailAddress = initialEmailAddress(card);
		this.emailOpen = true;
	}

	closeEmail(): void {
		clearTimeout(this.#emailTimer);
		this.emailOpen = false;
	}

	async sendEmail(): Promise<void> {
		await this.#emails.run(() => this.#sendEmail());
	}

	async #sendEmail(): Promise<void> {
		const card = this.emailCard;
		if (!this.emailAddress || !card) return;
		this.emailError = '';
		const result = await sendWarrantyEmail(card, this.emailAddress);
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
