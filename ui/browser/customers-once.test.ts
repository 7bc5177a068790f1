// One customer per press: a double click on the sale page's "Regisztráció & Kiválasztás" and on
// the customers page's "Vevő mentése" each leave one customer in pos.db, queued once, and the
// backend is told of it once.
import { afterAll, beforeAll, beforeEach, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { giveDeviceCredentials, invoke, settled, signIn, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';
import { setShop } from './shop';

let till: Till;
let page: Page;
let backend: FakeBackend;

const count = (query: string) => Number(till.sql(query)[0]);
/** Done typing: the on-screen keyboard that a text field opens would cover the buttons. */
const closeKeyboard = () => page.keyboard.press('Escape');

/** The customer rows of a phone, their outbox items, and the customer items the backend received. */
async function told(phone: string): Promise<string> {
	const synced = (await (await fetch(`${backend.url}/__fake/synced`)).json()) as { entity_type: string; body: { phone?: string } }[];
	const received = synced.filter((s) => s.entity_type === 'customer' && s.body.phone === phone).length;
	const rows = count(`SELECT COUNT(*) FROM customers WHERE phone = '${phone}'`);
	const queued = count(
		`SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'customer' AND entity_id IN (SELECT id FROM customers WHERE phone = '${phone}')`
	);
	return `${rows} customer, ${queued} queued, ${received} received`;
}

beforeAll(async () => {
	backend = await startFakeBackend();
	const shop = { device_token: 'dev', staff: [], categories: [], products: [], customers: [] };
	await setShop(backend, shop);
	till = await startTill();
	page = till.page;
	await signIn(till);
	await giveDeviceCredentials(page, backend.url);
});

afterAll(() => stopAll(till, backend));

beforeEach(() => {
	till.sql('DELETE FROM sync_queue; DELETE FROM loyalty_accounts; DELETE FROM customers;');
});

it('registers one customer for a double click in the sale page\'s picker, pushed once', async () => {
	await page.goto(`${till.origin}/`);
	await page.getByRole('button', { name: 'Vevő / Hűségtag kiválasztása' }).click();
	await page.getByText('Nincs a keresésnek megfelelő vevő').waitFor();
	await page.getByRole('button', { name: 'Új vevő regisztrálása' }).last().click();
	await page.getByPlaceholder('Vevő teljes neve').fill('Kiss Anna');
	await page.getByPlaceholder('+36...').fill('+36201112222');
	await closeKeyboard();
	await page.getByRole('button', { name: 'Regisztráció & Kiválasztás' }).dblclick();
	await page.locator('.pill-name', { hasText: 'Kiss Anna' }).waitFor();
	// Whatever the second click set off, the creation and the push it asked for, is answered by now.
	await settled(page);
	expect(await told('+36201112222')).toBe('1 customer, 0 queued, 1 received');
	expect(count('SELECT COUNT(*) FROM loyalty_accounts')).toBe(1);
	expect(await page.locator('.pill-name').allInnerTexts()).toEqual(['Kiss Anna']);
});

it('registers one member for a double press of "Vevő mentése", queued once', async () => {
	await page.goto(`${till.origin}/customers`);
	await page.getByText('Nincsenek vevők').waitFor();
	await page.getByRole('button', { name: 'Vevő hozzáadása', exact: true }).click();
	await page.getByPlaceholder('Vevő neve').fill('Nagy Béla');
	await page.getByPlaceholder('Telefonszám').fill('+36303334444');
	await closeKeyboard();
	await page.getByRole('button', { name: 'Vevő mentése' }).dblclick();
	await page.getByText('Nagy Béla regisztrálva. Hűségfokozat: Bronz').waitFor();
	await settled(page);
	expect(await page.locator('.customer .name').allInnerTexts()).toEqual(['Nagy Béla']);
	// The page leaves its item to the next push.
	expect(await told('+36303334444')).toBe('1 customer, 1 queued, 0 received');
	expect(await invoke(page, 'sync_with_server')).toHaveProperty('ok');
	await expect.poll(() => told('+36303334444')).toBe('1 customer, 0 queued, 1 received');
});
