import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { mockShell } from '$lib/testing/mockShell';
import { takeDown } from '$lib/testing/takeDown';
import { PHONE_INVALID } from '$lib/phoneNumber';
import { EMAIL_INVALID } from '$lib/customerContact';

// Fresh stores for every case, and the Svelte runtime that goes with them.
let svelte: typeof import('svelte');
let dialogs: typeof import('$lib/dialogRequest');
let component: ReturnType<typeof svelte.mount> | null = null;

const ANNA = { id: 1, pid: 'c-1', name: 'Kiss Anna', email: '', phone: '+3630', address: null, loyalty_number: 'L1', points_balance: 120, tier: 'silver' };

beforeEach(async () => {
	vi.useFakeTimers();
	vi.resetModules();
	vi.doMock('$app/navigation', async () => ({ goto: (await import('$lib/testing/appState.svelte')).goto }));
	svelte = await import('svelte');
	dialogs = await import('$lib/dialogRequest');
});

afterEach(() => {
	component = takeDown(component, svelte.unmount);
});

async function settle(ms = 0) {
	await vi.advanceTimersByTimeAsync(ms);
	svelte.flushSync();
}

async function open(handlers: Record<string, (args: Record<string, unknown>) => unknown>) {
	const invoke = mockShell({ get_customers: () => [ANNA], ...handlers });
	const Page = (await import('./+page.svelte')).default;
	component = svelte.mount(Page, { target: document.body });
	await settle();
	return invoke;
}

const button = (label: string) =>
	[...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === label) as HTMLButtonElement;

function fill(placeholder: string, value: string) {
	const input = document.querySelector(`input[placeholder="${placeholder}"]`) as HTMLInputElement;
	input.value = value;
	input.dispatchEvent(new Event('input', { bubbles: true }));
}

const names = () => [...document.querySelectorAll('.customer .name')].map((n) => n.textContent);
const nameField = () => document.querySelector('input[placeholder="Vevő neve"]') as HTMLInputElement | null;

/** Opens the form, types a name and a phone and presses "Vevő mentése". */
async function submitForm(name: string, phone: string) {
	button('Vevő hozzáadása').click();
	await settle();
	fill('Vevő neve', name);
	fill('Telefonszám', phone);
	button('Vevő mentése').click();
	await settle();
}

describe('customers page', () => {
	it('shows the loyalty badge only for customers with points', async () => {
		await open({ get_customers: () => [ANNA, { ...ANNA, id: 2, name: 'Nagy Béla', points_balance: 0 }] });
		expect([...document.querySelectorAll('.badge')].map((b) => b.textContent)).toEqual(['120 pont (Ezüst)']);
	});

	it('asks for name and phone before calling the core, keeping what was typed', async () => {
		const invoke = await open({});
		await submitForm('  ', ' ');
		expect(get(dialogs.dialogRequest)?.message).toBe('A név és a telefonszám kötelező a hűségprogramhoz.');
		dialogs.resolveDialog(true);
		await settle();
		expect(invoke.mock.calls.some(([c]) => c === 'register_loyalty_customer')).toBe(false);
		expect(nameField()?.value).toBe('  ');
	});

	it('registers a member, adds it at the end and shows the message for 4 seconds', async () => {
		const eva = { ...ANNA, id: 7, pid: 'c-7', name: 'Éva', phone: '+36 20 123 4567', points_balance: 0, tier: 'bronze' };
		const invoke = await open({ register_loyalty_customer: () => ({ customer: eva, account: { tier: 'bronze' } }) });
		await submitForm(' Éva ', '+36 20 123 4567 ');
		expect(invoke).toHaveBeenCalledWith('register_loyalty_customer', { name: 'Éva', phone: '+36 20 123 4567', email: '' });
		expect(document.querySelector('.ui-flash')?.textContent).toBe('Éva regisztrálva. Hűségfokozat: Bronz');
		expect(nameField()).toBeNull();
		expect(names()).toEqual(['Kiss Anna', 'Éva']);
		await settle(4000);
		expect(document.querySelector('.ui-flash')).toBeNull();
		button('Vevő hozzáadása').click();
		await settle();
		expect(nameField()?.value).toBe('');
	});

	it.each(['06301234567', '+36-30-123-4567', ' 06 30 123 4567 '])(
		'names the customer whose phone %j is, keeping the form as typed',
		async (typed) => {
			const anna = { ...ANNA, phone: '+36 30 123 4567' };
			const invoke = await open({ get_customers: () => [anna] });
			await submitForm('Éva', typed);
			expect(invoke.mock.calls.some(([c]) => c === 'register_loyalty_customer')).toBe(false);
			const taken = document.querySelector('.form [role="alert"]');
			expect(taken?.querySelector('p')?.textContent).toBe('Ez a telefonszám már Kiss Anna vevőé.');
			expect(taken?.querySelector('.customer .name')?.textContent).toBe('Kiss Anna');
			expect(nameField()?.value).toBe('Éva');
			expect(document.querySelector('.ui-flash')).toBeNull();
			// Another number is no longer hers.
			fill('Telefonszám', '+36 30 123 4568');
			await settle();
			expect(document.querySelector('.form [role="alert"]')).toBeNull();
		}
	);

	it('puts the customer named by the phone on the basket when their card is pressed', async () => {
		await open({ get_customers: () => [{ ...ANNA, phone: '+36 30 123 4567' }], get_loyalty_account: () => ({ tier: 'silver' }), get_loyalty_transactions: () => [] });
		await submitForm('Éva', '06 30 123 4567');
		(document.querySelector('.form .customer') as HTMLButtonElement).click();
		await settle();
		const [{ cart }, { goto }] = await Promise.all([import('$lib/stores/cart'), import('$lib/testing/appState.svelte')]);
		expect(get(cart)).toMatchObject({ customer_id: 1, customer_name: 'Kiss Anna' });
		expect(goto).toHaveBeenLastCalledWith('/');
	});

	it('reloads the list after a catalog pull, the filter still applying', async () => {
		let list = [ANNA];
		await open({ get_customers: () => list });
		fill('Vevők keresése...', 'érd');
		await settle();
		expect(document.body.textContent).toContain('Nincsenek vevők');
		list = [ANNA, { ...ANNA, id: 3, name: 'Érd Trade' }];
		const { catalogVersion } = await import('$lib/stores/sync');
		catalogVersion.update((v) => v + 1);
		await settle();
		expect(names()).toEqual(['Érd Trade']);
	});
});

describe('the page state', () => {
	let state: typeof import('./customersPage.svelte');

	beforeEach(async () => {
		state = await import('./customersPage.svelte');
	});

	async function loaded(handlers: Record<string, (args: Record<string, unknown>) => unknown>) {
		const invoke = mockShell({ get_customers: () => [ANNA], ...handlers });
		const page = new state.CustomersPage();
		await page.load();
		return { page, invoke };
	}

	it('ends the loading with an empty list when the till cannot list its customers', async () => {
		const { page } = await loaded({
			get_customers: () => {
				throw 'database is locked';
			}
		});
		expect([page.loading, page.customers, page.shown]).toEqual([false, [], []]);
	});

	it.each([
		['with the account', () => ({ tier: 'silver', points_balance: 120 }), 'silver'],
		['without it when it does not load', () => Promise.reject('nincs fiók'), undefined]
	])('puts the chosen customer on the basket and goes to the sale, %s', async (_l, account, tier) => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const { page } = await loaded({ get_loyalty_account: account, get_loyalty_transactions: () => [] });
		await page.choose({ ...ANNA, address: '' });
		const [{ cart }, { loyalty }, { goto }] = await Promise.all([
			import('$lib/stores/cart'),
			import('$lib/stores/loyalty'),
			import('$lib/testing/appState.svelte')
		]);
		expect(get(cart)).toMatchObject({ customer_id: 1, customer_name: 'Kiss Anna' });
		expect(get(loyalty).currentCustomer?.pid).toBe('c-1');
		expect(get(loyalty).loyaltyAccount?.tier).toBe(tier);
		expect(goto).toHaveBeenLastCalledWith('/');
	});

	it.each([
		['a name of blanks', { name: '   ' }, 'A név és a telefonszám kötelező a hűségprogramhoz.'],
		['the phone "abc"', { phone: 'abc' }, PHONE_INVALID],
		['a phone too short to be one', { phone: '+36 20 1' }, PHONE_INVALID],
		['the e-mail "nem-email"', { email: 'nem-email' }, EMAIL_INVALID],
		['an e-mail with a blank in it', { email: 'kiss anna@pelda.hu' }, EMAIL_INVALID],
		['an e-mail without its name', { email: '@pelda.hu' }, EMAIL_INVALID]
	])('refuses %s before calling the core, keeping what was typed', async (_name, typed, text) => {
		const { page, invoke } = await loaded({ register_loyalty_customer: () => ({ customer: ANNA, account: { tier: 'bronze' } }) });
		const form = { formOpen: true, name: 'Éva', phone: '+36 20 123 4567', email: '', ...typed };
		Object.assign(page, form);
		const done = page.register();
		await settle();
		expect(get(dialogs.dialogRequest)?.message).toBe(text);
		dialogs.resolveDialog(true);
		await done;
		expect(invoke.mock.calls.some(([c]) => c === 'register_loyalty_customer')).toBe(false);
		expect(page).toMatchObject(form);
	});

	it.each([
		['no e-mail', '06 30 123 4567', '', ''],
		['an e-mail with blanks around it', '+36 30 123 4567', ' kiss.anna+hu@pelda.hu ', 'kiss.anna+hu@pelda.hu'],
		['an international phone', '+44 20 7946 0958', 'anna@mail.example.co.uk', 'anna@mail.example.co.uk']
	])('registers with %s', async (_name, phone, email, sent) => {
		const { page, invoke } = await loaded({ register_loyalty_customer: () => ({ customer: { ...ANNA, id: 9 }, account: { tier: 'bronze' } }) });
		Object.assign(page, { formOpen: true, name: 'Éva', phone, email });
		await page.register();
		expect(invoke).toHaveBeenCalledWith('register_loyalty_customer', { name: 'Éva', phone: phone.trim(), email: sent });
	});

	it.each([
		['already listed', { ...ANNA, phone: '+36 20 123 4567' }, [[1, '+36 20 123 4567']]],
		// Registered since the list was read: another name, the phone as they gave it.
		['not listed yet', { ...ANNA, id: 5, phone: '06201234567' }, [[1, '+3630'], [5, '06201234567']]]
	])('takes a customer the core answers for the phone, %s, as theirs and not as registered', async (_how, holder, listed) => {
		const { page } = await loaded({ register_loyalty_customer: () => ({ customer: holder, account: { tier: 'silver' } }) });
		Object.assign(page, { formOpen: true, name: 'Éva', phone: '+36 20 123 4567', email: '' });
		await page.register();
		expect(page).toMatchObject({ formOpen: true, name: 'Éva', phone: '+36 20 123 4567', message: '' });
		expect(page.taken?.name).toBe('Kiss Anna');
		expect(page.customers.map((c) => [c.id, c.phone])).toEqual(listed);
	});

	it.each([
		['its loyalty number', 'L1'],
		['a name with blanks around it', ' kiss anna ']
	])('filters by %s', async (_what, filter) => {
		const { page } = await loaded({});
		page.filter = filter;
		expect(page.shown.map((c) => c.id)).toEqual([1]);
	});

	it('keeps the form as typed when the registration fails', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const { page } = await loaded({
			register_loyalty_customer: () => {
				throw 'backend down';
			}
		});
		Object.assign(page, { formOpen: true, name: 'Éva', phone: '+36 20 123 4567', email: 'e@x.hu' });
		const done = page.register();
		await settle();
		expect(get(dialogs.dialogRequest)?.message).toBe(state.NOT_CREATED);
		dialogs.resolveDialog(true);
		await done;
		expect(page).toMatchObject({ formOpen: true, name: 'Éva', phone: '+36 20 123 4567', email: 'e@x.hu', message: '' });
		expect(page.customers).toEqual([ANNA]);
	});

	it('registers once for a double press, and takes presses again after the answer', async () => {
		let answer: (registration: unknown) => void = () => {};
		const { page, invoke } = await loaded({
			register_loyalty_customer: () => new Promise((resolve) => (answer = resolve))
		});
		Object.assign(page, { formOpen: true, name: 'Éva', phone: '+36 20 123 4567' });
		const first = page.register();
		const second = page.register();
		expect(page.saving).toBe(true);
		answer({ customer: { ...ANNA, id: 2, name: 'Éva' }, account: { tier: 'bronze' } });
		await Promise.all([first, second]);
		const registrations = () => invoke.mock.calls.filter(([c]) => c === 'register_loyalty_customer');
		expect(registrations()).toHaveLength(1);
		expect(page.saving).toBe(false);
		Object.assign(page, { name: 'Béla', phone: '+36 30 234 5678' });
		const third = page.register();
		answer({ customer: { ...ANNA, id: 3, name: 'Béla' }, account: { tier: 'bronze' } });
		await third;
		expect(registrations()).toHaveLength(2);
	});

	it('shows a later registration’s message its full time', async () => {
		let n = 0;
		const { page } = await loaded({
			register_loyalty_customer: () => {
				n++;
				return { customer: { ...ANNA, id: 10 + n, name: `Vevő ${n}`, phone: `06 30 123 456${n}` }, account: { tier: 'bronze' } };
			}
		});
		const register = async () => {
			Object.assign(page, { name: `Vevő ${n + 1}`, phone: `06 30 123 456${n + 1}` });
			await page.register();
		};
		await register();
		await settle(3000);
		await register();
		await settle(state.MESSAGE_MS - 1000);
		expect(page.message).toBe('Vevő 2 regisztrálva. Hűségfokozat: Bronz');
		await settle(1000);
		expect(page.message).toBe('');
	});
});
