import type { PosNotification } from '$lib/posApi';

/** A backend notification as the bell reads it. */
export const note = (pid: string, is_read = false, notification_type = 'new_order'): PosNotification => ({
	pid,
	title: `Cím ${pid}`,
	message: `Üzenet ${pid}`,
	notification_type,
	is_read,
	created_at: '2024-05-01T10:00:00Z'
});
