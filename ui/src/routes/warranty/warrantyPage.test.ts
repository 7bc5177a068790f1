import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { get } from 'svelte/store';
import { dialogRequest, resolveDialog } from '$lib/dialogRequest';
import { codedRefusal, mockShell, removeShell } from '$lib/testing/mockShell';
import { SAMPLE_CARDS } from '$lib/testing/warrantyCards';
import { STORAGE_KEY } from '$lib/warranty/cardStorage';
import { toRecord } from '$lib/warranty/cardStore';
import type { WarrantyCard } from '$lib/warranty/warrantyRules';
import { IMEI_CHECK_DIGIT_REFUSED, IMEI_LENGTH_REFUSED } from '$lib/repairs/imeiCheck';
import { PHONE_INVALID } from '$lib/phoneNumber';
import { EMAIL_CLOSE_MS, NOT_SAVED, WarrantyPage, leftInBrowser } from './warrantyPage.svelte';
import IssueDialog from './IssueDialog.svelte';

const now = () => new Date('2027-03-10T09:00:00Z');
type Row = Record<string, unknown>;
type Handlers = Parameters<typeof mockShell>[0];

/** The till's table as the core keeps it: one card per number, the same card saved again answered as stored. */
function till(rows: Row[] = [], more: Handlers = {}) {
	const invoke = mockShell({
		get_setting: () => null,
		get_warranty_cards: () => [...rows].reverse(),
		save_warranty_card: ({ card }) => {
			const c = card as Row;
			const held = rows.find((r) => r.card_number === c.card_number);
			if (held && held.card_id !== c.card_id)
				throw codedRefusal(`Ez a jótállási jegy sorszám már foglalt: ${c.card_number}`, 'warranty_number_taken');
			if (!held) rows.push(c);
			return held ?? c;
		},
		...more
	});
	const saved = () => invoke.mock.calls.filter(([c]) => c === 'save_warranty_card').map(([, a]) => (a.card as Row).card_number);
	return { rows, invoke, saved };
}

let page: WarrantyPage;

beforeEach(() => {
	localStorage.clear();
	page = new WarrantyPage(now);
});

afterEach(() => {
	page.dispose();
	removeShell();
	vi.restoreAllMocks();
	vi.useRealTimers();
});

function fill(over: Partial<WarrantyPage['form']> = {}) {
	page.openIssue();
	Object.assign(page.form, { productName: 'Galaxy A55', customerName: 'Minta Vevő', ...over });
}

const card = (n: number, over: Partial<WarrantyCard> = {}): WarrantyCard => ({
	...SAMPLE_CARDS[0],
	id: `pos-w-${n}`,
	cardNumber: `JOT-2026-1000${n}`,
	...over
});

describe('the warranty page', () => {
	it('opens the form with no make or invoice number, the default type and price and today’s date', () => {
		page.openIssue();
		expect(page.form).toMatchObject({ brand: '', deviceType: 'Okostelefon', price: 149900, condition: 'new', usedMonths: 6, invoiceNumber: '', purchaseDate: '2027-03-10' });
		expect(page.months).toBe(24);
		expect(page.expiry).toBe('2029-03-10');
		expect(page.issuable).toBe(false);
		page.form.condition = 'used';
		page.form.usedMonths = 3;
		expect([page.months, page.expiry]).toEqual([3, '2027-06-10']);
	});

	it('keeps a new card in the till, where the page of another browser finds it, and shows no invented cards', async () => {
		const t = till();
		await page.load();
		expect(page.cards).toEqual([]);
		fill({ brand: 'Samsung', deviceType: 'Tablet', price: 129990 });
		const issued = (await page.issue())!;
		expect(issued).toMatchObject({ brand: 'Samsung', deviceType: 'Tablet', purchasePrice: 129990, cardNumber: expect.stringMatching(/^JOT-2027-\d{5}$/) });
		expect(t.saved()).toEqual([issued.cardNumber]);
		expect(page.cards).toEqual([issued]);
		expect(page.issueOpen).toBe(false);
		expect(localStorage.getItem(STORAGE_KEY)).toBeNull();

		const elsewhere = new WarrantyPage(now);
		await elsewhere.load();
		expect(elsewhere.cards).toEqual([issued]);
		elsewhere.query = 'galaxy a55';
		expect(elsewhere.shown.map((c) => c.cardNumber)).toEqual([issued.cardNumber]);
		elsewhere.dispose();
	});

	it('carries the cards this browser kept over once, oldest first, and keeps showing one the till refused', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		// Another browser's card already holds the oldest one's number.
		const other = toRecord(card(3, { id: 'pos-w-other', customerName: 'Más Vevő' }));
		const t = till([other]);
		const local = [card(1), card(2), card(3)];
		localStorage.setItem(STORAGE_KEY, JSON.stringify(local));
		await page.load();
		expect(t.saved()).toEqual(['JOT-2026-10003', 'JOT-2026-10002', 'JOT-2026-10001']);
		expect(page.cards.map((c) => `${c.cardNumber} ${c.customerName}`)).toEqual([
			'JOT-2026-10001 Szabó Péter',
			'JOT-2026-10002 Szabó Péter',
			'JOT-2026-10003 Más Vevő',
			'JOT-2026-10003 Szabó Péter'
		]);
		expect(page.notice).toBe(leftInBrowser(1));
		expect(JSON.parse(localStorage.getItem(STORAGE_KEY)!)).toEqual([local[2]]);

		const again = new WarrantyPage(now);
		await again.load();
		expect(t.saved()).toHaveLength(4);
		again.dispose();
	});

	it('gives the card another number when another browser of the till took its own meanwhile', async () => {
		const t = till();
		await page.load();
		t.rows.push(toRecord(card(9, { cardNumber: 'JOT-2027-10000' })));
		vi.spyOn(Math, 'random').mockReturnValueOnce(0).mockReturnValue(0.5);
		fill();
		expect((await page.issue())!.cardNumber).toBe('JOT-2027-55000');
		expect(t.saved()).toEqual(['JOT-2027-10000', 'JOT-2027-55000']);
	});

	it('issues once per press until the till has answered', async () => {
		let answer!: (v: unknown) => void;
		const t = till([], { save_warranty_card: ({ card }) => new Promise((r) => (answer = () => r(card))) });
		await page.load();
		fill();
		const first = page.issue();
		const second = page.issue();
		await vi.waitFor(() => expect(t.saved()).toHaveLength(1));
		expect(await second).toBeNull();
		answer(null);
		expect(await first).not.toBeNull();
		expect(t.saved()).toHaveLength(1);
		expect(page.cards).toHaveLength(1);
	});

	it('keeps the dialog open and says why when the till did not store the card', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		till([], { save_warranty_card: () => { throw 'database is locked'; } });
		await page.load();
		fill();
		expect(await page.issue()).toBeNull();
		expect(page).toMatchObject({ issueOpen: true, issueError: NOT_SAVED + 'database is locked', issuing: false });
		expect(page.cards).toEqual([]);
	});

	it.each([
		{ price: 129990, ok: true },
		{ price: null, ok: true },
		{ price: 129990.5, ok: false },
		{ price: -100, ok: false }
	])('takes a price of $price: $ok', ({ price, ok }) => {
		fill({ price });
		expect(page.issuable).toBe(ok);
	});

	it('lets the price field hold any whole forint', () => {
		till();
		fill();
		const dialog = mount(IssueDialog, { target: document.body, props: { page } });
		flushSync();
		const field = document.querySelector('input.price') as HTMLInputElement;
		field.value = '129990';
		field.dispatchEvent(new Event('input', { bubbles: true }));
		flushSync();
		expect(field.validity.valid).toBe(true);
		expect(page.form.price).toBe(129990);
		unmount(dialog);
		document.body.innerHTML = '';
	});

	it.each([
		{ name: 'an IMEI the backend calls invalid', imei: ' 358941110294819 ', lookup: () => ({ is_valid: false }), issued: false, hint: '', error: 'Érvénytelen IMEI szám.', brand: '' },
		{ name: 'a known device', imei: '358941110294819', lookup: () => ({ is_valid: true, status: 'found', device_make: 'Samsung' }), issued: true, hint: 'Eszköz adatai kitöltve.', error: '', brand: 'Samsung' },
		{ name: 'a backend that cannot be asked', imei: '358941110294819', lookup: () => { throw 'IMEI ellenőrzés sikertelen: 502'; }, issued: true, hint: '', error: 'IMEI lekérdezési hiba.', brand: '' }
	])('checks $name as the repairs intake does', async ({ imei, lookup, issued, hint, error, brand }) => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const t = till([], { lookup_imei: lookup });
		await page.load();
		fill({ imei });
		expect((await page.issue()) !== null).toBe(issued);
		const asked = t.invoke.mock.calls.filter(([c]) => c === 'lookup_imei').map(([, a]) => a.imei);
		expect(asked).toEqual([imei.trim()]);
		expect(t.saved()).toHaveLength(issued ? 1 : 0);
		expect(page).toMatchObject({ imeiHint: hint, imeiError: error, imeiRefused: !issued });
		expect(page.form.brand).toBe(brand);
	});

	it.each([
		{ name: 'an IMEI whose check digit is wrong', over: { imei: '358941110294812' }, refusal: IMEI_CHECK_DIGIT_REFUSED },
		{ name: 'too short an IMEI', over: { imei: '12345' }, refusal: IMEI_LENGTH_REFUSED },
		{ name: 'an IMEISV, which the card does not take', over: { imei: '3589411102948101' }, refusal: IMEI_LENGTH_REFUSED },
		{ name: 'a phone that is no number', over: { customerPhone: 'abc' }, refusal: PHONE_INVALID },
		{ name: 'a phone one digit short', over: { customerPhone: '06 30 123 456' }, refusal: PHONE_INVALID },
		{ name: 'an empty IMEI and phone', over: { imei: ' ', customerPhone: '' }, refusal: '' },
		{ name: 'a valid IMEI and phone', over: { imei: '358941110294819', customerPhone: '+36 30 123 4567' }, refusal: '' }
	])('refuses $name before anything is asked or stored', async ({ over, refusal }) => {
		const t = till([], { lookup_imei: () => ({ is_valid: true, status: 'not_found' }) });
		await page.load();
		fill(over);
		expect((await page.issue()) === null).toBe(refusal !== '');
		expect(page.issueError).toBe(refusal);
		expect(t.saved()).toHaveLength(refusal ? 0 : 1);
		if (refusal) expect(t.invoke.mock.calls.some(([c]) => c === 'lookup_imei')).toBe(false);
	});

	it('says on leaving the field what is wrong with an IMEI, short ones too', async () => {
		const t = till([], { lookup_imei: () => ({ is_valid: true }) });
		for (const [imei, error] of [
			['12345', IMEI_LENGTH_REFUSED],
			['358941110294812', IMEI_CHECK_DIGIT_REFUSED],
			['', '']
		]) {
			fill({ imei });
			await page.checkImei();
			expect(page.imeiError).toBe(error);
		}
		expect(t.invoke.mock.calls.some(([c]) => c === 'lookup_imei')).toBe(false);
	});

	it('starts a new dialog empty after one cancelled with its lookup still under way', async () => {
		let answer: (found: unknown) => void = () => {};
		till([], { lookup_imei: () => new Promise((resolve) => (answer = resolve)) });
		fill({ imei: '358240051111110', invoiceNumber: 'SZ-2027/118', brand: 'Xiaomi' });
		const lookup = page.checkImei();
		page.closeIssue();
		page.openIssue();
		answer({ is_valid: true, status: 'found', device_make: 'Apple' });
		await expect(lookup).resolves.toBeNull();
		expect(page.form).toMatchObject({ brand: '', invoiceNumber: '', imei: '', productName: '' });
		expect(page).toMatchObject({ imeiBusy: false, imeiHint: '', imeiChecked: null });
	});

	it.each([
		['opens the preview on yes', true],
		['leaves it closed on no', false]
	])('asks in the page’s own dialog whether to print, and %s', async (_l, yes) => {
		till();
		fill({ productName: 'iPhone 15' });
		const issuing = page.issueAndAsk();
		await vi.waitFor(() =>
			expect(get(dialogRequest)).toMatchObject({ kind: 'confirm', message: 'Jótállási jegy sikeresen kiállítva! Szeretné most kinyomtatni?' })
		);
		expect(page.issueOpen).toBe(false);
		resolveDialog(yes);
		await issuing;
		expect(page.previewOpen).toBe(yes);
		if (yes) expect(page.previewHtml).toContain(page.cards[0].cardNumber);
	});

	it('closes the e-mail dialog 2500 ms after a sending went through', async () => {
		till();
		vi.useFakeTimers();
		vi.stubGlobal('fetch', vi.fn(async () => new Response('{"message":"Elküldve"}', { status: 200 })));
		page.openEmail({ ...SAMPLE_CARDS[0], customerEmail: ' vevo@example.com ' });
		expect(page.emailAddress).toBe('vevo@example.com');
		page.emailAddress = 'vevo@mail.hu';
		await page.sendEmail();
		expect(page.emailSuccess).toBe('Elküldve');
		await vi.advanceTimersByTimeAsync(EMAIL_CLOSE_MS - 1);
		expect(page.emailOpen).toBe(true);
		await vi.advanceTimersByTimeAsync(1);
		expect(page.emailOpen).toBe(false);
	});

	it('opens the card in the system browser once for presses made while it is being opened', async () => {
		const opened: ((v: unknown) => void)[] = [];
		const t = till([], { open_html_document: () => new Promise((r) => opened.push(r)) });
		const presses = [page.openInBrowser(SAMPLE_CARDS[0]), page.openInBrowser(SAMPLE_CARDS[0])];
		expect(page.opening).toBe(true);
		await vi.waitFor(() => expect(opened.length).toBeGreaterThan(0));
		for (const answer of opened) answer('/tmp/jegy.html');
		await Promise.all(presses);
		expect(page.opening).toBe(false);
		expect(t.invoke.mock.calls.filter(([c]) => c === 'open_html_document')).toHaveLength(1);
	});
});
