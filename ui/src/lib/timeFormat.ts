// Stored timestamps shown as the till's local time.

const localDateTime = new Intl.DateTimeFormat('hu-HU', {
	year: 'numeric',
	month: '2-digit',
	day: '2-digit',
	hour: '2-digit',
	minute: '2-digit',
	second: '2-digit'
});

// Database defaults ("2024-03-05 14:07:09") carry no zone; they are UTC.
const NO_ZONE = /^\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}(:\d{2}(\.\d+)?)?$/;

/** Local hu-HU date and time; a text without a zone mark is read as UTC. Unreadable text
 *  is shown as it stands. */
export function formatStoredTime(text: string | null | undefined): string {
	if (!text) return '';
	const iso = NO_ZONE.test(text) ? `${text.replace(' ', 'T')}Z` : text;
	const date = new Date(iso);
	return Number.isNaN(date.getTime()) ? text : localDateTime.format(date);
}

/** Hours, minutes and seconds with two digits each. */
export function localClock(date: Date = new Date()): string {
	return date.toLocaleTimeString('hu-HU', { hour: '2-digit', minute: '2-digit', second: '2-digit' });
}
