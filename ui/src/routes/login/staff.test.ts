import { describe, expect, it } from 'vitest';
import { pressKey, roleLabel, staffAvatar, staffName } from './staff';

describe('staff as shown', () => {
	it.each([
		{ member: { pid: 'u-1', name: 'anna', role: 'staff' }, avatar: 'A', name: 'anna', role: 'Munkatárs' },
		{ member: { pid: 'u-2', name: '  éva ', role: 'manager' }, avatar: 'É', name: '  éva ', role: 'Menedzser' },
		{ member: { pid: '0123456789ab', role: 'admin' }, avatar: '?', name: '01234567', role: 'Admin' },
		{ member: { pid: 'u-4', name: null, role: 'cashier' }, avatar: '?', name: 'u-4', role: 'cashier' },
		{ member: { pid: 'u-5', name: '', role: 'toString' }, avatar: '?', name: '', role: 'toString' }
	])('$member.pid', ({ member, avatar, name, role }) => {
		expect([staffAvatar(member), staffName(member), roleLabel(member.role)]).toEqual([avatar, name, role]);
	});
});

describe('PIN pad', () => {
	const type = (keys: string[]) => keys.reduce(pressKey, '');

	it.each([
		{ keys: ['1', '2', '3'], pin: '123' },
		{ keys: [...'123456789'], pin: '12345678' },
		{ keys: ['1', '2', 'del'], pin: '1' },
		{ keys: ['del'], pin: '' },
		{ keys: ['1', '2', 'C', '0'], pin: '0' },
		{ keys: ['x', '12'], pin: '' }
	])('$keys gives "$pin"', ({ keys, pin }) => {
		expect(type(keys)).toBe(pin);
	});
});
