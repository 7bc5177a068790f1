import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import { dialogRequest, resolveDialog } from '$lib/dialogRequest';
import { TIMEOUT_TEXT } from '$lib/timeLimit';
import { PHONE_INVALID } from '$lib/phoneNumber';
import type { RepairNote } from '$lib/repairs/repairRecords';
import { IMEI_CHECK_DIGIT_REFUSED, IMEISV_LENGTH_REFUSED } from '$lib/repairs/imeiCheck';
import { FLASH_MS, LOAD_ERROR, RepairsPage } from './repairsPage.svelte';

const ticket = (pid: string): RepairNote => ({
	pid,
	ticket_number: `JAV-${pid}`,
	status: 'received',
	created_at: '2026-09-08T10:00:00Z',
	customer_name: 'Kovács Anna',
	customer_phone: '+36301234567',
	device_type: 'smartphone',
	device_brand: 'Apple',
	device_model: 'iPhone 13',
	issue_description: 'Nem tölt'
});

const never = () => new Promise<never>(() => {});
let answers: Record<string, (args: Record<string, unknown>) => unknown>;
let calls: { cmd: string; args: Record<string, unknown> }[];
let alerts: string[];
let page: RepairsPage;
let unsubscribe: () => void;

beforeEach(() => {
	vi.useFakeTimers();
	calls = [];
	alerts = [];
	answers = { fetch_repairs: () => [ticket('a'), ticket('b')] };
	mockShell().mockImplementation(async (cmd: string, args: Record<string, unknown>) => {
		calls.push({ cmd, args });
		return answers[cmd] ? answers[cmd](args) : null;
	});
	unsubscribe = dialogRequest.subscribe((r) => {
		if (!r) return;
		alerts.push(r.message);
		queueMicrotask(() => resolveDialog(true));
	});
	vi.spyOn(console, 'error').mockImplementation(() => {});
	page = new RepairsPage();
});

afterEach(() => {
	unsubscribe();
	page.dispose();
	removeShell();
	vi.useRealTimers();
});

describe('the ticket list', () => {
	it('asks for 100 tickets and shows what a list answer holds', async () => {
		await page.load();
		expect(calls).toEqual([{ cmd: 'fetch_repairs', args: { limit: 100 } }]);
		expect(page.tickets.map((t) => t.pid)).toEqual(['a', 'b']);
		expect(page.loading).toBe(false);
	});

	it('shows no rows for an error object the command passes on', async () => {
		answers.fetch_repairs = () => ({ error: 'Unauthorized' });
		await page.load();
		expect(page.tickets).toEqual([]);
		expect(page.loadError).toBe('');
	});

	it('gives up after 15 s with the error shown, keeping the earlier list', async () => {
		await page.load();
		answers.fetch_repairs = never;
		const loading = page.load();
		await vi.advanceTimersByTimeAsync(14_999);
		expect(page.loading).toBe(true);
		await vi.advanceTimersByTimeAsync(1);
		await loading;
		expect(page.loading).toBe(false);
		expect(page.loadError).toBe(`${LOAD_ERROR} ${TIMEOUT_TEXT}`);
		expect(page.tickets).toHaveLength(2);
	});
});

describe('the history', () => {
	it('opens one ticket at a time and closes on a second click', async () => {
		answers.fetch_repair_history = ({ repairPid }) => [{ status: 'received', created_at: '2026-09-08T10:00:00Z', notes: String(repairPid) }];
		await page.toggleHistory(ticket('a'));
		expect(page.expandedPid).toBe('a');
		expect(page.history[0].notes).toBe('a');
		await page.toggleHistory(ticket('b'));
		expect(page.expandedPid).toBe('b');
		expect(page.history[0].notes).toBe('b');
		await page.toggleHistory(ticket('b'));
		expect(page.expandedPid).toBeNull();
	});

	it('drops an answer that comes after another ticket was opened', async () => {
		let answerA!: (v: unknown) => void;
		answers.fetch_repair_history = ({ repairPid }) =>
			repairPid === 'a' ? new Promise((r) => (answerA = r)) : [{ status: 'completed', created_at: '' }];
		const first = page.toggleHistory(ticket('a'));
		await page.toggleHistory(ticket('b'));
		answerA([{ status: 'received', created_at: '' }]);
		await first;
		expect(page.history).toEqual([{ status: 'completed', created_at: '' }]);
		expect(page.historyLoading).toBe(false);
	});

	it('gives up after 15 s and says so', async () => {
		answers.fetch_repair_history = never;
		const opening = page.toggleHistory(ticket('a'));
		await vi.advanceTimersByTimeAsync(15_000);
		await opening;
		expect(page.historyLoading).toBe(false);
		expect(page.historyError).toBe(TIMEOUT_TEXT);
	});
});

describe('the IMEI check', () => {
	const SHORT = 'Az IMEI szám legalább 15 számjegy, ez csak 14: rövidebbet nem keresünk.';
	it.each([
		['35824905111111', 0, SHORT],
		[' 35824905111111 ', 0, SHORT],
		['', 0, ''],
		['358240051111110', 1, 'Érvénytelen IMEI szám.'],
		['3582400511111101', 1, 'Érvénytelen IMEI szám.'],
		// The rule refuses these without asking.
		['358249051111110', 0, IMEI_CHECK_DIGIT_REFUSED],
		['35824005111111012', 0, IMEISV_LENGTH_REFUSED]
	])('%j starts %i lookups and says %j', async (imei, count, error) => {
		page.openForm();
		page.imeiHint = 'earlier';
		page.form.imei = imei;
		await page.checkImei();
		expect(calls.filter((c) => c.cmd === 'lookup_imei')).toHaveLength(count);
		if (count) expect(calls.at(-1)!.args).toEqual({ imei: imei.trim() });
		expect([page.imeiHint, page.imeiError]).toEqual(['', error]);
	});

	it('takes digits only into the field, and says so while letters are dropped', () => {
		page.openForm();
		page.typeImei('3582abc');
		expect([page.form.imei, page.imeiError]).toEqual(['3582', 'Az IMEI szám csak számjegyekből állhat.']);
		page.typeImei('35824 9');
		expect([page.form.imei, page.imeiError]).toEqual(['358249', '']);
		// A lookup's own finding stays while digits are typed.
		page.imeiError = 'Érvénytelen IMEI szám.';
		page.typeImei('3582490');
		expect(page.imeiError).toBe('Érvénytelen IMEI szám.');
	});

	it('shows the lookup error on a failure or a silent backend, and is usable again', async () => {
		page.openForm();
		page.form.imei = '358240051111110';
		answers.lookup_imei = never;
		const check = page.checkImei();
		expect(page.imeiBusy).toBe(true);
		await vi.advanceTimersByTimeAsync(15_000);
		await check;
		expect(page.imeiError).toBe('IMEI lekérdezési hiba.');
		expect(page.imeiBusy).toBe(false);
	});
});

describe('saving a ticket', () => {
	function fill() {
		page.openForm();
		Object.assign(page.form, { customerName: 'Kovács Anna', customerPhone: '+36301234567', deviceBrand: 'Apple', deviceModel: 'iPhone 13', issueDescription: 'Nem tölt' });
	}

	it('closes the form, reloads the list and opens the created ticket’s worksheet', async () => {
		answers.create_repair = () => ticket('new');
		fill();
		await page.save();
		const sent = calls.find((c) => c.cmd === 'create_repair')!.args.payload as Record<string, string>;
		expect(sent.client_uuid).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
		expect(page.formOpen).toBe(false);
		expect(page.flash).toBe('Javítási jegy sikeresen rögzítve!');
		expect(page.previewOpen).toBe(true);
		expect(page.previewHtml).toContain('JAV-new');
		expect(calls.filter((c) => c.cmd === 'fetch_repairs')).toHaveLength(1);
		await vi.advanceTimersByTimeAsync(FLASH_MS);
		expect(page.flash).toBe('');
	});

	it('tries a failed save again as the same submission, and a new form as a new one', async () => {
		answers.create_repair = never;
		fill();
		const first = page.save();
		await vi.advanceTimersByTimeAsync(15_000);
		await first;
		expect(page.formOpen).toBe(true);
		answers.create_repair = () => ticket('new');
		await page.save();
		fill();
		await page.save();
		const sent = calls.filter((c) => c.cmd === 'create_repair').map((c) => (c.args.payload as Record<string, string>).client_uuid);
		expect(sent).toHaveLength(3);
		expect(sent[1]).toBe(sent[0]);
		expect(sent[2]).not.toBe(sent[0]);
	});

	it('sends one ticket for presses made before the answer', async () => {
		const created: ((v: unknown) => void)[] = [];
		answers.create_repair = () => new Promise((r) => created.push(r));
		fill();
		const presses = [page.save(), page.save()];
		await vi.advanceTimersByTimeAsync(0);
		for (const answer of created) answer(ticket('new'));
		await Promise.all(presses);
		expect(calls.filter((c) => c.cmd === 'create_repair')).toHaveLength(1);
	});

	it('keeps the form open and alerts the backend’s refusal', async () => {
		answers.create_repair = () => {
			throw 'Nem sikerült létrehozni a javítási jegyet: {"error":"invalid"}';
		};
		fill();
		await page.save();
		await vi.advanceTimersByTimeAsync(0);
		expect(alerts).toEqual(['Nem sikerült létrehozni a javítási jegyet: {"error":"invalid"}']);
		expect(page.formOpen).toBe(true);
		expect(page.saving).toBe(false);
	});

	it.each([
		[{ issueDescription: '  ' }, 'Kérjük, adja meg a hiba leírását!'],
		[{ customerPhone: 'abc' }, PHONE_INVALID],
		[{ imei: '3582490511111' }, IMEISV_LENGTH_REFUSED],
		[{ imei: '358941110294812' }, IMEI_CHECK_DIGIT_REFUSED]
	])('alerts %j and sends nothing', async (over, text) => {
		fill();
		Object.assign(page.form, over);
		await page.save();
		expect(alerts).toEqual([text]);
		expect(calls.some((c) => c.cmd === 'create_repair')).toBe(false);
	});
});

describe('the worksheet in the system browser', () => {
	it('opens one window for presses made while it is being opened, and another for a later press', async () => {
		let opened!: (v: unknown) => void;
		answers.open_html_document = () => new Promise((r) => (opened = r));
		const t = ticket('a');
		const presses = [page.openInBrowser(t), page.openInBrowser(t)];
		expect(page.opening(t)).toBe(true);
		await vi.advanceTimersByTimeAsync(0);
		opened('/tmp/munkalap-JAV-a.html');
		await Promise.all(presses);
		expect(page.opening(t)).toBe(false);
		answers.open_html_document = () => '/tmp/munkalap-JAV-a.html';
		await page.openInBrowser(t);
		expect(calls.filter((c) => c.cmd === 'open_html_document').map((c) => c.args.filenamePrefix)).toEqual(['munkalap-JAV-a', 'munkalap-JAV-a']);
	});
});
