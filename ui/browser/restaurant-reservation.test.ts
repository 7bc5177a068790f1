// A new reservation on the restaurant page, in Chromium against the real core and the stand-in
// backend's restaurant service: what cannot be a booking (guests below one or not whole, a name
// too long, a phone that is no number) is refused with its reason and nothing reaches the backend;
// a booking that can be one is sent as typed.
import { describe, expect, it } from 'vitest';
import { backend, fill as fillField, page, tablesInRow, TEREM, useRestaurant } from './restaurant';

const FLOOR = {
	zones: [TEREM],
	tables: tablesInRow([
		[11, 1, 4],
		[13, 3, 2]
	])
};

const dialog = () => page.getByRole('dialog', { name: 'Új Asztalfoglalás Rögzítése' });
const sentReservations = async () =>
	(await backend.requests()).filter((r) => r.method === 'POST' && r.path === '/api/hospitality/reservations');

const fill = (label: string, value: string) => fillField(page, dialog().getByLabel(label), value);

useRestaurant(FLOOR, 3);

describe('a new reservation', () => {
	it('sends nothing for what cannot be booked, and says why', async () => {
		await page.getByRole('button', { name: 'Foglalások (0)' }).click();
		await page.getByRole('dialog', { name: 'Asztalfoglalások Kezelése' }).getByRole('button', { name: '+ Új Foglalás' }).click();
		await dialog().getByLabel('Asztal Kiválasztása *').selectOption({ label: '#3 - 2 fős' });
		await fill('Vendég Neve *', 'Kovács Anna');
		const cases = [
			{ guests: '-3', phone: '', says: 'A vendégek száma 1 és 50 közötti egész szám lehet!' },
			{ guests: '0', phone: '', says: 'A vendégek száma 1 és 50 közötti egész szám lehet!' },
			{ guests: '2.5', phone: '', says: 'A vendégek száma 1 és 50 közötti egész szám lehet!' },
			{ guests: '', phone: '', says: 'A vendégek száma 1 és 50 közötti egész szám lehet!' },
			{
				guests: '3',
				phone: 'abc',
				says: 'Érvénytelen telefonszám. Magyar (pl. +36 30 123 4567 vagy 06 30 123 4567) vagy nemzetközi (+ és országkód) számot adjon meg.'
			}
		];
		for (const c of cases) {
			await fill('Vendégek Száma', c.guests);
			await fill('Telefonszám', c.phone);
			await dialog().getByRole('button', { name: 'Foglalás Mentése' }).click();
			const message = page.locator('#confirm-dialog-message');
			await expect.poll(() => message.innerText(), { message: JSON.stringify(c) }).toBe(c.says);
			await page.getByRole('button', { name: 'Rendben' }).click();
			await message.waitFor({ state: 'detached' });
			expect(await dialog().count()).toBe(1);
		}
		expect(await sentReservations()).toEqual([]);
		expect((await (await fetch(`${backend.url}/__fake/hospitality`)).json()).reservations).toEqual([]);
	});

	it('refuses a time gone by and leaves the table free', async () => {
		// The shop's clock, a minute ago and a day ago: both are gone whatever the hour.
		const shop = (at: number) => {
			const parts = new Intl.DateTimeFormat('sv-SE', {
				timeZone: 'Europe/Budapest',
				year: 'numeric',
				month: '2-digit',
				day: '2-digit',
				hour: '2-digit',
				minute: '2-digit',
				hourCycle: 'h23'
			}).format(new Date(at));
			const [date, time] = parts.split(' ');
			return { date, time };
		};
		const yesterday = { date: shop(Date.now() - 86_400_000).date, time: '18:00' };
		const minuteAgo = shop(Date.now() - 60_000);
		await fill('Vendégek Száma', '2');
		await fill('Telefonszám', '');
		for (const when of [yesterday, minuteAgo]) {
			await dialog().getByLabel('Dátum *').fill(when.date);
			await dialog().getByLabel('Kezdési Idő *').fill(when.time);
			await dialog().getByRole('button', { name: 'Foglalás Mentése' }).click();
			const message = page.locator('#confirm-dialog-message');
			await expect
				.poll(() => message.innerText())
				.toBe(`A foglalás időpontja (${when.date} ${when.time}) már elmúlt, jövőbeli időpontot adj meg!`);
			await page.getByRole('button', { name: 'Rendben' }).click();
			await message.waitFor({ state: 'detached' });
		}
		expect(await sentReservations()).toEqual([]);
		const { reservations, tables } = await (await fetch(`${backend.url}/__fake/hospitality`)).json();
		expect([reservations, tables.find((t: any) => t.id === 13).status]).toEqual([[], 'free']);
		// The next booking starts from a time to come.
		await dialog().getByLabel('Dátum *').fill(shop(Date.now() + 86_400_000).date);
	});

	it('keeps the name and the phone within their fields', async () => {
		await fill('Vendég Neve *', 'N'.repeat(150));
		expect(await dialog().getByLabel('Vendég Neve *').inputValue()).toHaveLength(100);
		await fill('Telefonszám', `+36 30 123 4567${'0'.repeat(40)}`);
		expect((await dialog().getByLabel('Telefonszám').inputValue()).length).toBeLessThanOrEqual(32);
	});

	it('books what can be a booking, with the guests and the phone as typed', async () => {
		await fill('Vendég Neve *', ' Kovács Anna ');
		await fill('Vendégek Száma', '3');
		await fill('Telefonszám', '06 30 123 4567');
		await dialog().getByRole('button', { name: 'Foglalás Mentése' }).click();
		await dialog().waitFor({ state: 'detached' });
		await expect.poll(async () => (await sentReservations()).length).toBe(1);
		const [reservation] = (await (await fetch(`${backend.url}/__fake/hospitality`)).json()).reservations;
		expect(reservation).toMatchObject({ table_id: 13, guest_name: 'Kovács Anna', guest_count: 3, guest_phone: '06 30 123 4567' });
	});
});
