import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import { SAMPLE_CARDS } from '$lib/warranty/warrantyRules';
import { EMAIL_CLOSE_MS, WarrantyPage } from './warrantyPage.svelte';

const now = () => new Date('2027-03-10T09:00:00Z');
let page: WarrantyPage;

beforeEach(() => {
	localStorage.clear();
	mockShell({ get_setting: () => null });
	page = new WarrantyPage(now);
});

afterEach(() => {
	page.dispose();
	removeShell();
	vi.useRealTimers();
});

function issueOne(over: Partial<WarrantyPage['form']> = {}) {
	page.openIssue();
	Object.assign(page.form, { productName: 'Galaxy A55', customerName: 'Minta Vevő', ...over });
	return page.issue()!;
}

describe('the warranty page', () => {
	it('opens the form with the fixed brand and type, the default price and today’s date', () => {
		page.openIssue();
		expect(page.form).toMatchObject({ brand: 'Apple', deviceType: 'Okostelefon', price: 149900, condition: 'new', usedMonths: 6, invoiceNumber: 'POS-2026/04', purchaseDate: '2027-03-10' });
		expect(page.months).toBe(24);
		expect(page.expiry).toBe('2029-03-10');
		expect(page.issuable).toBe(false);
		page.form.condition = 'used';
		page.form.usedMonths = 3;
		expect([page.months, page.expiry]).toEqual([3, '2027-06-10']);
	});

	it('puts a new card on top with the brand the seller typed, and keeps it over a reload', () => {
		const card = issueOne({ brand: 'Samsung', deviceType: 'Tablet' });
		expect(card).toMatchObject({ brand: 'Samsung', deviceType: 'Tablet', cardNumber: expect.stringMatching(/^JOT-2027-\d{5}$/) });
		expect(page.cards.map((c) => c.id)).toEqual([card.id, ...SAMPLE_CARDS.map((c) => c.id)]);
		expect(page.issueOpen).toBe(false);
		const reloaded = new WarrantyPage(now);
		expect(reloaded.cards).toEqual(page.cards);
		reloaded.query = 'galaxy a55';
		expect(reloaded.shown.map((c) => c.cardNumber)).toEqual([card.cardNumber]);
	});

	it('never issues a number already listed', () => {
		vi.spyOn(Math, 'random').mockReturnValueOnce(0).mockReturnValueOnce(0).mockReturnValue(0.5);
		expect(issueOne().cardNumber).toBe('JOT-2027-10000');
		expect(issueOne().cardNumber).toBe('JOT-2027-55000');
	});

	it('asks whether to print and opens the preview on yes', () => {
		page.openIssue();
		Object.assign(page.form, { productName: 'iPhone 15', customerName: 'Minta Vevő' });
		const asked: string[] = [];
		page.issueAndAsk((t) => (asked.push(t), true));
		expect(asked).toEqual(['Jótállási jegy sikeresen kiállítva! Szeretné most kinyomtatni?']);
		expect(page.previewOpen).toBe(true);
		expect(page.previewHtml).toContain(page.cards[0].cardNumber);
	});

	it('closes the e-mail dialog 2500 ms after a sending went through', async () => {
		vi.useFakeTimers();
		vi.stubGlobal('fetch', vi.fn(async () => new Response('{"message":"Elküldve"}', { status: 200 })));
		page.openEmail({ ...SAMPLE_CARDS[0], customerEmail: 'vevo@example.com' });
		expect(page.emailAddress).toBe('');
		page.emailAddress = 'vevo@mail.hu';
		await page.sendEmail();
		expect(page.emailSuccess).toBe('Elküldve');
		await vi.advanceTimersByTimeAsync(EMAIL_CLOSE_MS - 1);
		expect(page.emailOpen).toBe(true);
		await vi.advanceTimersByTimeAsync(1);
		expect(page.emailOpen).toBe(false);
	});
});
