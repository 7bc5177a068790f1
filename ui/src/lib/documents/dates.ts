// Times in the documents and pages: local time, Hungarian format.

// Database defaults ("2024-03-05 14:07:09") carry no zone; they are UTC.
const NO_ZONE = /^(\d{4}-\d{2}-\d{2})[ T](\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?)$/;

/** The one reader of stored times: RFC 3339 from the core, or a text without a zone mark
 *  (SQLite's "YYYY-MM-DD HH:MM:SS" from a column default), read as UTC. */
export function parseTimestamp(text: string | null | undefined): Date | null {
	if (!text) return null;
	const bare = NO_ZONE.exec(text);
	const d = new Date(bare ? `${bare[1]}T${bare[2]}Z` : text);
	return Number.isNaN(d.getTime()) ? null : d;
}

// Made once: the stock lists format a time on every row they draw.
const dateTimeSeconds = new Intl.DateTimeFormat('hu-HU', {
	year: 'numeric',
	month: '2-digit',
	day: '2-digit',
	hour: '2-digit',
	minute: '2-digit',
	second: '2-digit'
});

/** Date and time to the second; an unreadable text is shown as it stands. */
export function formatDateTimeSeconds(text: string | null | undefined): string {
	const d = parseTimestamp(text);
	return d ? dateTimeSeconds.format(d) : (text ?? '');
}

export function formatNowSeconds(now: Date = new Date()): string {
	return dateTimeSeconds.format(now);
}

/** Hours and minutes. */
export function formatTime(text: string | null | undefined): string {
	const d = parseTimestamp(text);
	return d ? d.toLocaleTimeString('hu-HU', { hour: '2-digit', minute: '2-digit' }) : (text ?? '');
}

/** Year, two-digit month, two-digit day. */
export function formatDate(d: Date): string {
	return d.toLocaleDateString('hu-HU', { year: 'numeric', month: '2-digit', day: '2-digit' });
}

/** Date with hours and minutes. */
export function formatDateTime(text: string | null | undefined): string {
	const d = parseTimestamp(text);
	return d
		? d.toLocaleString('hu-HU', {
				year: 'numeric',
				month: '2-digit',
				day: '2-digit',
				hour: '2-digit',
				minute: '2-digit'
			})
		: (text ?? '');
}

export function formatDateOf(text: string | null | undefined): string {
	const d = parseTimestamp(text);
	return d ? formatDate(d) : (text ?? '');
}
