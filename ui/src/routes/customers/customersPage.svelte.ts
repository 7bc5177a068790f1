// State of the customers page: the till's customers with the filter, the loyalty registration
// form and its message, and choosing a customer for the basket.
import { goto } from '$app/navigation';
import { getCustomers, registerLoyaltyCustomer } from '$lib/posApi';
import { catalogVersion } from '$lib/stores/sync';
import { cart } from '$lib/stores/cart';
import { loyalty, tierDisplayName, type Customer } from '$lib/stores/loyalty';
import { showAlert } from '$lib/dialogRequest';
import { customerContactProblem } from '$lib/customerContact';
import { PressGuard } from '$lib/pressGuard.svelte';
import { filterCustomers } from '$lib/sale/customers';
import { phoneKey } from '$lib/phoneKey';
import { withRegistered } from './customerList';

export const MESSAGE_MS = 4000;
export const NAME_AND_PHONE_REQUIRED = 'A név és a telefonszám kötelező a hűségprogramhoz.';
export const NOT_CREATED = 'Nem sikerült létrehozni a vevőt.';
export const phoneTaken = (name: string) => `Ez a telefonszám már ${name} vevőé.`;

export class CustomersPage {
	customers = $state.raw<Customer[]>([]);
	loading = $state(true);
	filter = $state('');
	shown = $derived(filterCustomers(this.customers, this.filter));

	formOpen = $state(false);
	name = $state('');
	phone = $state('');
	email = $state('');
	/** What the last registration said, for a few seconds. */
	message = $state('');
	readonly presses = new PressGuard();
	/** A registration is under way: "Vevő mentése" sends one per press. */
	get saving(): boolean {
		return this.presses.busy;
	}

	// The customer whose phone the last save named, with that phone's key.
	#holder = $state.raw<{ customer: Customer; key: string } | null>(null);
	/** The customer the typed phone belongs to, as the last save found; null once the phone
	 *  is changed. */
	get taken(): Customer | null {
		const h = this.#holder;
		return h && phoneKey(this.phone.trim()) === h.key ? h.customer : null;
	}

	#messageTimer: ReturnType<typeof setTimeout> | undefined;

	async load(): Promise<void> {
		this.loading = true;
		try {
			const answer = await getCustomers();
			this.customers = Array.isArray(answer) ? answer : [];
		} catch {
			this.customers = [];
		}
		this.loading = false;
	}

	/** Loads the list now and again after every catalog pull, which may have brought customers;
	 *  answers the function that stops it. */
	follow(): () => void {
		const stop = catalogVersion.subscribe(() => void this.load());
		return () => {
			stop();
			clearTimeout(this.#messageTimer);
		};
	}

	/** The customer goes on the basket and the sale goes on, with their account if it loads. */
	async choose(customer: Customer): Promise<void> {
		cart.setCustomer(customer.id, customer.name);
		try {
			await loyalty.setCustomer(customer);
		} catch (err) {
			// The customer stays chosen without an account; the sale goes on.
			console.error('Failed to load loyalty account:', err);
		}
		await goto('/');
	}

	async register(): Promise<void> {
		await this.presses.run(() => this.#register());
	}

	async #register(): Promise<void> {
		const name = this.name.trim();
		const phone = this.phone.trim();
		const email = this.email.trim();
		if (name === '' || phone === '') {
			await showAlert(NAME_AND_PHONE_REQUIRED);
			return;
		}
		const problem = customerContactProblem({ name, phone, email }, true);
		if (problem) {
			await showAlert(problem);
			return;
		}
		// A phone names one customer, however it is written: the core answers the one who
		// has it, which must not pass for a new registration under the name typed here.
		const key = phoneKey(phone);
		const holder = this.customers.find((c) => phoneKey(c.phone ?? '') === key);
		if (holder) {
			this.#holder = { customer: holder, key };
			return;
		}
		try {
			const answer = await registerLoyaltyCustomer(name, phone, email);
			// A customer made now is stored as sent; one answered under another name or
			// spelling of the phone was there before (the list may not have shown them yet).
			const c = answer.customer;
			const known = this.customers.some((l) => l.id === c.id) || c.name !== name || c.phone !== phone;
			this.customers = withRegistered(this.customers, c);
			if (known) {
				this.#holder = { customer: c, key };
				return;
			}
			this.#holder = null;
			this.#say(`${answer.customer.name} regisztrálva. Hűségfokozat: ${tierDisplayName(answer.account.tier)}`);
			this.name = '';
			this.phone = '';
			this.email = '';
			this.formOpen = false;
		} catch (err) {
			console.error('Failed to create customer:', err);
			await showAlert(NOT_CREATED);
		}
	}

	#say(text: string): void {
		clearTimeout(this.#messageTimer);
		this.message = text;
		this.#messageTimer = setTimeout(() => (this.message = ''), MESSAGE_MS);
	}
}
