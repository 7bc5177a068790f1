import { afterEach, describe, expect, it } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';
import { mockShell } from '$lib/testing/mockShell';
import { takeDown } from '$lib/testing/takeDown';
import { cart } from '$lib/stores/cart';
import { loyalty } from '$lib/stores/loyalty';
import { EMAIL_INVALID, NAME_MISSING } from '$lib/customerContact';
import { PHONE_INVALID } from '$lib/phoneNumber';

const { default: CustomerPicker } = await import('./CustomerPicker.svelte');

let component: ReturnType<typeof mount> | null = null;

afterEach(() => {
	component = takeDown(component, unmount);
	cart.clear();
	loyalty.clear();
});

const settle = async () => {
	flushSync();
	for (let i = 0; i < 5; i++) await tick();
	flushSync();
};

function type(label: string, value: string) {
	const input = [...document.querySelectorAll<HTMLLabelElement>('.new-customer label')]
		.find((l) => l.textContent!.startsWith(label))!
		.querySelector('input')!;
	input.value = value;
	input.dispatchEvent(new Event('input', { bubbles: true }));
}

async function registerWith(fields: { name: string; phone: string; email: string }) {
	const created: unknown[] = [];
	mockShell({
		get_customers: () => [],
		create_customer: ({ customer }) => {
			created.push(customer);
			return { id: 5, pid: 'c-5', loyalty_number: '1', points_balance: 0, tier: 'bronze', address: '', ...(customer as object) };
		},
		get_loyalty_account: () => null,
		get_loyalty_transactions: () => []
	});
	component = mount(CustomerPicker, { target: document.body });
	await settle();
	document.querySelector<HTMLButtonElement>('.customer-picker button')!.click();
	await settle();
	[...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === 'Új vevő regisztrálása')!.click();
	await settle();
	type('Név', fields.name);
	type('Telefonszám', fields.phone);
	type('E-mail', fields.email);
	// The handler's own checks, past the browser's check of the e-mail field.
	document.querySelector('form.new-customer')!.dispatchEvent(new Event('submit', { cancelable: true }));
	await settle();
	return { created, problem: document.querySelector('.form-problem')?.textContent ?? null };
}

describe("the sale page's registration", () => {
	it.each([
		{ name: '   ', phone: '', email: '', problem: NAME_MISSING },
		{ name: 'Kiss Anna', phone: 'abc', email: '', problem: PHONE_INVALID },
		{ name: 'Kiss Anna', phone: '', email: 'nem-email', problem: EMAIL_INVALID }
	])('refuses name "$name", phone "$phone", e-mail "$email" and makes no customer', async (fields) => {
		const { created, problem } = await registerWith(fields);
		expect(problem).toBe(fields.problem);
		expect(created).toEqual([]);
	});

	it.each([
		{ name: 'Kiss Anna', phone: '', email: '' },
		{ name: 'Kiss Anna', phone: '06 30 111 0001', email: 'anna@pelda.hu' }
	])('registers name "$name", phone "$phone", e-mail "$email" and picks the customer', async (fields) => {
		const { created, problem } = await registerWith(fields);
		expect(problem).toBeNull();
		expect(created).toEqual([{ ...fields, address: '' }]);
		expect(document.querySelector('.pill-name')?.textContent).toBe('Kiss Anna');
	});
});

describe("the picker's customer list", () => {
	const buttonNamed = (text: string) => [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === text);
	const names = () => [...document.querySelectorAll('.list .name')].map((n) => n.firstChild!.textContent!.trim());

	it('says a failed load in the picker, not as no customer, and loads again on request', async () => {
		let fail = true;
		mockShell({
			get_customers: () => {
				if (fail) throw 'database is locked';
				return [{ id: 1, pid: 'c-1', name: 'Kiss Anna', phone: '06301110001', loyalty_number: 'L1', points_balance: 0, tier: 'bronze' }];
			}
		});
		component = mount(CustomerPicker, { target: document.body });
		await settle();
		buttonNamed('Vevő / Hűségtag kiválasztása')!.click();
		await settle();
		const dialog = document.querySelector('[role="dialog"]')!;
		expect(dialog.getAttribute('aria-labelledby') && document.getElementById(dialog.getAttribute('aria-labelledby')!)?.textContent).toBe(
			'Vevő & Hűségtag kiválasztása'
		);
		expect(dialog.querySelector('[role="alert"]')?.textContent).toContain('A vevők betöltése nem sikerült: database is locked');
		expect(dialog.textContent).not.toContain('Nincs a keresésnek megfelelő vevő');

		fail = false;
		buttonNamed('Újrapróbálás')!.click();
		await settle();
		expect([dialog.querySelector('[role="alert"]'), names()]).toEqual([null, ['Kiss Anna']]);
	});
});
