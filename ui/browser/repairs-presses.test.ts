// One press, one record on the repair desk and the warranty page: a double click, and two clicks
// at one spot while the first is still handled, take one repair in, open its worksheet in the
// browser once, issue one warranty card (counted in pos.db) and mail it once. Counted at the
// fake backend's repair desk, the till's opener and pos.db.
import { beforeAll, describe, expect, it } from 'vitest';
import { settled } from './till';
import { backend, fillIntake, fillLabelled, page, till, useRepairDesk } from './repairDesk';
import { PRESSES } from './presses';

const repairs = {
	notes: [
		{ pid: 'rn-7', ticket_number: 'SZ-07001', status: 'received', created_at: '2026-09-01T08:00:00Z', history: [],
		  customer_name: 'Szabó Ilona', customer_phone: '+36301117777', device_type: 'tablet', device_brand: 'Apple', device_model: 'iPad Air', issue_description: 'Nem kapcsol be' }
	],
	imei: {}
};

const fillField = (label: string, value: string) => fillLabelled(page, label, value);

const sent = async (method: string, path: string) => (await backend.requests()).filter((r) => r.method === method && r.path === path).length;
const cards = () => Number(till.sql('SELECT COUNT(*) FROM warranty_cards')[0]);

useRepairDesk(repairs);
beforeAll(() => page.setViewportSize({ width: 1024, height: 768 }));

describe.each(PRESSES)('the repair desk, %s', (_name, press) => {
	it('takes one repair in', async () => {
		await page.goto(`${till.origin}/repairs`);
		await page.locator('li.ticket[data-pid="rn-7"]').waitFor();
		const before = await sent('POST', '/api/repair-notes');
		await page.getByRole('button', { name: 'Új javítás átvétele' }).click();
		await fillIntake(page, { name: 'Nagy Béla', phone: '+36 30 999 8877', brand: 'Apple', model: 'iPhone 12', issue: 'Betört kijelző' });
		await press(page, page.getByRole('button', { name: 'Jegy rögzítése & Munkalap nyomtatása' }), { cmd: 'create_repair' });
		const preview = page.getByRole('dialog', { name: 'Szerviz Munkalap' });
		await preview.waitFor();
		await settled(page);
		expect(await sent('POST', '/api/repair-notes')).toBe(before + 1);
		await preview.getByRole('button', { name: 'Bezárás' }).click();
		await preview.waitFor({ state: 'detached' });
	});

	it('opens a worksheet in the browser once, from its row and from its preview', async () => {
		const row = page.locator('li.ticket[data-pid="rn-7"]');
		await row.getByRole('button', { name: 'Részletek megjelenítése' }).click();
		const opened = till.opened().length;
		await press(page, row.getByRole('button', { name: 'Böngészőben' }), { cmd: 'open_html_document' });
		await expect.poll(() => till.opened().length).toBeGreaterThan(opened);
		await settled(page);
		expect(till.opened()).toHaveLength(opened + 1);

		await row.getByRole('button', { name: 'Nyomtatás / PDF', exact: true }).click();
		const preview = page.getByRole('dialog', { name: 'Szerviz Munkalap' });
		await press(page, preview.getByRole('button', { name: 'Megnyitás böngészőben' }), { cmd: 'open_html_document' });
		await expect.poll(() => till.opened().length).toBeGreaterThan(opened + 1);
		await settled(page);
		expect(till.opened()).toHaveLength(opened + 2);
		await preview.getByRole('button', { name: 'Bezárás' }).click();
		await preview.waitFor({ state: 'detached' });
	});
});

describe.each(PRESSES)('the warranty page, %s', (_name, press) => {
	it('issues one card, and mails it once', async () => {
		await page.goto(`${till.origin}/warranty`);
		await page.getByRole('button', { name: 'Új Jótállási Jegy Pultnál' }).waitFor();
		const before = cards();
		await page.getByRole('button', { name: 'Új Jótállási Jegy Pultnál' }).click();
		const form = page.getByRole('dialog', { name: 'Új Jótállási Jegy Kiállítása (Pult)' });
		await fillField('Termék megnevezése *', 'Galaxy Tab S9');
		await fillField('Vásárló teljes neve *', 'Tóth Eszter');
		await fillField('E-mail cím (digitális küldéshez)', 'toth.eszter@posta.hu');
		await press(page, form.getByRole('button', { name: 'Jótállási Jegy Kiállítása & Nyomtatása' }), { cmd: 'save_warranty_card' });
		const ask = page.getByRole('alertdialog', { name: 'Jótállási jegy sikeresen kiállítva! Szeretné most kinyomtatni?' });
		await ask.getByRole('button', { name: 'Mégse' }).click();
		await settled(page);
		expect(cards()).toBe(before + 1);

		const mailed = await sent('POST', '/api/warranty/send-email');
		const card = page.locator('tbody tr[data-card]').first();
		await card.getByRole('button', { name: 'E-mail' }).click();
		const dialog = page.getByRole('dialog', { name: 'Jótállási Jegy Küldése E-mailben' });
		await expect.poll(() => dialog.getByLabel('Címzett e-mail címe *').inputValue()).toBe('toth.eszter@posta.hu');
		await press(page, dialog.getByRole('button', { name: 'Küldés' }), { path: '/api/warranty/send-email' });
		await dialog.getByRole('status').waitFor();
		await settled(page);
		expect(await sent('POST', '/api/warranty/send-email')).toBe(mailed + 1);
		// The second click closed nothing: the dialog still says it has been sent.
		expect(await dialog.getByRole('status').isVisible()).toBe(true);
		await dialog.waitFor({ state: 'detached' });
	});
});
