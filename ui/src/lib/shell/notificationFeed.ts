// The header bell's view of the backend notifications: polling, what counts as new, and
// marking read. The bell component draws it and decides where a chosen item leads.
import { writable } from 'svelte/store';
import {
	fetchNotifications,
	markAllNotificationsRead,
	markNotificationRead,
	type PosNotification
} from '$lib/posApi';

export interface FeedState {
	notifications: PosNotification[];
	unreadCount: number;
}

export function unreadBadge(count: number): string {
	return count > 99 ? '99+' : String(count);
}

export function notificationTarget(type: string): string | null {
	if (type === 'new_order') return '/web-orders';
	if (type === 'new_repair') return '/repairs';
	return null;
}

export function formatNotificationTime(createdAt: string): string {
	const d = new Date(createdAt);
	if (Number.isNaN(d.getTime())) return '';
	const two = (n: number) => String(n).padStart(2, '0');
	return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** `announce` hears about the first item that turned up unread since the previous poll. */
export function createNotificationFeed(announce: (item: PosNotification) => void) {
	const state = writable<FeedState>({ notifications: [], unreadCount: 0 });
	// Unknown until the first successful poll, so items already waiting at start-up
	// never chime.
	let seen: Set<string> | null = null;

	async function poll(): Promise<void> {
		let list;
		try {
			list = await fetchNotifications(false, 20);
		} catch {
			return;
		}
		const notifications = list.notifications;
		const unreadCount =
			typeof list.unread_count === 'number'
				? list.unread_count
				: notifications.filter((n) => !n.is_read).length;
		state.set({ notifications, unreadCount });
		if (seen) {
			const previous = seen;
			const fresh = notifications.filter((n) => !n.is_read && !previous.has(n.pid));
			if (fresh.length > 0) announce(fresh[0]);
		}
		seen = new Set(notifications.map((n) => n.pid));
	}

	async function markRead(item: PosNotification): Promise<void> {
		if (item.is_read) return;
		try {
			await markNotificationRead(item.pid);
		} catch (err) {
			console.error('Failed to mark read', err);
			return;
		}
		state.update((s) => ({
			notifications: s.notifications.map((n) => (n.pid === item.pid ? { ...n, is_read: true } : n)),
			unreadCount: Math.max(0, s.unreadCount - 1)
		}));
	}

	async function markAllRead(): Promise<void> {
		try {
			await markAllNotificationsRead();
		} catch (err) {
			console.error('Failed to mark all read', err);
			return;
		}
		state.update((s) => ({
			notifications: s.notifications.map((n) => ({ ...n, is_read: true })),
			unreadCount: 0
		}));
	}

	return { subscribe: state.subscribe, poll, markRead, markAllRead };
}
