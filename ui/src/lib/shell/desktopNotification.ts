// Desktop notifications go through the standard web notification interface, which the
// native window backs with the system's notifications.

export async function showDesktopNotification(title: string, body: string): Promise<void> {
	try {
		if (typeof window === 'undefined' || !('Notification' in window)) return;
		const N = window.Notification;
		if (window.__DORVO_SHELL__ != null) {
			let permission = N.permission;
			if (permission !== 'granted') permission = await N.requestPermission();
			if (permission === 'granted') new N(title, { body });
			return;
		}
		// A plain browser is never prompted from a background poll.
		if (N.permission === 'granted') new N(title, { body, icon: '/logo.png' });
	} catch {
		// a missed notification is not worth an error
	}
}
