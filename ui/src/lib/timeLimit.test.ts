import { afterEach, describe, expect, it, vi } from 'vitest';
import { noAnswerText } from './timeLimit';
import { withTillTimeout, withTimeout } from './backendTimeout';
import { expectGivesUpAt } from './testing/silentBackend';

describe('the text of a call not answered in time', () => {
	it.each([
		['the server, the pages\' usual wait', 'A szerver', 15_000, 'A szerver 15 másodpercen belül nem válaszolt.'],
		['the till, a long wait', 'A kassza', 120_000, 'A kassza 120 másodpercen belül nem válaszolt.'],
		['a wait of part of a second', 'A jegyrendszer', 1_500, 'A jegyrendszer 1,5 másodpercen belül nem válaszolt.']
	])('%s', (_l, who, ms, text) => {
		expect(noAnswerText(who, ms)).toBe(text);
	});
});

describe('a call given a limit', () => {
	afterEach(() => vi.useRealTimers());

	it.each([
		['the server, a wait of its own', () => withTimeout(new Promise(() => {}), 60_000), 60_000, 'A szerver 60 másodpercen belül nem válaszolt.'],
		['the till, its usual wait', () => withTillTimeout(new Promise(() => {})), 15_000, 'A kassza 15 másodpercen belül nem válaszolt.']
	])('%s: fails once it has passed, naming who and how long', async (_l, call, ms, text) => {
		vi.useFakeTimers();
		await expectGivesUpAt(call(), ms, text);
	});
});
