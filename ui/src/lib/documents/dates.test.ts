import { describe, expect, it, vi } from 'vitest';

vi.stubEnv('TZ', 'Europe/Budapest');
const { parseTimestamp } = await import('./dates');

describe('reading a stored time', () => {
	it.each([
		['a column default is UTC', '2024-01-15 10:00:00', '2024-01-15T10:00:00.000Z'],
		['a column default with fractions', '2024-01-15 10:00:00.250', '2024-01-15T10:00:00.250Z'],
		['a column default without seconds', '2024-01-15 10:00', '2024-01-15T10:00:00.000Z'],
		// Without a zone mark the text is UTC whichever separator it has, not the till's time.
		['a T-separated text without a zone', '2024-07-01T09:15:00', '2024-07-01T09:15:00.000Z'],
		['an RFC 3339 text keeps its offset', '2024-07-01T11:15:00+02:00', '2024-07-01T09:15:00.000Z'],
		['an RFC 3339 text in UTC', '2024-07-01T09:15:00Z', '2024-07-01T09:15:00.000Z']
	])('%s', (_, stored, utc) => {
		expect(parseTimestamp(stored)?.toISOString()).toBe(utc);
	});

	it.each([null, undefined, '', 'tegnap'])('reads %j as no time', (stored) => {
		expect(parseTimestamp(stored)).toBeNull();
	});
});
