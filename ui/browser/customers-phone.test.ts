// The customers page against the real core: a phone that is already a customer's, in another
// spelling, names that customer in the form and keeps what was typed; nobody new is stored.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { invoke, signIn, startTill, stopAll, type Till } from './till';

let till: Till;
let page: Page;

const customers = () => till.sql('SELECT name, phone FROM customers ORDER BY id;');
const closeKeyboard = () => page.keyboard.press('Escape');

beforeAll(async () => {
	till = await startTill();
	page = till.page;
	await signIn(till);
});

afterAll(() => stopAll(till));

beforeEach(() => {
	till.sql('DELETE FROM sync_queue; DELETE FROM loyalty_accounts; DELETE FROM customers;');
});

async function addCustomer(name: string, phone: string) {
	await page.getByRole('button', { name: 'Vevő hozzáadása', exact: true }).click();
	await page.getByPlaceholder('Vevő neve').fill(name);
	await page.getByPlaceholder('Telefonszám').fill(phone);
	await closeKeyboard();
	await page.getByRole('button', { name: 'Vevő mentése' }).click();
}

describe('customers page, a phone already taken', () => {
	// Listed when the page opened, and registered by the sale page since the page opened.
	it.each([
		{ when: 'listed', before: true },
		{ when: 'stored since the list was read', before: false }
	])('names the customer whose phone it is ($when), keeping the form as typed', async ({ before }) => {
		const create = () =>
			invoke(page, 'create_customer', { customer: { name: 'Kiss Anna', email: '', phone: '+36 30 123 4567', address: '' } });
		if (before) expect(await create()).toHaveProperty('ok');
		await page.goto(`${till.origin}/customers`);
		await page.locator(before ? '.customer' : 'text=Nincsenek vevők').first().waitFor();
		if (!before) expect(await create()).toHaveProperty('ok');
		await addCustomer('Nagy Éva', '06-30-123-4567');
		const taken = page.locator('.form [role="alert"]');
		await expect.poll(() => taken.locator('p').innerText()).toBe('Ez a telefonszám már Kiss Anna vevőé.');
		expect(await taken.locator('.customer .name').innerText()).toBe('Kiss Anna');
		expect(await page.getByPlaceholder('Vevő neve').inputValue()).toBe('Nagy Éva');
		expect(await page.getByText('regisztrálva').count()).toBe(0);
		expect(customers()).toEqual(['Kiss Anna|+36 30 123 4567']);
		// Her card takes her to the sale.
		await taken.locator('.customer').click();
		await page.waitForURL(`${till.origin}/`);
		await page.locator('.pill-name', { hasText: 'Kiss Anna' }).waitFor();
	});
});
