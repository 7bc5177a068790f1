// The day at the till with the backend away from the opening of the register until it is
// closed: refused, then held, then failing. (The till killed in its day: day-till-killed.)
import { readFileSync } from 'node:fs';
import { afterEach, describe, expect } from 'vitest';
import { count, itPlaysItsOwnDay, scriptDayRoutes, type Day, type Step } from './day';
import { checkDay } from './day-checks';
import { playDay } from './day-play';
import { comeBack, goAway, type AwayMode } from './outage';
import { setShop } from './shop';
import type { FakeBackend, Till } from './till';

/** A backend a test put in the day's backend's place and has not handed back. */
let stand: FakeBackend | null = null;

afterEach(async () => {
	if (stand) await stand.stop();
	stand = null;
});

/** The till's push time-out: a page that waited for the backend would take this long. */
const PUSH_TIMEOUT_MS = 10_000;

/** The pushed items the till gave up on when the backend held them: each ends its push with
 *  a network error, logged as a time-out (refused and failing ones are not). */
const timedOutPushes = (till: Till) =>
	readFileSync(till.log, 'utf8')
		.split('\n')
		.filter((l) => l.includes('Sync network error') && l.includes('timed out')).length;

describe('the day with the backend away', () => {
	itPlaysItsOwnDay(
		'records every sale at once, deletes nothing from the outbox, and the background push delivers every item once when the backend is back',
		async (day) => {
			// An internal-account payment needs the backend to verify and charge it, and an
			// invoice needs it to issue one: neither can happen while it is away.
			day.skip = ['account-sale', 'invoice'];
			const url = day.backend.url;
			let away: FakeBackend | null = day.backend;
			let mode: AwayMode | null = null;
			// Refused from the end of the pull, then held, then 500, until the register is closed.
			const next: Partial<Record<Step, AwayMode>> = {
				pull: 'refused',
				'card-sale-points': 'held',
				'drawer-movement': 'failing'
			};
			let started = 0;
			let pressed = 0;

			const outboxKept = (d: Day, step: Step) => {
				// Every item ever queued is still there, and no sale counts as sent.
				const queued = count(d.till, 'SELECT COUNT(*) FROM day_outbox_log');
				expect(count(d.till, 'SELECT COUNT(*) FROM sync_queue'), `outbox after '${step}'`).toBe(queued);
				expect(count(d.till, 'SELECT COUNT(*) FROM orders WHERE synced = 1'), `synced after '${step}'`).toBe(0);
			};

			await playDay(day, {
				before: async () => {
					started = Date.now();
				},
				whileRecording: async () => {
					pressed = Date.now();
				},
				after: async (step, d) => {
					// No page waited for the backend to give up (the till's own time-out).
					if (mode) expect(Date.now() - started, `'${step}' took`).toBeLessThan(PUSH_TIMEOUT_MS);
					if (mode) outboxKept(d, step);
					if (step.endsWith('-sale') && mode) {
						// The sale was answered by the core alone, not after some backend time-out.
						expect(d.sales.at(-1)?.acknowledged, `${step} acknowledged`).toBe(true);
						const took = d.sales.at(-1)!.answeredAt! - pressed;
						expect(took >= 0 && took < 3000, `${step} recorded at once (${took} ms)`).toBe(true);
					}
					if (step === 'drawer-movement') {
						// The held backend keeps a pushed item until the till's time-out ends the push.
						const held = async () =>
							(await away!.requests()).filter((r) => r.path.startsWith('/api/sync/'));
						await expect.poll(async () => (await held()).length, { timeout: 20_000 }).toBeGreaterThan(0);
						await expect.poll(() => timedOutPushes(d.till as Till), { timeout: PUSH_TIMEOUT_MS + 10_000 }).toBeGreaterThan(0);
						outboxKept(d, step);
					}
					const to = next[step];
					if (to) {
						away = stand = await goAway(away, url, to);
						mode = to;
					}
					if (step === 'close-register') {
						// The cashier presses the sync indicator: the push and the catalog pull behind
						// it meet the 500s, and neither the outbox nor the catalog loses anything.
						await d.till.page.getByRole('button', { name: 'Adatok szinkronizálása' }).click();
						const asked = async (prefix: string) =>
							(await away!.requests()).filter((r) => r.path.startsWith(prefix)).length;
						await expect.poll(() => asked('/api/sync/'), { timeout: 40_000, interval: 250 }).toBeGreaterThan(0);
						await expect.poll(() => asked('/api/products'), { timeout: 20_000, interval: 250 }).toBeGreaterThan(0);
						await expect
							.poll(() => d.till.page.getByRole('button', { name: 'Adatok szinkronizálása' }).isEnabled(), { timeout: 30_000 })
							.toBe(true);
						expect(count(d.till, 'SELECT COUNT(*) FROM products')).toBe(d.shop.products.length);
						outboxKept(d, step);
						const back = await comeBack(away, url);
						away = stand = null;
						mode = null;
						await setShop(back, d.shop);
						await scriptDayRoutes(back);
						d.backend = back;
					}
				}
			});

			// Nothing after the close asks for a push: the background task delivers the items. The
			// outbox was whole when the backend came back (checked at the close); the task may
			// already have emptied it by now.
			await expect
				.poll(() => count(day.till, 'SELECT COUNT(*) FROM sync_queue'), { timeout: 45_000, interval: 500 })
				.toBe(0);
			await checkDay(day, { outboxTimeoutMs: 5_000 });
		}
	);
});
