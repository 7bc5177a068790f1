import { afterEach, describe, expect, it, vi } from 'vitest';
import { noAnswerText, type Party, SERVER, TILL, withTimeLimit } from './timeLimit';
import { expectGivesUpAt, untilAborted } from './testing/silentBackend';

describe('the text of a call not answered in time', () => {
	it.each([
		['the server, the pages\' usual wait', SERVER, 15_000, 'A szerver 15 másodpercen belül nem válaszolt.'],
		['the till, a long wait', TILL, 120_000, 'A kassza 120 másodpercen belül nem válaszolt.'],
		['a wait of part of a second', SERVER, 1_500, 'A szerver 1,5 másodpercen belül nem válaszolt.']
	] as [string, Party, number, string][])('%s', (_l, who, ms, text) => {
		expect(noAnswerText(who, ms)).toBe(text);
	});
});

describe('a call given a limit', () => {
	afterEach(() => vi.useRealTimers());

	it.each([
		['the server, a wait of its own', () => withTimeLimit(new Promise(() => {}), SERVER, 60_000), 60_000, 'A szerver 60 másodpercen belül nem válaszolt.'],
		['the till, its usual wait', () => withTimeLimit(new Promise(() => {}), TILL), 15_000, 'A kassza 15 másodpercen belül nem válaszolt.'],
		// A request fails on its own when broken off; the cashier still reads who did not answer.
		['work broken off at the limit', () => withTimeLimit((stop) => untilAborted({ signal: stop }), SERVER), 15_000, 'A szerver 15 másodpercen belül nem válaszolt.']
	])('%s: fails once it has passed, naming who and how long', async (_l, call, ms, text) => {
		vi.useFakeTimers();
		await expectGivesUpAt(call(), ms, text);
	});

	it('breaks off the work it was handed, and only at the limit', async () => {
		vi.useFakeTimers();
		let signal: AbortSignal | undefined;
		const pending = withTimeLimit((stop) => ((signal = stop), new Promise(() => {})), TILL, 1_000);
		pending.catch(() => {});
		await vi.advanceTimersByTimeAsync(999);
		expect(signal!.aborted).toBe(false);
		await vi.advanceTimersByTimeAsync(1);
		expect(signal!.aborted).toBe(true);
	});

	it('answers what the work answers in time, and leaves no timer behind', async () => {
		vi.useFakeTimers();
		await expect(withTimeLimit(Promise.resolve('kész'), TILL)).resolves.toBe('kész');
		await expect(withTimeLimit(async () => Promise.reject(new Error('elutasítva')), SERVER)).rejects.toThrow('elutasítva');
		expect(vi.getTimerCount()).toBe(0);
	});
});
