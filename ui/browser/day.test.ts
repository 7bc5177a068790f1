// A shop's whole day at the till through the pages, against the real core and the standalone
// fake backend, and what it left in pos.db and at the backend.
import { afterAll, beforeAll, describe, it } from 'vitest';
import { checkDay, endDay, playDay, setUpDay, type Day } from './day';

let day: Day;

beforeAll(async () => {
	day = await setUpDay();
});

afterAll(async () => {
	if (day) await endDay(day);
});

describe('a day at the till', () => {
	it('sells, invoices, refunds and closes through the pages, and every record is there once', { timeout: 120_000 }, async () => {
		await playDay(day);
		await checkDay(day);
	});
});
