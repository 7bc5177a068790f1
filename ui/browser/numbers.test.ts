// The numbers documents carry, checked where they are typed, in Chromium through the loopback
// host against the fake backend's repair desk: an IMEI whose check digit is wrong is refused by
// the repair intake and the warranty form alike, before anything is asked or stored, and the
// intake takes an IMEISV; the warranty card's phone passes the shared phone check; the seller's
// tax number is checked before the settings are saved. A card without an invoice number prints
// no empty brackets, and its e-mail dialog starts with the card's address.
import { describe, expect, it } from 'vitest';
import type { Locator } from 'playwright-core';
import { settled } from './till';
import { backend, fillIntake, fillLabelled, page, till, useRepairDesk } from './repairDesk';

// The check digit of 35894111029481 is 9: the last digit of this one is a typo.
const MISTYPED_IMEI = '358941110294812';
const IMEI = '358941110294819';
const IMEISV = '3589411102948101';
const CHECK_DIGIT = 'Az IMEI szám utolsó, ellenőrző számjegye nem egyezik: valószínűleg elírás. Javítsa, vagy hagyja üresen a mezőt!';
const PHONE = 'Érvénytelen telefonszám. Magyar (pl. +36 30 123 4567 vagy 06 30 123 4567) vagy nemzetközi (+ és országkód) számot adjon meg.';

const fillField = (label: string, value: string, within?: Locator) => fillLabelled(page, label, value, within);

const sent = async (path: string) => (await backend.requests()).filter((r) => r.method === 'POST' && r.path === path).length;

useRepairDesk({ notes: [] });

describe('the repair intake', () => {
	it('refuses an IMEI whose check digit is wrong, asking and saving nothing, and takes an IMEISV', async () => {
		await page.locator('.main-nav').getByRole('button', { name: 'Javítások', exact: true }).click();
		await page.waitForURL(`${till.origin}/repairs`);
		await page.getByRole('button', { name: 'Új javítás átvétele' }).click();
		await fillIntake(page, { name: 'Nagy Béla', phone: '+36 30 999 8877', brand: 'Apple', model: 'iPhone 13', issue: 'Nem tölt' });
		const imei = page.getByLabel('IMEI szám (15 számjegy)');
		await imei.fill(MISTYPED_IMEI);
		await page.getByRole('button', { name: 'Keresés' }).click();
		await expect.poll(() => page.locator('.hint.bad').textContent()).toBe(CHECK_DIGIT);
		await page.getByRole('button', { name: 'Jegy rögzítése & Munkalap nyomtatása' }).click();
		const message = page.locator('#confirm-dialog-message');
		await expect.poll(() => message.textContent()).toBe(CHECK_DIGIT);
		await page.getByRole('button', { name: 'Rendben' }).click();
		await message.waitFor({ state: 'detached' });
		await settled(page);
		expect([await sent('/api/imei/lookup'), await sent('/api/repair-notes')]).toEqual([0, 0]);

		// An IMEISV: a software version where the check digit would be.
		await imei.fill(IMEISV);
		await page.getByRole('button', { name: 'Keresés' }).click();
		await expect.poll(() => page.locator('.hint.ok').textContent()).toBe('Az IMEI érvényes. Az adatokat kézzel is kiegészítheti.');
		await page.getByRole('button', { name: 'Jegy rögzítése & Munkalap nyomtatása' }).click();
		await page.getByRole('dialog', { name: 'Szerviz Munkalap' }).waitFor();
		const notes = (await backend.requests()).filter((r) => r.method === 'POST' && r.path === '/api/repair-notes');
		expect(notes.map((r) => JSON.parse(r.body).imei)).toEqual([IMEISV]);
		await page.getByRole('dialog', { name: 'Szerviz Munkalap' }).getByRole('button', { name: 'Bezárás' }).click();
	});
});

describe('the warranty form', () => {
	const form = () => page.getByRole('dialog', { name: 'Új Jótállási Jegy Kiállítása (Pult)' });
	const issueButton = () => form().getByRole('button', { name: 'Jótállási Jegy Kiállítása & Nyomtatása' });
	const cards = () => till.sql('SELECT count(*) FROM warranty_cards')[0];

	it('refuses a mistyped IMEI and a phone that is no number, storing no card', async () => {
		await page.locator('.main-nav').getByRole('button', { name: 'Több' }).click();
		await page.getByRole('menuitem', { name: 'Jótállás (151/2003)' }).click();
		await page.waitForURL(`${till.origin}/warranty`);
		await page.getByRole('button', { name: 'Új Jótállási Jegy Pultnál' }).click();
		const lookups = await sent('/api/imei/lookup');
		// Its own sample passes the check it makes.
		const imei = form().getByLabel('IMEI szám');
		const sample = (await imei.getAttribute('placeholder'))!;
		await fillField('Termék megnevezése *', 'iPhone 15 Pro 128GB', form());
		await fillField('Vásárló teljes neve *', 'Tóth Eszter', form());
		await imei.fill(MISTYPED_IMEI);
		await form().getByRole('button', { name: 'Ellenőrzés' }).click();
		await expect.poll(() => form().locator('.hint.bad').textContent()).toBe(CHECK_DIGIT);
		await expect.poll(() => issueButton().isDisabled()).toBe(true);
		await settled(page);
		expect(await sent('/api/imei/lookup')).toBe(lookups);

		await imei.fill(sample);
		await fillField('Telefonszám', 'abc', form());
		await issueButton().click();
		await expect.poll(() => form().getByRole('alert').allTextContents()).toContain(PHONE);
		await settled(page);
		expect(cards()).toBe('0');
	});

	it('issues the card without an invoice number and prints no empty brackets', async () => {
		await fillField('Telefonszám', '+36 30 123 4567', form());
		await fillField('E-mail cím (digitális küldéshez)', 'toth.eszter@pelda.hu', form());
		await fillField('Bizonylat / Számlaszám', '', form());
		await issueButton().click();
		const ask = page.getByRole('alertdialog', { name: 'Jótállási jegy sikeresen kiállítva! Szeretné most kinyomtatni?' });
		await ask.getByRole('button', { name: 'Megerősítés' }).click();
		const preview = page.getByRole('dialog', { name: 'Hivatalos Jótállási Jegy (151/2003)' });
		const purchase = preview.frameLocator('iframe').locator('td.wc-label:text-is("Vásárlás kelte (számla):") + td');
		expect(await purchase.textContent()).toMatch(/^\d{4}-\d{2}-\d{2}$/);
		expect(till.sql("SELECT imei || '|' || customer_phone || '|' || invoice_number FROM warranty_cards")).toEqual([`${IMEI}|+36 30 123 4567|`]);
		await preview.getByRole('button', { name: 'Bezárás' }).click();
		await preview.waitFor({ state: 'detached' });
	});

	it('starts the e-mail dialog with the card’s address', async () => {
		const row = page.locator('tbody tr[data-card]').first();
		await row.getByRole('button', { name: 'E-mail' }).click();
		const dialog = page.getByRole('dialog', { name: 'Jótállási Jegy Küldése E-mailben' });
		const address = dialog.getByLabel('Címzett e-mail címe *');
		expect(await address.inputValue()).toBe('toth.eszter@pelda.hu');
		await dialog.getByRole('button', { name: 'Küldés', exact: true }).click();
		await expect.poll(() => dialog.getByRole('status').textContent()).toBe('Jótállási jegy elküldve: toth.eszter@pelda.hu');
	});
});

describe('the seller’s tax number', () => {
	const stored = () => till.sql("SELECT value FROM settings WHERE key = 'seller_tax_number'");
	const saveMessage = () => page.locator('.save-bar .message');

	it('refuses a tax number of the wrong form with its reason, saving nothing, and saves one of the right form', async () => {
		await page.goto(`${till.origin}/settings`);
		await page.getByRole('heading', { name: 'Beállítások', exact: true }).waitFor();
		for (const [typed, reason] of [
			['abc', 'Az adószám formája 12345676-2-42 (törzsszám, áfakód, megyekód) vagy a 8 számjegyű törzsszám.'],
			['12345678-2-42', 'Az adószám törzsszámának 8. számjegye nem egyezik az ellenőrző számjeggyel: valószínűleg elírás.'],
			['12345676-7-42', 'Az adószám középső számjegye (áfakód) csak 1–5 lehet.'],
			['12345676-2-99', 'Az adószám utolsó két számjegye nem létező megyekód (02–20, 22–44 vagy 51).']
		]) {
			await fillField('Adószám', typed);
			await expect.poll(() => page.locator('#seller-tax-problem').textContent()).toBe(reason);
			await page.getByRole('button', { name: 'Beállítások mentése' }).click();
			await expect.poll(() => saveMessage().textContent()).toBe(`Sikertelen mentés: ${reason}`);
			await settled(page);
			expect(stored(), typed).toEqual([]);
		}
		// The whole form and the short one, the base number's check digit right in both.
		for (const typed of ['12345676-2-42', '10773381']) {
			await fillField('Adószám', typed);
			expect(await page.locator('#seller-tax-problem').count()).toBe(0);
			await page.getByRole('button', { name: 'Beállítások mentése' }).click();
			await expect.poll(() => saveMessage().textContent()).toBe('Beállítások sikeresen elmentve!');
			expect(stored()).toEqual([typed]);
		}
	});
});
