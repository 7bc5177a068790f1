// Stored timestamps shown as the till's local time.
import { formatDateTimeSeconds } from './documents/dates';

/** Local hu-HU date and time; a text without a zone mark is read as UTC. Unreadable text
 *  is shown as it stands. */
export function formatStoredTime(text: string | null | undefined): string {
	return formatDateTimeSeconds(text);
}

/** Hours, minutes and seconds with two digits each. */
export function localClock(date: Date = new Date()): string {
	return date.toLocaleTimeString('hu-HU', { hour: '2-digit', minute: '2-digit', second: '2-digit' });
}
