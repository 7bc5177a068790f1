// A shop's whole day at the till through the pages, against the real core and the standalone
// fake backend, and what it left in pos.db and at the backend: played plainly on one of the
// shops' screens (a file of its own for each, so that the days run side by side).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DAY_STEPS, endDay, quickPushTill, setUpDay, type Day, type Step } from './day';
import { checkDay } from './day-checks';
import { playDay } from './day-play';

export function describePlainDay(screen: { width: number; height: number }): void {
	let day: Day;

	describe(`a day at the till on a ${screen.width}×${screen.height} screen`, () => {
		beforeAll(async () => {
			// What no page pushes (the close's items) the background push delivers soon.
			day = await setUpDay({ startTill: quickPushTill });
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
}
