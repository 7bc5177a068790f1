// The sale tab: the cart of ticket types, selling to one buyer, and the issued tickets with
// their PDF, e-mail and wristband actions.
import { FieldQuestion } from '$lib/components/fieldQuestion.svelte';
import { errorText } from '$lib/errorText';
import { KeyedPressGuard, PressGuard } from '$lib/pressGuard.svelte';
import { savedNotOpened } from '$lib/printService';
import type { TicketingPage } from './ticketing.svelte';
import {
	openTicketPdf,
	sellTickets,
	sendTicketEmail,
	type IssuedTicket,
	type TicketType
} from './ticketingService';
import { fixEmail, looksLikeEmail, partialSaleText } from './ticketingText';

export const NOTICE_MS = 5_000;

/** Asks for a ticket's address: the cashier's answer, or null when cancelled. */
export type AskEmail = (question: string, proposal: string) => string | null | Promise<string | null>;

/** The address question while the e-mail dialog is open. */
export interface EmailQuestion {
	text: string;
	proposal: string;
}

export interface CartLine {
	type: TicketType;
	quantity: number;
}

export class SaleTab {
	cart = $state<Record<string, number>>({});
	customerName = $state('');
	customerEmail = $state('');
	wristbandUid = $state('');
	sendEmail = $state(true);
	immediateCheckin = $state(false);
	issued = $state<IssuedTicket[]>([]);
	issuedTotal = $state(0);
	notice = $state('');
	readonly #sales = new PressGuard();
	readonly #pdfs = new KeyedPressGuard();
	readonly #emails = new KeyedPressGuard();
	readonly #emailDialog = new FieldQuestion<EmailQuestion>();

	lines = $derived.by((): CartLine[] =>
		this.page.types
			.filter((t) => (this.cart[String(t.id)] ?? 0) > 0)
			.map((type) => ({ type, quantity: this.cart[String(type.id)] }))
	);
	total = $derived(this.lines.reduce((sum, l) => sum + (Number(l.type.price) || 0) * l.quantity, 0));
	count = $derived(this.lines.reduce((sum, l) => sum + l.quantity, 0));

	private page: TicketingPage;
	#noticeTimer: ReturnType<typeof setTimeout> | undefined;

	constructor(page: TicketingPage) {
		this.page = page;
	}

	quantity(type: TicketType): number {
		return this.cart[String(type.id)] ?? 0;
	}

	change(type: TicketType, by: number): void {
		this.cart[String(type.id)] = Math.max(0, this.quantity(type) + by);
	}

	/** A notice that stays, or one that goes after `ms`. */
	showNotice(text: string, ms?: number): void {
		clearTimeout(this.#noticeTimer);
		this.notice = text;
		if (ms) this.#noticeTimer = setTimeout(() => (this.notice = ''), ms);
	}

	dispose(): void {
		clearTimeout(this.#noticeTimer);
		this.cancelEmail();
	}

	/** Tickets are being sold. */
	get selling(): boolean {
		return this.#sales.busy;
	}

	/** Once per press: a press while a sale runs does nothing. */
	async sell(): Promise<void> {
		await this.#sales.run(() => this.#sell());
	}

	async #sell(): Promise<void> {
		const lines = this.lines;
		if (lines.length === 0) return;
		this.page.error = '';
		let email = this.customerEmail.trim();
		const fixed = fixEmail(email);
		if (fixed !== email) {
			email = fixed;
			this.customerEmail = fixed;
		}
		if (this.sendEmail && email !== '' && !looksLikeEmail(email)) {
			this.page.error = `Érvénytelen e-mail cím: '${email}'. Kérjük ellenőrizze a formátumot!`;
			return;
		}
		const uid = this.wristbandUid.trim();
		const tickets: IssuedTicket[] = [];
		let total = 0;
		let sold = 0;
		try {
			for (const [i, line] of lines.entries()) {
				const answer = await sellTickets({
					ticket_type_id: line.type.id,
					quantity: line.quantity,
					customer_name: this.customerName.trim(),
					customer_email: email,
					nfc_uid: i === 0 ? uid : '',
					send_email: this.sendEmail,
					immediate_checkin: this.immediateCheckin
				});
				tickets.push(...(answer?.tickets ?? []));
				total += Number(answer?.total_amount) || 0;
				sold += 1;
			}
			this.issued = tickets;
			this.issuedTotal = total;
			this.cart = {};
			this.customerName = '';
			this.customerEmail = '';
			this.wristbandUid = '';
			void this.page.reloadStats();
		} catch (err) {
			if (sold === 0) this.page.error = errorText(err);
			else this.#partlySold(lines.slice(0, sold), lines.slice(sold), tickets, total, errorText(err));
		}
	}

	/** The lines before the failure are sold at the backend: they are listed and leave the
	 *  cart, so that a retry sells only the rest (and the first line's wristband is used). */
	#partlySold(sold: CartLine[], unsold: CartLine[], tickets: IssuedTicket[], total: number, reason: string): void {
		this.issued = tickets;
		this.issuedTotal = total;
		const cart = { ...this.cart };
		for (const l of sold) cart[String(l.type.id)] = Math.max(0, (cart[String(l.type.id)] ?? 0) - l.quantity);
		this.cart = cart;
		this.wristbandUid = '';
		this.page.error = partialSaleText(
			sold.map((l) => ({ name: l.type.name, quantity: l.quantity })),
			unsold.map((l) => ({ name: l.type.name, quantity: l.quantity })),
			reason
		);
		void this.page.reloadStats();
	}

	/** Tickets whose PDF is being opened, by id. */
	get pdfRunning(): Readonly<Record<string, boolean>> {
		return this.#pdfs.running;
	}

	/** Tickets whose e-mail is asked for or sent, by id. */
	get emailRunning(): Readonly<Record<string, boolean>> {
		return this.#emails.running;
	}

	async pdf(ticket: IssuedTicket): Promise<void> {
		await this.#pdfs.run(String(ticket.id), async () => {
			this.showNotice(`📄 Jegy PDF generálása és megnyitása (${ticket.barcode})...`);
			try {
				await openTicketPdf(ticket.id, ticket.barcode);
				this.showNotice(`✓ Jegy PDF sikeresen letöltve / megnyitva (${ticket.barcode})!`, NOTICE_MS);
			} catch (err) {
				console.error('Ticket PDF error:', err);
				// Saved but not opened: the core's text says where the ticket lies.
				const saved = savedNotOpened(err);
				this.showNotice(saved ? `⚠️ ${saved}` : `❌ Hiba a PDF jegy megnyitásakor: ${errorText(err)}`);
			}
		});
	}

	/** Open while the e-mail dialog asks; null otherwise. */
	get emailQuestion(): EmailQuestion | null {
		return this.#emailDialog.current;
	}

	/** The dialog's question; an earlier one still open (another ticket's) counts as cancelled. */
	askEmail: AskEmail = (text, proposal) => this.#emailDialog.ask({ text, proposal });

	answerEmail(address: string): void {
		this.#emailDialog.answer(address);
	}

	cancelEmail(): void {
		this.#emailDialog.cancel();
	}

	/** Once per press: a press while the ticket's e-mail is asked for or sent does nothing. */
	async email(ticket: IssuedTicket, ask: AskEmail = this.askEmail): Promise<void> {
		await this.#emails.run(String(ticket.id), () => this.#email(ticket, ask));
	}

	async #email(ticket: IssuedTicket, ask: AskEmail): Promise<void> {
		let address = (ticket.customer_email ?? '').trim();
		if (address === '' || !address.includes('@')) {
			const answer = await ask(
				'Adja meg a vevő érvényes e-mail címét a jegy kiküldéséhez:',
				fixEmail(address)
			);
			if (answer === null || answer.trim() === '') return;
			address = answer.trim();
		}
		address = fixEmail(address);
		if (!looksLikeEmail(address)) {
			this.showNotice(`Érvénytelen e-mail formátum: '${address}'`);
			return;
		}
		this.showNotice(`Jegy PDF küldése folyamatban ide: ${address}...`);
		try {
			const answer = await sendTicketEmail(ticket.id, address);
			const index = this.issued.findIndex((t) => t.id === ticket.id);
			if (index >= 0) this.issued[index] = { ...this.issued[index], customer_email: address };
			this.showNotice(answer?.message || `✓ Jegy PDF sikeresen elküldve (${address})!`, NOTICE_MS);
		} catch (err) {
			this.showNotice(`Hiba a küldés során: ${errorText(err)}`);
		}
	}
}
