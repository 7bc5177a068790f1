// The repair desk and the warranty page in Chromium through the loopback host, against the
// fake backend's repair desk: a repair taken in with an IMEI check, its history and its
// worksheet printed; a phone that is no number and an IMEI with letters or too short refused
// before anything is sent; a customer's name of 500 characters kept inside the list and the
// worksheet's preview; a warranty card issued at a price in whole forints, found again after a
// reload and in a fresh browser profile against the same till, and printed.
import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { keepScreenshot } from './till';
import { backend, fillIntake, fillLabelled, page, seen, till, useRepairDesk } from './repairDesk';
import { closeKeyboard } from './presses';
import { itOnEachScreen } from './screen';

const KNOWN_IMEI = '358240051111110';
const HOSTILE_LOGO = '<svg viewBox="0 0 4 4" onload="parent.__DORVO_SHELL__.invoke(\'save_setting\')"><script>steal()</script><rect width="4" height="4" fill="#0a0"/></svg>';

const repairs = {
	service: { store_name: 'Mobil Pont', company_name: 'Mobil Pont Kft.', service_phone: '+36 1 555 0100', logo_svg: HOSTILE_LOGO },
	notes: [
		{
			pid: 'rn-1',
			ticket_number: 'SZ-01001',
			status: 'in_repair',
			created_at: '2026-09-01T08:00:00Z',
			customer_name: 'Kiss Anna',
			customer_phone: '+36301112222',
			device_type: 'smartphone',
			device_brand: 'Samsung',
			device_model: 'Galaxy S23',
			issue_description: 'Nem tölt',
			estimated_cost: 18000,
			history: [
				{ status: 'received', notes: 'Átvéve', created_at: '2026-09-01T08:00:00Z' },
				{ status: 'diagnosed', notes: 'Töltőcsatlakozó hibás', created_at: '2026-09-02T09:00:00Z' },
				{ status: 'in_repair', notes: '', created_at: '2026-09-03T10:00:00Z' }
			]
		},
		{
			pid: 'rn-2',
			ticket_number: 'SZ-01002',
			status: 'received',
			created_at: '2026-09-04T08:00:00Z',
			// Words and one unbroken run: neither may push the row or the preview's head wider.
			customer_name: `${'Kovácsné Szentgyörgyi '.repeat(12)}${'Á'.repeat(236)}`,
			customer_phone: '+36301113333',
			device_type: 'smartphone',
			device_brand: 'Apple',
			device_model: 'iPhone 12',
			issue_description: 'Betört kijelző',
			history: []
		}
	],
	imei: { [KNOWN_IMEI]: { device_make: 'Apple', device_model: 'iPhone 13 Pro', device_type: 'Smartphone' } }
};

const fillField = (label: string, value: string) => fillLabelled(page, label, value);

const printed = () => seen.filter((c) => c.cmd === 'print_window').length;

useRepairDesk(repairs);

describe('the repair desk', () => {
	it('shows a ticket’s history newest first', async () => {
		await page.locator('.main-nav').getByRole('button', { name: 'Javítások', exact: true }).click();
		await page.waitForURL(`${till.origin}/repairs`);
		expect(await page.title()).toBe('Javítások - Dorvo POS');
		const row = page.locator('li.ticket[data-pid="rn-1"]');
		await expect.poll(() => row.locator('.badge').first().textContent()).toBe('Javítás alatt');
		await row.getByRole('button', { name: 'Részletek megjelenítése' }).click();
		const entries = row.locator('.timeline li');
		await expect.poll(() => entries.count()).toBe(3);
		expect(await entries.locator('.badge').allTextContents()).toEqual(['Javítás alatt', 'Diagnosztizálva', 'Beérkezett']);
		await row.getByRole('button', { name: 'Részletek megjelenítése' }).click();
		await expect.poll(() => entries.count()).toBe(0);
	});

	it('takes a repair in with an IMEI check and prints its worksheet', async () => {
		await page.getByRole('button', { name: 'Új javítás átvétele' }).click();
		await fillField('Ügyfél neve *', 'Nagy Béla');
		await fillField('Telefonszám *', '+36 30 999 8877');
		await page.getByLabel('IMEI szám (15 számjegy)').fill(KNOWN_IMEI);
		await page.getByLabel('Márka *').focus(); // the IMEI field loses the focus
		await expect.poll(() => page.locator('.hint.ok').textContent()).toBe('Eszköz adatai kitöltve.');
		expect(await page.getByLabel('Márka *').inputValue()).toBe('Apple');
		expect(await page.getByLabel('Modell *').inputValue()).toBe('iPhone 13 Pro');
		await fillField('Hiba részletes leírása *', 'Betört kijelző <b>sürgős</b>');
		await page.getByRole('button', { name: 'Jegy rögzítése & Munkalap nyomtatása' }).click();

		const dialog = page.getByRole('dialog', { name: 'Szerviz Munkalap' });
		await dialog.waitFor();
		expect(await page.locator('.ui-flash').first().textContent()).toBe('Javítási jegy sikeresen rögzítve!');
		const frame = dialog.locator('iframe');
		expect(await frame.getAttribute('title')).toBe('Javítási Munkalap Nyomtatási Előnézet');
		expect(await frame.getAttribute('sandbox')).toBe('allow-scripts');
		const srcdoc = (await frame.getAttribute('srcdoc'))!;
		expect(srcdoc).toContain('Betört kijelző &lt;b&gt;sürgős&lt;/b&gt;');
		expect(srcdoc).toContain('fill="#0a0"');
		expect(srcdoc).not.toMatch(/onload|steal\(\)/);
		const sent = (await backend.requests()).filter((r) => r.method === 'POST' && r.path === '/api/repair-notes');
		expect(JSON.parse(sent[0].body)).toMatchObject({ customer_name: 'Nagy Béla', device_brand: 'Apple', imei: KNOWN_IMEI, device_type: 'smartphone' });
		const number = (await dialog.locator('.doc-sub strong').textContent())!;
		expect(number).toMatch(/^SZ-\d{5}$/);

		// A print request from anything but the preview frame is not obeyed. A listener added
		// now hears the message after the page's own; an obeyed print would have put the
		// worksheet up for printing by then.
		await page.evaluate(
			() =>
				new Promise<void>((heard) => {
					window.addEventListener('message', () => heard(), { once: true });
					window.postMessage({ type: 'POS_TRIGGER_PRINT' }, '*');
				})
		);
		expect(await page.locator('#pos-print-root').count()).toBe(0);
		expect(printed()).toBe(0);
		expect(await dialog.count()).toBe(1);

		await dialog.getByRole('button', { name: 'Megnyitás böngészőben' }).click();
		// The till's stand-in opener notes what it was asked to open.
		await expect.poll(() => till.opened()).toEqual([expect.stringMatching(new RegExp(`munkalap-${number}-.*\\.html$`))]);
		expect(readFileSync(till.opened()[0], 'utf8')).toContain(`Javítási Munkalap - ${number}`);

		// The worksheet's own print button, inside the preview frame, is.
		await dialog.frameLocator('iframe').locator('#pos-doc-print').click();
		await expect.poll(printed).toBe(1);
		expect(await dialog.count()).toBe(0);
		expect(await page.locator('#pos-print-root').innerText()).toContain(number);
		await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
		await expect.poll(() => page.locator(`li.ticket .number:text-is("${number}")`).count()).toBe(1);
	});

	it('takes the on-screen keyboard away with the saved intake, off the worksheet\'s buttons', async () => {
		await page.getByRole('button', { name: 'Új javítás átvétele' }).click();
		await fillIntake(page, { phone: '+36 30 111 2233', brand: 'Xiaomi', model: 'Redmi Note 12', issue: 'Nem kapcsol be' });
		// The last field typed is the name, its keyboard still open when the ticket is saved.
		await page.getByLabel('Ügyfél neve *', { exact: true }).fill('Szabó Ilona');
		const keyboard = page.getByRole('region', { name: 'Képernyő billentyűzet' });
		await keyboard.waitFor();
		await page.getByRole('button', { name: 'Jegy rögzítése & Munkalap nyomtatása' }).click();
		const dialog = page.getByRole('dialog', { name: 'Szerviz Munkalap' });
		await dialog.waitFor();
		await keyboard.waitFor({ state: 'detached' });
		for (const name of ['Megnyitás böngészőben', 'Bezárás']) {
			const button = dialog.getByRole('button', { name, exact: true });
			const reached = await button.evaluate((el) => {
				const r = el.getBoundingClientRect();
				const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
				return !!hit && el.contains(hit);
			});
			expect(reached, name).toBe(true);
		}
		await dialog.getByRole('button', { name: 'Bezárás', exact: true }).click();
		await dialog.waitFor({ state: 'detached' });
	});
});

describe('what the intake refuses before sending', () => {
	const lookups = async () => (await backend.requests()).filter((r) => r.path === '/api/imei/lookup').length;
	const tickets = async () => (await backend.requests()).filter((r) => r.method === 'POST' && r.path === '/api/repair-notes').length;

	it('takes digits only into the IMEI field and says why a short one is not looked up', async () => {
		await page.getByRole('button', { name: 'Új javítás átvétele' }).click();
		const imei = page.getByLabel('IMEI szám (15 számjegy)');
		expect(await imei.getAttribute('inputmode')).toBe('numeric');
		await imei.pressSequentially('3582abc');
		await closeKeyboard(page);
		expect(await imei.inputValue()).toBe('3582');
		expect(await page.locator('.hint.bad').textContent()).toBe('Az IMEI szám csak számjegyekből állhat.');
		const before = await lookups();
		await imei.fill('35824005111111');
		await closeKeyboard(page);
		await page.getByRole('button', { name: 'Keresés' }).click();
		await expect.poll(() => page.locator('.hint.bad').textContent()).toBe(
			'Az IMEI szám legalább 15 számjegy, ez csak 14: rövidebbet nem keresünk.'
		);
		expect(await lookups()).toBe(before);
	});

	it('refuses a phone that is no number and an IMEI too short, sending no ticket', async () => {
		// The form still holds the 14 digits of the test before.
		const before = await tickets();
		await fillIntake(page, { name: 'Szabó Gál', brand: 'Apple', model: 'iPhone 12', issue: 'Nem kapcsol be' });
		for (const [phone, says] of [
			['abc', 'Érvénytelen telefonszám. Magyar (pl. +36 30 123 4567 vagy 06 30 123 4567) vagy nemzetközi (+ és országkód) számot adjon meg.'],
			['+36 30 123 4567', 'Az IMEI szám 15 számjegyből áll (a szoftververziót is hordozó IMEISV 16-ból). Javítsa, vagy hagyja üresen a mezőt!']
		]) {
			await fillField('Telefonszám *', phone);
			await page.getByRole('button', { name: 'Jegy rögzítése & Munkalap nyomtatása' }).click();
			const message = page.locator('#confirm-dialog-message');
			await expect.poll(() => message.textContent()).toBe(says);
			await page.getByRole('button', { name: 'Rendben' }).click();
			await message.waitFor({ state: 'detached' });
		}
		expect(await tickets()).toBe(before);
		await page.getByRole('button', { name: 'Mégse' }).click();
	});
});

describe('a customer’s name of 500 characters', () => {
	itOnEachScreen('stays inside the ticket row and the worksheet preview’s head at $width×$height', () => page, async ({ width, height }) => {
		const row = page.locator('li.ticket[data-pid="rn-2"]');
		await row.waitFor();
		const customer = row.locator('.customer');
		expect(await customer.getAttribute('title')).toMatch(/^Kovácsné Szentgyörgyi .*Á · \+36301113333$/);
		const inside = (outer: string, inner: string) =>
			page.evaluate(
				([o, i]) => {
					const box = document.querySelector(o)!.getBoundingClientRect();
					return [...document.querySelectorAll(i)]
						.map((e) => e.getBoundingClientRect())
						.filter((r) => r.left < box.left - 0.5 || r.right > box.right + 0.5).length;
				},
				[outer, inner]
			);
		expect(await inside('li.ticket[data-pid="rn-2"]', 'li.ticket[data-pid="rn-2"] .row *')).toBe(0);
		expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
		await keepScreenshot(page, `repairs-${width}x${height}.png`);

		await row.getByRole('button', { name: 'Nyomtatás / PDF' }).click();
		const preview = page.getByRole('dialog', { name: 'Szerviz Munkalap' });
		await preview.waitFor();
		expect(await inside('.ui-dialog', '.ui-dialog-head, .ui-dialog-head *')).toBe(0);
		// The head keeps to two lines of the name, leaving the worksheet its room.
		expect((await preview.locator('.ui-dialog-head').boundingBox())!.height).toBeLessThan(120);
		expect(await preview.locator('.preview-about').getAttribute('title')).toContain('Á'.repeat(236));
		await keepScreenshot(page, `repairs-preview-${width}x${height}.png`);
		await preview.getByRole('button', { name: 'Bezárás' }).click();
		await preview.waitFor({ state: 'detached' });
	});
});

describe('the warranty page', () => {
	let cardNumber = '';

	it('issues a card with the brand typed, and prints it', async () => {
		await page.locator('.main-nav').getByRole('button', { name: 'Több' }).click();
		await page.getByRole('menuitem', { name: 'Jótállás (151/2003)' }).click();
		await page.waitForURL(`${till.origin}/warranty`);
		expect(await page.title()).toBe('Jótállás (151/2003) - Dorvo POS');
		await page.getByRole('button', { name: 'Új Jótállási Jegy Pultnál' }).click();
		const form = page.getByRole('dialog', { name: 'Új Jótállási Jegy Kiállítása (Pult)' });
		expect(await form.getByTestId('warranty-notice').innerText()).toContain('100 001 - 250 000 Ft: 2 év kötelező jótállás');
		await fillField('Termék megnevezése *', 'Galaxy Tab S9');
		await fillField('Gyártó / Márka', 'Samsung');
		await fillField('Eszköz típusa', 'Tablet');
		await fillField('Vásárló teljes neve *', 'Tóth Eszter');
		// Not a multiple of 100: the field takes any whole forint.
		await fillField('Bruttó eladási ár (Ft) *', '129990');
		await form.getByRole('button', { name: 'Jótállási Jegy Kiállítása & Nyomtatása' }).click();
		const ask = page.getByRole('alertdialog', { name: 'Jótállási jegy sikeresen kiállítva! Szeretné most kinyomtatni?' });
		await ask.getByRole('button', { name: 'Megerősítés' }).click();
		const preview = page.getByRole('dialog', { name: 'Hivatalos Jótállási Jegy (151/2003)' });
		await preview.waitFor();
		cardNumber = (await preview.locator('.doc-sub strong').textContent())!;
		expect(cardNumber).toMatch(new RegExp(`^JOT-${new Date().getUTCFullYear()}-\\d{5}$`));
		expect(await preview.locator('iframe').getAttribute('srcdoc')).toContain('Samsung (Tablet)');
		const before = printed();
		await preview.getByRole('button', { name: 'Nyomtatás / PDF' }).click();
		await expect.poll(printed).toBe(before + 1);
		expect(await page.locator('#pos-print-root').innerText()).toContain(cardNumber);
		await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
	});

	it('finds the card, and finds it again after a reload', async () => {
		const search = page.getByRole('searchbox', { name: 'Keresés' });
		for (let round = 0; round < 2; round++) {
			await search.fill(cardNumber.toLowerCase());
			const rows = page.locator('tbody tr[data-card]');
			await expect.poll(() => rows.count()).toBe(1);
			expect(await rows.first().getAttribute('data-card')).toBe(cardNumber);
			expect(await rows.first().innerText()).toContain('Tóth Eszter');
			if (round === 0) {
				await page.reload();
				await page.locator('.main-nav').waitFor();
			}
		}
		await search.fill('nincs ilyen');
		await expect.poll(() => page.locator('tbody td.none').textContent()).toBe('Nincs találat a megadott feltételekkel.');
	});

	it('keeps the card in pos.db, where a fresh browser profile finds it', async () => {
		expect(till.sql(`SELECT customer_name || '|' || purchase_price FROM warranty_cards WHERE card_number = '${cardNumber}'`)).toEqual(['Tóth Eszter|129990.0']);
		// Another profile: no local storage, no cookie, nothing of the first one's.
		const profile = await till.browser.newContext({ viewport: { width: 1280, height: 800 } });
		try {
			const other = await profile.newPage();
			await other.goto(till.address);
			await other.locator('.main-nav').waitFor();
			await other.locator('.main-nav').getByRole('button', { name: 'Több' }).click();
			await other.getByRole('menuitem', { name: 'Jótállás (151/2003)' }).click();
			await other.waitForURL(`${till.origin}/warranty`);
			const rows = other.locator('tbody tr[data-card]');
			await expect.poll(() => rows.count()).toBe(1);
			expect(await rows.first().getAttribute('data-card')).toBe(cardNumber);
			expect(await rows.first().innerText()).toContain('Tóth Eszter');
			expect(await other.evaluate(() => Object.keys(localStorage))).not.toContain('dorvo_warranty_cards');
		} finally {
			await profile.close();
		}
	});
});
