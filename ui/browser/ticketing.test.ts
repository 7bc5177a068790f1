// Venue ticketing in Chromium against the real core (loopback host) and the fake backend's
// ticketing service: a sale to one buyer, the gate, inspection, the wristband desk and the
// venue figures.
import { beforeAll, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { header, pagesStorage } from './till';
import { pdfCodes } from './pdfReader';
import { backend, page, seedTicketing, till, TICKETING_TOKEN, ticketingState, useTicketingDesk } from './ticketingDesk';
import { closeKeyboard } from './presses';

const SEED = {
	token: TICKETING_TOKEN,
	types: [
		{ id: 1, name: 'Felnőtt 10 alkalmas', code: 'F10', category: 'multi_entry', price: 4500, total_entries: 10, is_active: true, color: '#0ea5e9' },
		{ id: 2, name: 'Gyerek 2 órás', code: 'GY2', category: 'timed', price: 2500, total_entries: 1, duration_minutes: 120, is_active: true },
		{ id: 3, name: 'Kivezetett jegy', code: 'OLD', category: 'single_entry', price: 100, total_entries: 1, is_active: false }
	],
	venue: { venue_name: 'Élményfürdő', max_capacity: 0, operating_mode: 'continuous' }
};

const state = () => ticketingState(backend.url);

const tab = (name: string) => page.getByRole('tab', { name });
const focusedPlaceholder = () => page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.placeholder ?? '');
const figure = (label: string) => page.locator('.figure', { hasText: label }).locator('dd');

/** A scan at the gate tab, typed by a scanner: the code and Enter. */
async function scan(code: string) {
	const field = page.getByPlaceholder('Olvassa be a vonalkódot vagy érintse a karszalagot...');
	await field.click();
	await page.keyboard.type(`${code}\n`);
	await expect.poll(() => field.inputValue()).toBe('');
	await page.getByRole('button', { name: 'Érvényesítés' }).waitFor();
}

useTicketingDesk({ seed: SEED });

beforeAll(async () => {
	await page.goto(till.origin);
});

describe('ticketing page', () => {
	it('opens from the header with the active types and the figures', async () => {
		await page.locator('.main-nav').getByRole('button', { name: '🎟️ Jegyek' }).click();
		await page.waitForURL(`${till.origin}/ticketing`);
		expect(await page.title()).toBe('Jegyértékesítés & Beléptetés (Dorvo Ticketing)');
		await expect.poll(() => page.getByTestId('ticket-type').count()).toBe(2);
		const adult = page.getByTestId('ticket-type').first();
		expect(await adult.innerText()).toMatch(/Felnőtt 10 alkalmas[\s\S]*🔁 Többszöri belépő · F10[\s\S]*10 belépés[\s\S]*4\s?500\sFt/);
		expect(await page.getByTestId('ticket-type').nth(1).innerText()).toContain('⏱️ 120 perc');
		await expect.poll(() => page.getByTestId('venue-name').innerText()).toBe('Élményfürdő');
		expect(await page.getByTestId('capacity').innerText()).toBe('(Nincs létszámkorlát megadva)');
		// The token came from the core's settings; no page put one into web storage.
		const requests = await backend.requests();
		const stats = requests.filter((r) => r.path === '/api/ticketing/stats' && r.method === 'GET');
		expect(stats.length).toBeGreaterThan(0);
		expect(header(stats[0], 'Authorization')).toBe(`Bearer ${TICKETING_TOKEN}`);
		const stored = await pagesStorage(page);
		expect(stored).not.toContain(TICKETING_TOKEN);
	});

	it('sets the venue capacity in its dialog', async () => {
		await page.getByRole('button', { name: '⚙️ Helyszín & Férőhely' }).click();
		const dialog = page.getByRole('dialog');
		expect(await dialog.getByLabel('Helyszín / Létesítmény neve:').inputValue()).toBe('Élményfürdő');
		expect(await dialog.getByLabel('Hatósági Maximális Létszámkorlát (fő):').inputValue()).toBe('500');
		await dialog.getByLabel('Hatósági Maximális Létszámkorlát (fő):').fill('5');
		await closeKeyboard(page);
		await dialog.getByRole('button', { name: 'Beállítások Mentése' }).click();
		await dialog.waitFor({ state: 'detached' });
		await expect.poll(() => page.getByTestId('capacity').innerText()).toBe('/ 5 fő hatósági max.');
		expect((await state()).venue).toEqual({ venue_name: 'Élményfürdő', max_capacity: 5, operating_mode: 'continuous' });
	});

	it('sells two types to one buyer, the wristband on the first line only', async () => {
		const adult = page.getByTestId('ticket-type').first();
		const child = page.getByTestId('ticket-type').nth(1);
		for (let i = 0; i < 3; i++) await adult.getByRole('button', { name: '+' }).click();
		await child.getByRole('button', { name: '+' }).click();
		expect(await page.getByText('🛒 Jegy Kosár (4 db)').count()).toBe(1);
		expect(await page.getByTestId('cart-total').innerText()).toMatch(/^16\s000\sFt$/);
		await page.getByLabel('Vásárló Neve (opcionális)').fill('Nagy Anna');
		await page.getByLabel('Vásárló E-mail címe (opcionális)').fill('anna&example.hu');
		await closeKeyboard(page);
		await page.getByPlaceholder('Érintse a Mifare Ultralight EV1 karszalagot...').fill('04A1B2C3');
		await page.getByRole('button', { name: /^Jegyek Értékesítése \(16\s000\sFt\) →$/ }).click();
		await expect.poll(() => page.getByTestId('issued-ticket').count()).toBe(4);
		expect(await page.getByTestId('issued').innerText()).toMatch(/✓ Sikeresen kiadva \(4 db\)![\s\S]*Összeg: 16\s000\sFt/);
		expect(await page.getByTestId('issued-ticket').first().innerText()).toMatch(/TK000001[\s\S]*Érvényes[\s\S]*10 belépés maradt[\s\S]*🏷️ NFC: 04A1B2C3[\s\S]*— Nagy Anna/);
		expect(await page.getByTestId('issued-ticket').nth(3).innerText()).toContain('⏱️ Érv.: ');
		const { sells, emails } = await state();
		const common = { customer_name: 'Nagy Anna', customer_email: 'anna@example.hu', send_email: true, immediate_checkin: false };
		expect(sells).toEqual([
			{ ticket_type_id: 1, quantity: 3, nfc_uid: '04A1B2C3', ...common },
			{ ticket_type_id: 2, quantity: 1, ...common }
		]);
		expect(emails.map((e) => e.email)).toEqual(Array(4).fill('anna@example.hu'));
		expect(await page.getByText('🛒 Jegy Kosár (0 db)').count()).toBe(1);
		await expect.poll(() => figure('Eladott jegy').innerText()).toBe('4');
	});

	it('saves and opens a ticket PDF through the core, and sends one by e-mail', async () => {
		const first = page.getByTestId('issued-ticket').first();
		await first.getByRole('button', { name: '📄 PDF Jegy' }).click();
		await expect.poll(() => page.getByTestId('sale-notice').innerText()).toBe('✓ Jegy PDF sikeresen letöltve / megnyitva (TK000001)!');
		const saved = join(till.home, 'Downloads', 'jegy-TK000001.pdf');
		// The stand-in's ticket: a PDF whose QR code reads back the ticket's code.
		expect(pdfCodes(saved)).toEqual(['TK000001']);
		// The till's stand-in opener notes what it was asked to open.
		await expect.poll(() => till.opened()).toContain(saved);
		await page.getByTestId('issued-ticket').nth(1).getByRole('button', { name: '✉️ E-mail' }).click();
		await expect.poll(() => page.getByTestId('sale-notice').innerText()).toBe('Jegy elküldve: anna@example.hu');
		expect((await state()).emails.at(-1)).toEqual({ ticket_id: 2, email: 'anna@example.hu' });
	});

	it('lets a ticket in at the gate and out again, and shows a refused scan', async () => {
		await tab('🚪 Beléptető Kapu').click();
		await expect.poll(focusedPlaceholder).toBe('Olvassa be a vonalkódot vagy érintse a karszalagot...');
		const result = page.getByTestId('scan-result');
		await scan('TK000001');
		await expect.poll(() => result.innerText()).toMatch(/✓ Belépés engedélyezve[\s\S]*Jegytípus: Felnőtt 10 alkalmas[\s\S]*Kód: TK000001 • Karszalag: 04A1B2C3 • Név: Nagy Anna[\s\S]*Hátralévő belépések: 9 db/);
		await page.getByRole('button', { name: '🟢 Belépés (Entry)' }).click();
		await scan('04A1B2C3');
		await expect.poll(() => result.innerText()).toContain('✕ A jegy tulajdonosa már bent tartózkodik');
		expect(await result.getAttribute('class')).toContain('bad');
		await page.getByRole('button', { name: '🚪 Kiléptetés rögzítése most' }).click();
		await expect.poll(() => result.innerText()).toContain('✓ Kilépés rögzítve');
		expect(await page.getByRole('button', { name: '🚪 Kiléptetés rögzítése most' }).count()).toBe(0);
		await scan('NINCS-ILYEN');
		await expect.poll(() => result.innerText()).toBe('✕ Beolvasás sikertelen');
		const scans = (await state()).scans;
		expect(scans[0]).toEqual({ barcode: 'TK000001', nfc_uid: 'TK000001', scan_type: 'auto', gate_name: 'Főbejárat 1', scanned_by_user: 'Teszt Elek' });
		expect(scans[2]).toMatchObject({ barcode: '04A1B2C3', scan_type: 'exit' });
		await expect.poll(() => figure('Mai belépés').innerText()).toBe('1');
		expect(await figure('Mai kilépés').innerText()).toBe('1');
		// The ticket already inside and the code never issued.
		expect(await figure('Elutasított').innerText()).toBe('2');
	});

	it('inspects a ticket by its wristband without using an entry', async () => {
		await tab('🔍 Jegyellenőr').click();
		await expect.poll(focusedPlaceholder).toBe('Vonalkód vagy Mifare karszalag érintése...');
		await page.keyboard.type('04A1B2C3\n');
		const result = page.getByTestId('inspect-result');
		await expect.poll(() => result.innerText()).toMatch(/🛡️ Érvényes jegy/);
		const text = await result.innerText();
		for (const row of [
			/Jegytípus:\s+Felnőtt 10 alkalmas/,
			/Vonalkód:\s+TK000001/,
			/Mifare Karszalag UID:\s+🏷️ 04A1B2C3/,
			/Látogató neve:\s+Nagy Anna/,
			/Bent tartózkodik:\s+Nem \(Kilépett vagy még nem lépett be\)/,
			/Hátralévő alkalmak:\s+9 db/,
			/Összes ellenőrzés\/belépés:\s+4 alkalom/
		])
			expect(text).toMatch(row);
		expect(await page.getByPlaceholder('Vonalkód vagy Mifare karszalag érintése...').inputValue()).toBe('');
	});

	it('pairs a wristband from the issued list, and shows refused pairings', async () => {
		await tab('🎫 Értékesítés').click();
		await page.getByTestId('issued-ticket').nth(1).getByRole('button', { name: '🏷️ Karszalag' }).click();
		const code = page.getByPlaceholder('Olvassa be a papír vagy mobil QR kódot (Enter = ugrás)...');
		expect(await code.inputValue()).toBe('TK000002');
		await expect.poll(focusedPlaceholder).toBe('Érintse a fizikai karszalagot az olvasóhoz...');
		// The reader types the UID and a line end: the pair goes at once.
		await page.keyboard.type('04FFEE01\n');
		const result = page.getByTestId('pair-result');
		await expect.poll(() => result.innerText()).toMatch(/✓ Karszalag sikeresen társítva[\s\S]*Jegytípus: Felnőtt 10 alkalmas[\s\S]*Karszalag: 04FFEE01[\s\S]*Látogató: Nagy Anna/);
		await expect.poll(focusedPlaceholder).toBe('Olvassa be a papír vagy mobil QR kódot (Enter = ugrás)...');
		expect((await state()).assignments[0]).toEqual({
			barcode: 'TK000002',
			nfc_uid: '04FFEE01',
			gate_name: 'Pénztár / Karszalag Kiadó',
			assigned_by_user: 'Teszt Elek'
		});

		// An unknown ticket: the page's own words, and the ticket field again.
		await page.keyboard.type('XX-404\n');
		await expect.poll(focusedPlaceholder).toBe('Érintse a fizikai karszalagot az olvasóhoz...');
		await page.keyboard.type('04000009\n');
		await expect.poll(() => page.getByTestId('pair-error').innerText()).toBe(
			"Nem található érvényes jegy ezzel a vonalkóddal: 'XX-404'. Ellenőrizze a kódot vagy adja el a jegyet az Eladás fülön!"
		);
		expect(await result.innerText()).toContain('✕ Sikertelen karszalag kiadás');
		await expect.poll(focusedPlaceholder).toBe('Olvassa be a papír vagy mobil QR kódot (Enter = ugrás)...');

		// A wristband that belongs to another ticket: the backend's words, and the UID field.
		await page.getByRole('button', { name: '🔄 Új jegy' }).click();
		await page.keyboard.type('TK000003\n');
		await page.keyboard.type('04FFEE01\n');
		await expect.poll(() => page.getByTestId('pair-error').innerText()).toBe('Ez a karszalag UID már egy másik jegyhez tartozik');
		await expect.poll(focusedPlaceholder).toBe('Érintse a fizikai karszalagot az olvasóhoz...');
		expect((await state()).tickets.find((t) => t.barcode === 'TK000003')?.nfc_uid).toBeUndefined();
	});

	it('refreshes the figures every 5 s and marks the warning level, then resets', async () => {
		await tab('🚪 Beléptető Kapu').click();
		for (const code of ['TK000001', 'TK000002', 'TK000003']) {
			await scan(code);
			await expect.poll(() => page.getByTestId('scan-result').innerText()).toContain('✓ Belépés engedélyezve');
		}
		await expect.poll(() => page.getByTestId('occupancy-percent').innerText()).toBe('Telítettség: 60,0%');
		expect(await page.getByTestId('occupancy-percent').getAttribute('class')).not.toMatch(/warning|danger/);
		// Another gate lets the fourth in; the page learns it by itself.
		const other = await fetch(`${backend.url}/api/ticketing/scan`, {
			method: 'POST',
			headers: { Authorization: `Bearer ${TICKETING_TOKEN}`, 'Content-Type': 'application/json' },
			body: JSON.stringify({ barcode: 'TK000004', nfc_uid: 'TK000004', scan_type: 'entry', gate_name: 'Déli kapu' })
		});
		expect((await other.json()).granted).toBe(true);
		await expect.poll(() => page.getByTestId('occupancy-percent').innerText(), { timeout: 8_000 }).toBe('Telítettség: 80,0%');
		expect(await page.getByTestId('occupancy-percent').getAttribute('class')).toContain('warning');
		expect(await page.getByTestId('occupancy-bar').getAttribute('class')).toContain('warning');
		expect(await page.getByTestId('inside-now').innerText()).toBe('4');
		expect(await page.getByRole('alert').filter({ hasText: 'FIGYELEM' }).count()).toBe(0);

		await page.getByRole('button', { name: '🔄 Napi Zárás / Reset' }).click();
		const dialog = page.getByRole('dialog');
		expect(await dialog.getByLabel('Nullázás Indoka (Audit Naplóhoz):').inputValue()).toBe('Napi zárás (minden vendég kiléptetve)');
		await closeKeyboard(page);
		await dialog.getByRole('button', { name: 'Igen, nullázom a bent lévőket (4 fő)' }).click();
		await expect.poll(() => page.getByText('Sikeres létszám nullázás: 4 bent lévő jegy kiléptetve! Jelenlegi bent lévők: 0 fő.').count()).toBe(1);
		await expect.poll(() => page.getByTestId('inside-now').innerText()).toBe('0');
	});

	it('keeps only the unsold tickets when the second type of a cart fails', async () => {
		await seedTicketing(backend.url, { ...SEED, failing_sales: [2] });
		// The reset's alert is still up.
		await page.getByRole('button', { name: 'Rendben' }).click();
		await tab('🎫 Értékesítés').click();
		await page.getByTestId('ticket-type').first().getByRole('button', { name: '+' }).click();
		await page.getByTestId('ticket-type').nth(1).getByRole('button', { name: '+' }).click();
		const sell = page.getByRole('button', { name: /^Jegyek Értékesítése/ });
		await sell.click();
		const error = page.getByTestId('ticketing-error');
		await expect.poll(() => error.innerText()).toBe(
			'Részben sikertelen értékesítés! Kiadva: Felnőtt 10 alkalmas × 1. Nem kiadva: Gyerek 2 órás × 1 (Server Error). A kosárban csak a ki nem adott jegyek maradtak.'
		);
		expect(await page.getByTestId('cart-line').allInnerTexts()).toEqual([expect.stringMatching(/^Gyerek 2 órás × 1/)]);
		expect(await page.getByTestId('issued').innerText()).toMatch(/✓ Sikeresen kiadva \(1 db\)![\s\S]*Összeg: 4\s?500\sFt/);
		// Pressed again, only the unsold type is asked for.
		await sell.click();
		await expect.poll(async () => (await state()).sells.length).toBe(3);
		await expect.poll(() => error.innerText()).toBe('Server Error');
		const { sells, tickets } = await state();
		expect(sells.map((b) => [b.ticket_type_id, b.quantity])).toEqual([[1, 1], [2, 1], [2, 1]]);
		expect(tickets).toHaveLength(1);
	});

	it('asks in its dialog for the address of a ticket sold without one', async () => {
		await page.getByTestId('issued-ticket').first().getByRole('button', { name: '✉️ E-mail' }).click();
		const dialog = page.getByRole('dialog', { name: 'Vevő e-mail címe' });
		expect(await dialog.innerText()).toContain('Adja meg a vevő érvényes e-mail címét a jegy kiküldéséhez:');
		const field = dialog.getByLabel('E-mail cím');
		expect(await field.inputValue()).toBe('');
		await field.fill('bela&example.hu');
		await closeKeyboard(page);
		await dialog.getByRole('button', { name: 'Rendben' }).click();
		await dialog.waitFor({ state: 'detached' });
		await expect.poll(() => page.getByTestId('sale-notice').innerText()).toBe('Jegy elküldve: bela@example.hu');
		const { emails, tickets } = await state();
		expect(emails.at(-1)).toEqual({ ticket_id: tickets[0].id, email: 'bela@example.hu' });
	});

	it('leaves its title behind when another page is shown', async () => {
		const nav = page.locator('.main-nav');
		await nav.getByRole('button', { name: 'Készlet' }).click();
		await page.waitForURL(`${till.origin}/stock`);
		await expect.poll(() => page.title()).toBe('Dorvo Vella • POS');
		await nav.getByRole('button', { name: 'Több' }).click();
		await page.getByRole('menuitem', { name: 'Címkenyomtatás' }).click();
		await page.waitForURL(`${till.origin}/labels`);
		await expect.poll(() => page.title()).toBe('Címkenyomtatás - Dorvo POS');
		await nav.getByRole('button', { name: '🎟️ Jegyek' }).click();
		await expect.poll(() => page.title()).toBe('Jegyértékesítés & Beléptetés (Dorvo Ticketing)');
	});
});
