import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import { shift as shiftStore } from '$lib/stores/shift';
import { shiftRow, summaryOf } from '$lib/register/testSummary';
import type { CashRegisterShift, ShiftSummary } from '$lib/register/records';
import { printDocument } from '$lib/printService';
import { ERROR_MS, RegisterPage } from './registerPage.svelte';

vi.mock('$lib/printService', () => ({ printDocument: vi.fn(), openHtmlDocument: vi.fn() }));

let active: CashRegisterShift | null;
let summary: ShiftSummary;
let failing: Record<string, string>;
/** Commands whose answer waits until the promise settles. */
let held: Partial<Record<string, Promise<void>>>;
let calls: { cmd: string; args: Record<string, unknown> }[];
let register: RegisterPage;

beforeEach(() => {
	vi.useFakeTimers();
	active = null;
	summary = summaryOf({ expected_card_total: 8000.4, expected_cash_in_drawer: 29000 });
	failing = {};
	held = {};
	calls = [];
	const invoke = mockShell();
	invoke.mockImplementation(async (cmd: string, args: Record<string, unknown>) => {
		calls.push({ cmd, args });
		if (held[cmd]) await held[cmd];
		if (failing[cmd]) throw failing[cmd];
		switch (cmd) {
			case 'get_active_shift':
				return active;
			case 'get_shift_summary':
				return summary;
			case 'get_shift_history':
				return [shiftRow({ status: 'closed' })];
			case 'open_shift':
				active = shiftRow({ opening_cash: args.openingCash as number });
				return active;
			case 'close_shift':
				active = null;
				return { shift: shiftRow({ status: 'closed' }), summary };
			default:
				return null;
		}
	});
	vi.spyOn(console, 'error').mockImplementation(() => {});
	register = new RegisterPage();
});

afterEach(() => {
	register.dispose();
	removeShell();
	vi.useRealTimers();
});

const sent = (cmd: string) => calls.filter((c) => c.cmd === cmd).map((c) => c.args);

async function opened() {
	active = shiftRow();
	await register.load();
	calls = [];
}

describe('loading', () => {
	it('reads the open shift, its summary and the history, and tells the header', async () => {
		await opened();
		expect(register.activeShift?.pid).toBe(active!.pid);
		expect(register.summary).toEqual(summary);
		expect(register.history).toHaveLength(1);
		expect(register.loading).toBe(false);
		expect(get(shiftStore).isOpen).toBe(true);
	});

	it('asks for no summary while the register is closed', async () => {
		await register.load();
		expect(register.summary).toBeNull();
		expect(sent('get_shift_summary')).toEqual([]);
		expect(get(shiftStore).isOpen).toBe(false);
	});

	it('shows why it could not load, and a new load takes the error away', async () => {
		failing.get_shift_history = 'database is locked';
		await register.load();
		expect(register.errorMessage).toBe('Nem sikerült betölteni a kassza adatait: database is locked');
		expect(register.loading).toBe(false);
		delete failing.get_shift_history;
		await register.load();
		expect(register.errorMessage).toBe('');
	});
});

describe('opening', () => {
	it('refuses a negative amount unsent, and the error goes after a while', async () => {
		register.openingCash = -5;
		await register.startShift();
		expect(sent('open_shift')).toEqual([]);
		expect(register.errorMessage).toBe('A nyitó készpénz nem lehet negatív!');
		vi.advanceTimersByTime(ERROR_MS - 1);
		expect(register.errorMessage).not.toBe('');
		vi.advanceTimersByTime(1);
		expect(register.errorMessage).toBe('');
	});

	it('opens with the trimmed note, empties the note and reloads', async () => {
		register.openingCash = 30000;
		register.openingNotes = '  Reggeli nyitás ';
		await register.startShift();
		expect(sent('open_shift')).toEqual([{ openingCash: 30000, cashierName: 'Pénztáros', notes: 'Reggeli nyitás' }]);
		expect(register.openingNotes).toBe('');
		expect(register.successMessage).toBe('Kassza sikeresen megnyitva!');
		expect(register.activeShift?.opening_cash).toBe(30000);
		expect(register.opening).toBe(false);
	});

	it('refuses an emptied amount in Hungarian unsent, and keeps the note', async () => {
		register.openingCash = null;
		register.openingNotes = ' reggel ';
		await register.startShift();
		expect(sent('open_shift')).toEqual([]);
		expect(register.errorMessage).toBe('Kérjük, adja meg a nyitó készpénz összegét (0 vagy több forint)!');
		expect(register.openingNotes).toBe(' reggel ');
		expect(register.opening).toBe(false);
	});

	it('sends a blank note as null', async () => {
		register.openingCash = 0;
		register.openingNotes = '   ';
		await register.startShift();
		expect(sent('open_shift')).toEqual([{ openingCash: 0, cashierName: 'Pénztáros', notes: null }]);
	});
});

describe('drawer movements', () => {
	beforeEach(opened);

	it('records the trimmed reason and closes the dialog', async () => {
		register.movementOpen = true;
		register.movementType = 'cash_out';
		register.movementAmount = 1500;
		register.movementReason = ' Futár ';
		await register.saveMovement();
		expect(sent('record_drawer_movement')).toEqual([
			{ movementType: 'cash_out', amount: 1500, reason: 'Futár', performedBy: 'Pénztáros' }
		]);
		expect(register.successMessage).toBe('Készpénz kifizetés sikeresen rögzítve!');
		expect([register.movementOpen, register.movementAmount, register.movementReason]).toEqual([false, null, '']);
		expect(sent('get_shift_summary')).toHaveLength(1);
	});

	it('keeps the dialog and what was typed when the core refuses', async () => {
		failing.record_drawer_movement = 'no open shift';
		register.movementOpen = true;
		register.movementAmount = 5000;
		register.movementReason = 'Pótlás';
		await register.saveMovement();
		expect(register.errorMessage).toBe('Hiba a készpénzmozgás rögzítésekor: no open shift');
		expect([register.movementOpen, register.movementAmount, register.movementReason]).toEqual([true, 5000, 'Pótlás']);
		expect(register.movementSaving).toBe(false);
	});

	it('sends nothing without a reason', async () => {
		register.movementAmount = 5000;
		register.movementReason = ' ';
		await register.saveMovement();
		expect(sent('record_drawer_movement')).toEqual([]);
		expect(register.errorMessage).toBe('Kérjük, adja meg a készpénzmozgás indoklását!');
	});
});

describe('the close wizard', () => {
	beforeEach(opened);

	it('starts afresh each time, with the terminal at the whole expected card total', async () => {
		const wizard = register.wizard;
		wizard.start();
		wizard.counts[20000] = 2;
		wizard.directAmount = 100;
		wizard.step = 3;
		wizard.cardTerminalTotal = 1;
		wizard.closingNotes = 'x';
		wizard.countMode = 'direct';
		wizard.close();
		wizard.start();
		expect(wizard.open).toBe(true);
		expect(wizard.counted).toBe(0);
		expect([wizard.directAmount, wizard.step, wizard.cardTerminalTotal, wizard.closingNotes]).toEqual([null, 1, 8000, '']);
		// The cashier's way of counting stays.
		expect(wizard.countMode).toBe('direct');
	});

	it('does not open without an open shift', async () => {
		active = null;
		await register.load();
		register.wizard.start();
		expect(register.wizard.open).toBe(false);
	});

	it('counts note by note, never below none', () => {
		const wizard = register.wizard;
		wizard.start();
		wizard.changeCount(500, -1);
		expect(wizard.counts[500]).toBe(0);
		wizard.counts[1000] = null;
		wizard.changeCount(1000, 1);
		wizard.changeCount(20000, 1);
		expect(wizard.counted).toBe(21000);
		expect(wizard.difference).toBe(21000 - 29000);
	});

	it('closes with the count, an emptied terminal as none and a blank note as null', async () => {
		const wizard = register.wizard;
		wizard.start();
		wizard.countMode = 'direct';
		wizard.directAmount = 29020;
		wizard.cardTerminalTotal = null;
		wizard.closingNotes = '  ';
		await wizard.finish();
		expect(sent('close_shift')).toEqual([
			{ shiftPid: shiftRow().pid, closingCashCounted: 29020, cardTerminalTotal: null, notes: null }
		]);
		expect(wizard.open).toBe(false);
		expect(register.closeResult?.shift.status).toBe('closed');
		expect(register.activeShift).toBeNull();
		expect(register.successMessage).toBe('A napi kassza sikeresen lezárva!');
		expect(get(shiftStore).isOpen).toBe(false);
	});

	it('stays open on the review with the error when the close fails', async () => {
		failing.close_shift = 'shift already closed';
		const wizard = register.wizard;
		wizard.start();
		wizard.step = 3;
		wizard.closingNotes = ' Rendben ';
		await wizard.finish();
		expect(sent('close_shift')).toEqual([
			{ shiftPid: shiftRow().pid, closingCashCounted: 0, cardTerminalTotal: 8000, notes: 'Rendben' }
		]);
		expect([wizard.open, wizard.step, wizard.closing]).toEqual([true, 3, false]);
		expect(register.closeResult).toBeNull();
		expect(register.activeShift).not.toBeNull();
		expect(register.errorMessage).toBe('Hiba a műszak lezárásakor: shift already closed');
	});
});

describe('a second press while the first one is under way', () => {
	it.each([
		{
			cmd: 'open_shift',
			ready: async () => {},
			press: () => register.startShift()
		},
		{
			cmd: 'record_drawer_movement',
			ready: async () => {
				await opened();
				register.movementAmount = 500;
				register.movementReason = 'Futár';
			},
			press: () => register.saveMovement()
		},
		{
			cmd: 'close_shift',
			ready: async () => {
				await opened();
				register.wizard.start();
			},
			press: () => register.wizard.finish()
		}
	])('sends $cmd once', async ({ cmd, ready, press }) => {
		await ready();
		let answer = () => {};
		held[cmd] = new Promise<void>((resolve) => (answer = resolve));
		const first = press();
		const second = press();
		answer();
		await Promise.all([first, second]);
		expect(sent(cmd)).toHaveLength(1);
		// Once answered, the next press acts again.
		if (cmd === 'record_drawer_movement') {
			register.movementAmount = 500;
			register.movementReason = 'Futár';
			await press();
			expect(sent(cmd)).toHaveLength(2);
		}
	});
});

describe('the report preview', () => {
	it('prints a report asked for in print once its frame has loaded, and only once', () => {
		const preview = register.preview;
		preview.show(summary, 'Z', true);
		expect(printDocument).not.toHaveBeenCalled();
		preview.loaded();
		preview.loaded();
		expect(printDocument).toHaveBeenCalledTimes(1);
		expect(vi.mocked(printDocument).mock.calls[0][0]).toBe(preview.html);
		expect(preview.html).toContain('Z-000007');
	});

	it('only shows a report asked for in view', () => {
		register.preview.show(summary, 'X', false);
		register.preview.loaded();
		expect(printDocument).not.toHaveBeenCalled();
		expect(register.preview.open).toBe(true);
		register.preview.print();
		expect(register.preview.open).toBe(false);
		expect(printDocument).toHaveBeenCalledTimes(1);
	});

	it('opens a past shift as its Z report, or says why not', async () => {
		await register.viewPastShift('past-pid');
		expect(sent('get_shift_summary')).toEqual([{ shiftPid: 'past-pid' }]);
		expect(register.preview.title).toBe(`Z-Jelentés Zárási Bizonylat (${summary.shift.pid.slice(0, 8)})`);
		register.preview.close();
		failing.get_shift_summary = 'not found';
		await register.viewPastShift('gone');
		expect(register.preview.open).toBe(false);
		expect(register.errorMessage).toBe('Nem sikerült betölteni a korábbi műszakot: not found');
	});
});
