// One press, one record on the ticketing page: a double click, and two clicks at one spot while
// the first is still handled, on each control that writes at the backend (a sale, an issued
// ticket's PDF and e-mail, a wristband's pairing, a gate scan and an exit, the venue's settings
// and the reset) send what one press sends, and no other ticket's button comes under the
// pointer meanwhile. Counted in the fake backend's ticketing state.
import { beforeAll, describe, expect, it } from 'vitest';
import { settled } from './till';
import { backend, page, seedTicketing, till, TICKETING_TOKEN, ticketingState, useTicketingDesk } from './ticketingDesk';
import { closeKeyboard, PRESSES } from './presses';

const SEED = {
	token: TICKETING_TOKEN,
	types: [{ id: 1, name: 'Felnőtt napijegy', code: 'FN', category: 'single_entry', price: 3500, total_entries: 1, is_active: true }],
	venue: { venue_name: 'Élményfürdő', max_capacity: 0, operating_mode: 'continuous' }
};

const state = () => ticketingState(backend.url);
const sent = async (method: string, path: string) => (await backend.requests()).filter((r) => r.method === method && r.path === path).length;

const tab = (name: string) => page.getByRole('tab', { name });
const issued = (i: number) => page.getByTestId('issued-ticket').nth(i);

useTicketingDesk({ viewport: { width: 1024, height: 768 } });

describe.each(PRESSES)('ticketing, %s', (_name, press) => {
	beforeAll(async () => {
		await seedTicketing(backend.url, SEED);
		await backend.clearRequests();
		await page.goto(`${till.origin}/ticketing`);
		await page.getByTestId('ticket-type').first().waitFor();
	});

	it('sells the cart once', async () => {
		const type = page.getByTestId('ticket-type').first();
		for (let i = 0; i < 3; i++) await type.getByRole('button', { name: '+' }).click();
		await page.getByLabel('Vásárló E-mail címe (opcionális)').fill('anna@example.hu');
		await closeKeyboard(page);
		await press(page, page.getByRole('button', { name: /^Jegyek Értékesítése/ }), { path: '/api/ticketing/tickets/sell' });
		await expect.poll(() => page.getByTestId('issued-ticket').count()).toBe(3);
		await settled(page);
		const { sells, tickets } = await state();
		expect(sells).toHaveLength(1);
		expect(tickets).toHaveLength(3);
	});

	it("fetches the second ticket's PDF once and no other ticket's", async () => {
		const { tickets } = await state();
		const opened = till.opened().length;
		await press(page, issued(1).getByRole('button', { name: '📄 PDF Jegy' }), { path: `/api/ticketing/tickets/${tickets[1].id}/pdf` });
		await expect.poll(() => page.getByTestId('sale-notice').innerText()).toBe(`✓ Jegy PDF sikeresen letöltve / megnyitva (${tickets[1].barcode})!`);
		await settled(page);
		expect(await Promise.all(tickets.map((t) => sent('GET', `/api/ticketing/tickets/${t.id}/pdf`)))).toEqual([0, 1, 0]);
		expect(till.opened()).toHaveLength(opened + 1);
	});

	it("sends the second ticket's e-mail once and no other ticket's", async () => {
		const { tickets, emails } = await state();
		await press(page, issued(1).getByRole('button', { name: '✉️ E-mail' }), { path: `/api/ticketing/tickets/${tickets[1].id}/send-email` });
		await expect.poll(() => page.getByTestId('sale-notice').innerText()).toBe('Jegy elküldve: anna@example.hu');
		await settled(page);
		expect((await state()).emails.slice(emails.length)).toEqual([{ ticket_id: tickets[1].id, email: 'anna@example.hu' }]);
	});

	it('pairs a wristband once', async () => {
		const { tickets } = await state();
		await tab('🏷️ Karszalag Kiadás').click();
		await page.getByPlaceholder('Olvassa be a papír vagy mobil QR kódot (Enter = ugrás)...').fill(tickets[0].barcode);
		await page.getByPlaceholder('Érintse a fizikai karszalagot az olvasóhoz...').fill('04AB0001');
		await closeKeyboard(page);
		await press(page, page.getByRole('button', { name: 'Karszalag Társítása a Jegyhez →' }), { path: '/api/ticketing/tickets/assign-wristband' });
		await expect.poll(() => page.getByTestId('pair-result').innerText()).toContain('✓ Karszalag sikeresen társítva');
		await settled(page);
		expect((await state()).assignments).toHaveLength(1);
	});

	it('lets a ticket in once at the gate, and records its exit once', async () => {
		const { tickets } = await state();
		await tab('🚪 Beléptető Kapu').click();
		await page.getByRole('button', { name: '🟢 Belépés (Entry)' }).click();
		const field = page.getByPlaceholder('Olvassa be a vonalkódot vagy érintse a karszalagot...');
		await field.fill(tickets[1].barcode);
		await closeKeyboard(page);
		const result = page.getByTestId('scan-result');
		await press(page, page.getByRole('button', { name: 'Érvényesítés' }), { path: '/api/ticketing/scan' });
		await expect.poll(() => result.innerText()).toContain('✓ Belépés engedélyezve');
		await settled(page);
		expect((await state()).scans.map((s) => s.scan_type)).toEqual(['entry']);

		// In already: the gate refuses it and offers its exit.
		await field.fill(tickets[1].barcode);
		await closeKeyboard(page);
		await page.getByRole('button', { name: 'Érvényesítés' }).click();
		const exit = page.getByRole('button', { name: '🚪 Kiléptetés rögzítése most' });
		await exit.waitFor();
		await press(page, exit, { path: '/api/ticketing/scan' });
		await expect.poll(() => result.innerText()).toContain('✓ Kilépés rögzítve');
		await settled(page);
		expect((await state()).scans.map((s) => s.scan_type)).toEqual(['entry', 'entry', 'exit']);
	});

	it("saves the venue's settings once", async () => {
		const before = await sent('POST', '/api/ticketing/venue-config');
		await page.getByRole('button', { name: '⚙️ Helyszín & Férőhely' }).click();
		const dialog = page.getByRole('dialog');
		await dialog.getByLabel('Hatósági Maximális Létszámkorlát (fő):').fill('40');
		await closeKeyboard(page);
		await press(page, dialog.getByRole('button', { name: 'Beállítások Mentése' }), { path: '/api/ticketing/venue-config' });
		await dialog.waitFor({ state: 'detached' });
		await settled(page);
		expect(await sent('POST', '/api/ticketing/venue-config')).toBe(before + 1);
	});

	it('resets the count of those inside once', async () => {
		await page.getByRole('button', { name: '🔄 Napi Zárás / Reset' }).click();
		const dialog = page.getByRole('dialog');
		await press(page, dialog.getByRole('button', { name: /^Igen, nullázom a bent lévőket/ }), { path: '/api/ticketing/reset-inside' });
		const done = page.getByRole('alertdialog');
		await expect.poll(() => done.innerText()).toContain('Sikeres létszám nullázás');
		await settled(page);
		expect((await state()).resets).toHaveLength(1);
		await done.getByRole('button', { name: 'Rendben' }).click();
		await done.waitFor({ state: 'detached' });
	});
});
