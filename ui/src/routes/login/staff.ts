// How the login page shows a staff member of the backend's list, and its PIN pad rules.

export interface StaffMember {
	pid: string;
	name?: string | null;
	role?: string | null;
	[key: string]: unknown;
}

export const PIN_MAX = 8;
export const PIN_MIN = 4;

const ROLE_LABELS: Record<string, string> = {
	staff: 'Munkatárs',
	manager: 'Menedzser',
	admin: 'Admin'
};

export function staffAvatar(member: StaffMember): string {
	const name = typeof member.name === 'string' ? member.name.trim() : '';
	return name === '' ? '?' : name.charAt(0).toUpperCase();
}

export function staffName(member: StaffMember): string {
	return member.name == null ? String(member.pid ?? '').slice(0, 8) : String(member.name);
}

export function roleLabel(role: unknown): string {
	const text = role == null ? '' : String(role);
	return Object.prototype.hasOwnProperty.call(ROLE_LABELS, text) ? ROLE_LABELS[text] : text;
}

/** One key of the pad: a digit, "C" (empty) or "del" (last digit off). */
export function pressKey(pin: string, key: string): string {
	if (key === 'C') return '';
	if (key === 'del') return pin.slice(0, -1);
	if (/^[0-9]$/.test(key) && pin.length < PIN_MAX) return pin + key;
	return pin;
}

export function staffList(answer: unknown): StaffMember[] {
	return Array.isArray(answer)
		? answer.filter((m): m is StaffMember => m != null && typeof m === 'object')
		: [];
}
