import { describe, expect, it } from 'vitest';
import { KeyedPressGuard } from './pressGuard.svelte';

function held() {
	let release!: () => void;
	const done = new Promise<string>((resolve) => (release = () => resolve('done')));
	return { done, release };
}

describe('one guard a record', () => {
	it('takes one press a record, another record meanwhile, and frees the record when its action ends', async () => {
		const guard = new KeyedPressGuard();
		const a = held();
		const b = held();
		const first = guard.run('a', () => a.done);
		const second = guard.run('b', () => b.done);
		expect(await guard.run('a', async () => 'again')).toBeUndefined();
		expect([guard.busy('a'), guard.busy('b')]).toEqual([true, true]);
		a.release();
		expect(await first).toBe('done');
		expect([guard.busy('a'), guard.busy('b')]).toEqual([false, true]);
		b.release();
		await second;
		expect(await guard.run('a', async () => 'again')).toBe('again');
	});

	it('frees the record when its action fails', async () => {
		const guard = new KeyedPressGuard();
		await expect(guard.run('a', async () => Promise.reject(new Error('refused')))).rejects.toThrow('refused');
		expect(guard.busy('a')).toBe(false);
	});
});
