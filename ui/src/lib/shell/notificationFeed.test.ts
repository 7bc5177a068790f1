import { afterEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { mockShell, removeShell } from '$lib/testing/mockShell';
import { note } from '$lib/testing/notifications';
import { createNotificationFeed, notificationTarget, unreadBadge } from './notificationFeed';

/** A shell whose notification answers are taken one by one from `answers`. */
function feedWith(answers: unknown[], extra: Record<string, (a: Record<string, unknown>) => unknown> = {}) {
	const invoke = mockShell({
		fetch_notifications: () => {
			const next = answers.shift();
			if (next instanceof Error) throw next.message;
			return next;
		},
		...extra
	});
	const announce = vi.fn();
	return { feed: createNotificationFeed(announce), announce, invoke };
}

afterEach(removeShell);

describe('polling', () => {
	it('never chimes for what was already waiting at start-up', async () => {
		const { feed, announce } = feedWith([[note('a'), note('b')]]);
		await feed.poll();
		expect(announce).not.toHaveBeenCalled();
		expect(get(feed).unreadCount).toBe(2);
	});

	it('announces only the first of the items that arrived since the last poll', async () => {
		const { feed, announce } = feedWith([
			[note('a', true)],
			[note('c'), note('b'), note('a', true)]
		]);
		await feed.poll();
		await feed.poll();
		expect(announce).toHaveBeenCalledTimes(1);
		expect(announce.mock.calls[0][0].pid).toBe('c');
	});

	it('does not announce items that are new but already read, or seen before', async () => {
		const { feed, announce } = feedWith([[note('a')], [note('a'), note('b', true)]]);
		await feed.poll();
		await feed.poll();
		expect(announce).not.toHaveBeenCalled();
	});

	it('keeps the last list when a poll fails, and compares with the last good one', async () => {
		const { feed, announce } = feedWith([
			[note('a')],
			new Error('Értesítések lekérdezése sikertelen (500): x'),
			[note('a'), note('b')]
		]);
		await feed.poll();
		await feed.poll();
		expect(get(feed).notifications.map((n) => n.pid)).toEqual(['a']);
		await feed.poll();
		expect(announce).toHaveBeenCalledTimes(1);
		expect(announce.mock.calls[0][0].pid).toBe('b');
	});

	it('asks for at most 20 of all notifications', async () => {
		const { feed, invoke } = feedWith([[]]);
		await feed.poll();
		expect(invoke).toHaveBeenCalledWith('fetch_notifications', { unreadOnly: false, limit: 20 });
	});
});

describe('marking read', () => {
	it('marks one item and lowers the count, not below 0', async () => {
		const { feed, invoke } = feedWith([{ notifications: [note('a'), note('b')], unread_count: 0 }]);
		await feed.poll();
		await feed.markRead(get(feed).notifications[0]);
		expect(invoke).toHaveBeenCalledWith('mark_notification_read', { pid: 'a' });
		expect(get(feed).notifications[0].is_read).toBe(true);
		expect(get(feed).unreadCount).toBe(0);
	});

	it('leaves the item unread when the backend refuses', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const { feed } = feedWith([[note('a')]], {
			mark_notification_read: () => {
				throw 'Olvasottnak jelölés sikertelen (500): x';
			}
		});
		await feed.poll();
		await feed.markRead(get(feed).notifications[0]);
		expect(get(feed)).toMatchObject({ unreadCount: 1, notifications: [{ is_read: false }] });
		expect(error.mock.calls[0][0]).toBe('Failed to mark read');
	});

	it.each([
		{ fails: false, unread: 0, read: [true, true] },
		{ fails: true, unread: 2, read: [false, false] }
	])('marks all read (refused: $fails)', async ({ fails, unread, read }) => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const { feed } = feedWith([[note('a'), note('b')]], {
			mark_all_notifications_read: () => {
				if (fails) throw 'Összes olvasottnak jelölése sikertelen (500): x';
				return {};
			}
		});
		await feed.poll();
		await feed.markAllRead();
		expect(get(feed).unreadCount).toBe(unread);
		expect(get(feed).notifications.map((n) => n.is_read)).toEqual(read);
		if (fails) expect(error.mock.calls[0][0]).toBe('Failed to mark all read');
	});
});

describe('bell texts and targets', () => {
	it.each([
		[1, '1'],
		[99, '99'],
		[100, '99+'],
		[150, '99+']
	])('badge for %s is %s', (count, text) => {
		expect(unreadBadge(count)).toBe(text);
	});

	it.each([
		['new_order', '/web-orders'],
		['new_repair', '/repairs'],
		['stock_low', null]
	])('%s leads to %s', (type, target) => {
		expect(notificationTarget(type)).toBe(target);
	});
});
