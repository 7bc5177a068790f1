// The day at the till with things going wrong: the backend away from the opening of the
// register until it is closed, and the till's process killed twice, once while a sale is being recorded.
import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { checkDay, dayPlan, endDay, playDay, scriptDayRoutes, setUpDay, type Day, type DayTill, type Step } from './day';
import { comeBack, goAway, type AwayMode } from './outage';
import { invoke, startTill, type FakeBackend, type Till } from './till';

let day: Day | undefined;
/** A backend a test put in the day's backend's place and has not handed back. */
let stand: FakeBackend | null = null;

afterEach(async () => {
	if (day) await endDay(day);
	if (stand) await stand.stop();
	day = undefined;
	stand = null;
});

const count = (till: DayTill, query: string) => Number(till.sql(query)[0]);

/** The till's push time-out: a held request has surely been given up on after this. */
const PUSH_TIMEOUT_MS = 10_000;

/** The background push every 3 s instead of 30: what it delivers, it delivers soon. */
const quickPushTill = () => startTill({ env: { DORVO_TEST_SYNC_PERIOD_MS: '3000' } });

/** When each create_order answer reached the page. */
function watchRecordings(page: Page): number[] {
	const answered: number[] = [];
	page.on('response', (r) => {
		if (r.url().endsWith('/__dorvo__/invoke') && /"cmd":"create_order"/.test(r.request().postData() ?? '')) {
			answered.push(Date.now());
		}
	});
	return answered;
}

describe('the day with the backend away', () => {
	it(
		'records every sale at once, deletes nothing from the outbox, and the background push delivers every item once when the backend is back',
		{ timeout: 180_000 },
		async () => {
			day = await setUpDay({ startTill: quickPushTill });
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
			const answered = watchRecordings(day.till.page);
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
						const took = answered.at(-1)! - pressed;
						expect(took >= 0 && took < 3000, `${step} recorded at once (${took} ms)`).toBe(true);
					}
					if (step === 'drawer-movement') {
						// Let the held backend keep a pushed item past the till's time-out.
						const held = async () =>
							(await away!.requests()).filter((r) => r.path.startsWith('/api/sync/'));
						await expect.poll(async () => (await held()).length, { timeout: 20_000 }).toBeGreaterThan(0);
						await new Promise((r) => setTimeout(r, PUSH_TIMEOUT_MS + 1000));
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
						const res = await fetch(`${back.url}/__fake/shop`, { method: 'POST', body: JSON.stringify(d.shop) });
						expect(res.ok).toBe(true);
						await scriptDayRoutes(back);
						d.backend = back;
					}
				}
			});

			// Nothing after the close asks for a push: the background task delivers the items. The
			// outbox was whole when the backend came back (checked at the close); the task may
			// already have emptied it by now.
			await expect
				.poll(() => count(day!.till, 'SELECT COUNT(*) FROM sync_queue'), { timeout: 45_000, interval: 500 })
				.toBe(0);
			await checkDay(day, { outboxTimeoutMs: 5_000 });
		}
	);
});

describe('the day with the till killed', () => {
	it(
		'keeps every acknowledged sale whole and none in part, the register open with its figures, and closes correctly',
		{ timeout: 180_000 },
		async () => {
			day = await setUpDay({ startTill: quickPushTill });
			const plan = dayPlan(day.shop)['cash-sale'];
			let killedInside: 'absent' | 'whole' | undefined;
			let before: { orders: number; items: number; movements: number; outbox: number; stock: string[] } | undefined;
			const pids = plan.lines.map((l) => `'${l.product.pid}'`).join(',');
			const stockOf = (till: DayTill) =>
				till.sql(
					`SELECT p.pid || '|' || s.quantity FROM stock_levels s JOIN product_variants v ON v.id = s.variant_id
					 JOIN products p ON p.id = v.product_id WHERE p.pid IN (${pids}) ORDER BY p.pid`
				);
			const snapshot = (till: DayTill) => ({
				orders: count(till, 'SELECT COUNT(*) FROM orders'),
				items: count(till, 'SELECT COUNT(*) FROM order_items'),
				movements: count(till, 'SELECT COUNT(*) FROM stock_movements'),
				outbox: count(till, 'SELECT COUNT(*) FROM day_outbox_log'),
				stock: stockOf(till)
			});

			await playDay(day, {
				before: async (step, d) => {
					if (step === 'cash-sale') before = snapshot(d.till);
					if (step === 'drawer-movement') {
						// Between two steps, with the register open and four sales in it.
						const shiftPid = d.shiftPid!;
						const summary = (await invoke(d.till.page, 'get_shift_summary', { shiftPid })).ok;
						expect(summary).toBeTruthy();
						d.till = await (d.till as Till).restart();
						await d.till.page.goto(d.till.address);
						expect(d.till.sql("SELECT pid FROM cash_register_shifts WHERE status = 'open'")).toEqual([shiftPid]);
						expect((await invoke(d.till.page, 'get_shift_summary', { shiftPid })).ok).toEqual(summary);
					}
				},
				whileRecording: async (step, d) => {
					if (step !== 'cash-sale' || killedInside) return;
					// The page has sent the sale; the core is recording it when its process dies.
					d.till = await (d.till as Till).restart();
					const now = snapshot(d.till);
					const added = now.orders - before!.orders;
					expect(added, 'at most the one sale').toBeLessThanOrEqual(1);
					if (added === 0) {
						killedInside = 'absent';
						expect(now).toEqual(before);
						return;
					}
					killedInside = 'whole';
					const [id, number, method, status] = d.till.sql(
						"SELECT id || '|' || order_number || '|' || payment_method || '|' || status FROM orders ORDER BY id DESC LIMIT 1"
					)[0].split('|');
					expect([method, status]).toEqual(['cash', 'completed']);
					const lines = d.till.sql(
						`SELECT p.pid || '|' || i.quantity FROM order_items i JOIN products p ON p.id = i.product_id
						 WHERE i.order_id = ${id} ORDER BY i.id`
					);
					expect(lines).toEqual(plan.lines.map((l) => `${l.product.pid}|${l.quantity}`));
					expect(now.items - before!.items).toBe(plan.lines.length);
					const left = new Map(before!.stock.map((r) => r.split('|') as [string, string]));
					expect([...now.stock].sort()).toEqual(
						plan.lines.map((l) => `${l.product.pid}|${Number(left.get(l.product.pid)) - l.quantity}`).sort()
					);
					expect(now.movements - before!.movements).toBe(plan.lines.length);
					expect(count(d.till, `SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'sale' AND reason LIKE '%${number}'`)).toBe(
						plan.lines.length
					);
					expect(count(d.till, `SELECT COUNT(*) FROM day_outbox_log WHERE entity_type = 'order' AND entity_id = ${id}`)).toBe(1);
					expect(now.outbox - before!.outbox).toBe(1);
				}
			});

			expect(killedInside).toBeDefined();
			const interrupted = day.sales.filter((s) => s.interrupted);
			expect(interrupted.map((s) => [s.step, s.acknowledged])).toEqual([['cash-sale', false]]);
			// The cashier rang the interrupted sale up again, and that one was acknowledged.
			expect(day.sales.filter((s) => s.step === 'cash-sale' && s.acknowledged)).toHaveLength(1);
			console.log(`the sale being recorded when the till was killed is ${killedInside}`);
			await checkDay(day);
		}
	);
});
