// The sale page's customer picker: the list it loads each time it opens, the filter, and the
// registration form. A failed load is said in the picker with a way to load again, not shown
// as an empty list that reads as "no such customer".
import { createCustomer, getCustomers } from '$lib/posApi';
import { cart } from '$lib/stores/cart';
import { loyalty, type Customer } from '$lib/stores/loyalty';
import { sync } from '$lib/stores/sync';
import { filterCustomers } from '$lib/sale/customers';
import { PressGuard } from '$lib/pressGuard.svelte';
import { customerContactProblem } from '$lib/customerContact';
import { errorText } from '$lib/errorText';

const emptyForm = () => ({ name: '', phone: '', email: '', address: '' });

export const loadFailed = (err: unknown) => `A vevők betöltése nem sikerült: ${errorText(err)}`;

export class CustomerPickerState {
	open = $state(false);
	loading = $state(false);
	/** Why the list could not be loaded; '' when it was. */
	loadProblem = $state('');
	customers = $state<Customer[]>([]);
	filter = $state('');
	formOpen = $state(false);
	form = $state(emptyForm());
	/** Why the form was not taken, or why the till refused it. */
	problem = $state('');
	// One customer per press of "Regisztráció & Kiválasztás".
	readonly registration = new PressGuard();
	// A load answered after a newer one began is not the list any more.
	#loads = 0;

	readonly shown = $derived(filterCustomers(this.customers, this.filter));

	async openPicker(): Promise<void> {
		this.open = true;
		await this.load();
	}

	async load(): Promise<void> {
		const load = ++this.#loads;
		this.loading = true;
		this.loadProblem = '';
		try {
			const list = await getCustomers();
			if (load !== this.#loads) return;
			this.customers = Array.isArray(list) ? list : [];
		} catch (err) {
			if (load !== this.#loads) return;
			console.error('Failed to load customers:', err);
			this.customers = [];
			this.loadProblem = loadFailed(err);
		} finally {
			if (load === this.#loads) this.loading = false;
		}
	}

	toggle(): void {
		if (this.open) this.close();
		else void this.openPicker();
	}

	close(): void {
		this.open = false;
	}

	pick(c: Customer): void {
		cart.setCustomer(c.id, c.name);
		this.open = false;
		void loyalty.setCustomer(c);
	}

	detach(): void {
		cart.setCustomer(null, '');
		loyalty.clear();
	}

	openForm(): void {
		this.formOpen = true;
	}

	closeForm(): void {
		this.formOpen = false;
	}

	async register(): Promise<void> {
		// The phone is optional here; one given must be a number.
		const refused = customerContactProblem(this.form, false);
		this.problem = refused ?? '';
		if (refused) return;
		await this.registration.run(async () => {
			try {
				const created = await createCustomer({ ...this.form });
				this.customers = [...this.customers, created];
				void sync.refreshPendingCount();
				sync.sync().catch(() => {});
				this.form = emptyForm();
				this.formOpen = false;
				this.pick(created);
			} catch (err) {
				console.error('Failed to create customer:', err);
				this.problem = `A vevő rögzítése nem sikerült: ${errorText(err)}`;
			}
		});
	}
}
