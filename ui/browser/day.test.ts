// A shop's whole day at the till through the pages, against the real core and the standalone
// fake backend, and what it left in pos.db and at the backend.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DAY_STEPS, checkDay, endDay, playDay, setUpDay, type Day, type Step } from './day';
import { startTill } from './till';

let day: Day;

// The screens of the shops' tills: the whole day is played on each.
describe.each([
	{ width: 1280, height: 800 },
	{ width: 1024, height: 768 }
])('a day at the till on a $width×$height screen', (screen) => {
	beforeAll(async () => {
		// What no page pushes (the close's items) the background push delivers: every 3 s, not 30.
		day = await setUpDay({ startTill: () => startTill({ env: { DORVO_TEST_SYNC_PERIOD_MS: '3000' } }) });
		await day.till.page.setViewportSize(screen);
	});

	afterAll(async () => {
		if (day) await endDay(day);
	});

	it('sells, invoices, refunds and closes through the pages, and every record is there once', { timeout: 120_000 }, async () => {
		const calls: string[] = [];
		await playDay(day, {
			async before(step) {
				calls.push(`before ${step}`);
			},
			async after(step) {
				calls.push(`after ${step}`);
			},
			async whileRecording(step: Step, d: Day) {
				// The core has the sale; the page has not shown it yet.
				expect(await d.till.page.locator('.done-card').count(), step).toBe(0);
				calls.push(`recording ${step}`);
			}
		});
		const sales = new Set<Step>(['cash-sale', 'card-sale-points', 'redeem-sale', 'account-sale', 'scanned-sale']);
		expect(calls).toEqual(
			DAY_STEPS.flatMap((s) => [`before ${s}`, ...(sales.has(s) ? [`recording ${s}`] : []), `after ${s}`])
		);
		await checkDay(day);
	});
});
