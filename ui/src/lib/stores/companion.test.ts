import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { codedRefusal, mockShell, removeShell } from '$lib/testing/mockShell';

type Store = typeof import('./companion');
let store: Store;

beforeEach(async () => {
	vi.useFakeTimers();
	vi.resetModules();
	localStorage.clear();
	store = await import('./companion');
});

afterEach(() => {
	removeShell();
	vi.useRealTimers();
});

/** A backend that opens numbered sessions, knows which are live and answers events from queues. */
function backend() {
	const live = new Set<string>();
	let opened = 0;
	const queues = new Map<string, unknown[]>();
	const sessionCalls: Record<string, unknown>[] = [];
	const eventCalls: string[] = [];
	let hold: Promise<void> | null = null;
	const invoke = mockShell({
		pos_companion_session: (args) => {
			sessionCalls.push(args);
			const asked = args.sessionId as string | null | undefined;
			const id = asked && live.has(asked) ? asked : `s${++opened}`;
			live.add(id);
			return { session_id: id, pairing_code: `${id === 's1' ? '123' : '654'}${id.slice(1).padStart(3, '0')}`, device_name: args.deviceName };
		},
		pos_companion_events: async (args) => {
			const id = args.sessionId as string;
			eventCalls.push(id);
			if (hold) await hold;
			if (!live.has(id)) throw codedRefusal('SESSION_NOT_FOUND', 'session_not_found');
			const q = queues.get(id) ?? [];
			queues.set(id, []);
			return q;
		}
	});
	return {
		invoke,
		live,
		sessionCalls,
		eventCalls,
		feed: (id: string, ...events: unknown[]) => queues.set(id, [...(queues.get(id) ?? []), ...events]),
		holdEvents(): () => void {
			let release!: () => void;
			hold = new Promise<void>((r) => (release = r));
			return () => {
				hold = null;
				release();
			};
		}
	};
}

const state = () => get(store.companion);

describe('companion session', () => {
	it('opens a session with the dialog, stores its id and polls it every second', async () => {
		const b = backend();
		store.companion.openModal();
		await vi.advanceTimersByTimeAsync(0);
		expect(b.sessionCalls).toEqual([{ sessionId: null, deviceName: 'Kassza 1' }]);
		expect(state()).toMatchObject({ showModal: true, sessionId: 's1', pairingCode: '123001' });
		expect(localStorage.getItem(store.SESSION_STORAGE_KEY)).toBe('s1');
		await vi.advanceTimersByTimeAsync(3000);
		expect(b.eventCalls).toEqual(['s1', 's1', 's1']);
		// Closing the dialog leaves the feed running.
		store.companion.closeModal();
		await vi.advanceTimersByTimeAsync(1000);
		expect(b.eventCalls).toHaveLength(4);
	});

	it('resumes the stored session after a reload', async () => {
		const b = backend();
		b.live.add('s7');
		localStorage.setItem(store.SESSION_STORAGE_KEY, 's7');
		store.companion.openModal();
		await vi.advanceTimersByTimeAsync(1000);
		expect(b.sessionCalls[0].sessionId).toBe('s7');
		expect(b.eventCalls).toEqual(['s7']);
	});

	it('replaces a session the backend no longer knows with a new one and a new code', async () => {
		const b = backend();
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		store.companion.openModal();
		await vi.advanceTimersByTimeAsync(1000);
		b.live.delete('s1');
		await vi.advanceTimersByTimeAsync(1000);
		expect(warn).toHaveBeenCalledWith('Companion session not found on backend, re-initializing new session...');
		// The new request carries no id: the lost one was forgotten first.
		expect(b.sessionCalls.map((c) => c.sessionId)).toEqual([null, null]);
		expect(state()).toMatchObject({ sessionId: 's2', pairingCode: '654002' });
		expect(localStorage.getItem(store.SESSION_STORAGE_KEY)).toBe('s2');
		await vi.advanceTimersByTimeAsync(2000);
		expect(b.eventCalls).toEqual(['s1', 's1', 's2', 's2']);
	});

	it('keeps polling the old session until a new code is accepted', async () => {
		const b = backend();
		store.companion.openModal();
		await vi.advanceTimersByTimeAsync(1000);
		const failing = b.invoke.getMockImplementation()!;
		let answer!: (v: unknown) => void;
		b.invoke.mockImplementation((cmd: string, args: Record<string, unknown>) =>
			cmd === 'pos_companion_session' ? new Promise((r) => (answer = r)) : failing(cmd, args)
		);
		const regenerating = store.companion.regenerateCode();
		expect(state().pairingCode).toBeNull();
		expect(localStorage.getItem(store.SESSION_STORAGE_KEY)).toBeNull();
		await vi.advanceTimersByTimeAsync(2000);
		expect(b.eventCalls).toEqual(['s1', 's1', 's1']);
		b.live.add('s9');
		answer({ session_id: 's9', pairing_code: '999999' });
		await regenerating;
		await vi.advanceTimersByTimeAsync(2000);
		expect(b.eventCalls.slice(3)).toEqual(['s9', 's9']);
		expect(state().pairingCode).toBe('999999');
	});

	it.each([
		{ name: 'a failed request', answer: () => Promise.reject('Kapcsolódási hiba (x): refused'), logged: true },
		{ name: 'an answer without a code', answer: () => ({ session_id: 's1' }), logged: false },
		{ name: 'an answer without an id', answer: () => ({ pairing_code: '123456' }), logged: false }
	])('changes nothing and polls nothing after $name', async ({ answer, logged }) => {
		const invoke = mockShell({ pos_companion_session: answer });
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		store.companion.openModal();
		await vi.advanceTimersByTimeAsync(3000);
		expect(state()).toMatchObject({ sessionId: null, pairingCode: null });
		expect(invoke.mock.calls.map((c) => c[0])).toEqual(['pos_companion_session']);
		expect(error.mock.calls.some((c) => c[0] === 'Failed to init companion session:')).toBe(logged);
	});
});

describe('the scan feed', () => {
	it('sends one events request at a time, however slow the backend is', async () => {
		const b = backend();
		store.companion.openModal();
		await vi.advanceTimersByTimeAsync(1000);
		expect(b.eventCalls).toHaveLength(1);
		const release = b.holdEvents();
		await vi.advanceTimersByTimeAsync(1000);
		expect(b.eventCalls).toHaveLength(2);
		await vi.advanceTimersByTimeAsync(3500);
		expect(b.eventCalls).toHaveLength(2);
		release();
		// The slow one took longer than a second: the next starts at once.
		await vi.advanceTimersByTimeAsync(0);
		expect(b.eventCalls).toHaveLength(3);
	});

	it('gives up on a request that never ends, and goes on polling', async () => {
		const b = backend();
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		store.companion.openModal();
		await vi.advanceTimersByTimeAsync(0);
		b.holdEvents(); // never released
		await vi.advanceTimersByTimeAsync(1000 + (await import('$lib/posApi')).COMPANION_EVENTS_GIVE_UP_MS - 1);
		expect(b.eventCalls).toHaveLength(1);
		await vi.advanceTimersByTimeAsync(1);
		expect(error).toHaveBeenCalledWith('Error polling companion events:', expect.any(Error));
		await vi.advanceTimersByTimeAsync(10);
		expect(b.eventCalls).toHaveLength(2);
	});

	it('routes every event of an answer in order, and ignores answers that are not lists', async () => {
		const b = backend();
		vi.spyOn(console, 'error').mockImplementation(() => {});
		store.companion.openModal();
		await vi.advanceTimersByTimeAsync(0);
		b.feed('s1', { barcode: 'A-1' }, { barcode: '  ' }, { barcode: 'B-2' });
		await vi.advanceTimersByTimeAsync(1000);
		expect(state().lastScannedItem).toBe('Ismeretlen cikk: B-2');
		b.invoke.mockImplementation(async () => ({ events: [{ barcode: 'C-3' }] }));
		await vi.advanceTimersByTimeAsync(1000);
		expect(state().lastScannedItem).toBe('Ismeretlen cikk: B-2');
	});

	it('keeps the code no product has apart, for the dialog, until a scan that is taken', async () => {
		const b = backend();
		store.companion.openModal();
		await vi.advanceTimersByTimeAsync(0);
		b.feed('s1', { barcode: 'B-2' });
		await vi.advanceTimersByTimeAsync(1000);
		expect(state()).toMatchObject({ lastScannedItem: 'Ismeretlen cikk: B-2', unknownCode: 'B-2' });
		const consume = (e: Event) => e.preventDefault();
		window.addEventListener('companion-barcode-scanned', consume);
		try {
			b.feed('s1', { barcode: 'C-3' });
			await vi.advanceTimersByTimeAsync(1000);
		} finally {
			window.removeEventListener('companion-barcode-scanned', consume);
		}
		expect(state()).toMatchObject({ lastScannedItem: 'Feldolgozva a megnyitott ablakban: C-3', unknownCode: null });
	});

	it('keeps polling after other failures', async () => {
		const b = backend();
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		store.companion.openModal();
		await vi.advanceTimersByTimeAsync(0);
		const normal = b.invoke.getMockImplementation()!;
		b.invoke.mockImplementationOnce(async () => {
			throw 'connection refused';
		});
		await vi.advanceTimersByTimeAsync(1000);
		expect(error).toHaveBeenCalledWith('Error polling companion events:', 'connection refused');
		b.invoke.mockImplementation(normal);
		await vi.advanceTimersByTimeAsync(1000);
		expect(state().sessionId).toBe('s1');
		expect(b.eventCalls).toEqual(['s1']);
	});
});
