// The day at the till with its process killed twice: between two steps with the register open,
// and while a sale is being recorded.
import { describe, expect } from 'vitest';
import { count, dayPlan, itPlaysItsOwnDay, type DayTill } from './day';
import { checkDay } from './day-checks';
import { playDay } from './day-play';
import { invoke, type Till } from './till';

describe('the day with the till killed', () => {
	itPlaysItsOwnDay(
		'keeps every acknowledged sale whole and none in part, the register open with its figures, and closes correctly',
		async (day) => {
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
