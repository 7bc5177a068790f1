import { describe, expect, it, vi } from 'vitest';

vi.stubEnv('TZ', 'Europe/Budapest');
const { formatStoredTime } = await import('./timeFormat');

describe('stored times on a till in Central Europe', () => {
	it.each([
		['a database default in winter is UTC', '2024-01-15 10:00:00', '2024. 01. 15. 11:00:00'],
		['an audit start in summer', '2024-07-01 09:15:00', '2024. 07. 01. 11:15:00'],
		['an RFC 3339 text keeps its own offset', '2024-07-01T09:15:00+00:00', '2024. 07. 01. 11:15:00'],
		['unreadable text stays as it is', 'tegnap', 'tegnap']
	])('%s', (_, stored, shown) => {
		expect(formatStoredTime(stored)).toBe(shown);
	});
});
