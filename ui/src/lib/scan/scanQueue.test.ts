import { afterEach, describe, expect, it } from 'vitest';
import { SCANS_THROUGH, ScanQueue, dialogShown, untilNoDialog } from './scanQueue';

/** A promise the test settles itself. */
function later<T = void>() {
	let settle!: (value: T) => void;
	let fail!: (err: unknown) => void;
	const promise = new Promise<T>((res, rej) => ((settle = res), (fail = rej)));
	return { promise, settle, fail };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => document.body.replaceChildren());

describe('scan queue', () => {
	it('applies scans in the order they came, whatever order their lookups answer in, and none while held', async () => {
		const gate = later();
		const counts: number[] = [];
		const queue = new ScanQueue({ clear: () => gate.promise, onWaiting: (n) => counts.push(n) });
		const applied: string[] = [];
		const lookups = ['a', 'b', 'c'].map(() => later<string>());
		const done = lookups.map((l) => queue.push(l.promise, (v) => void applied.push(v)));
		lookups[2].settle('c');
		lookups[1].settle('b');
		await flush();
		expect(applied).toEqual([]);
		lookups[0].settle('a');
		await flush();
		// Looked up, and held by the dialog.
		expect([applied, queue.waiting]).toEqual([[], 3]);
		gate.settle();
		await Promise.all(done);
		expect(applied).toEqual(['a', 'b', 'c']);
		expect(counts).toEqual([1, 2, 3, 2, 1, 0]);
	});

	it('holds the scans after one whose turn opens a dialog, until that settles', async () => {
		const queue = new ScanQueue({ clear: () => undefined });
		const choice = later();
		const applied: string[] = [];
		void queue.push(Promise.resolve('chooser'), async (v) => {
			applied.push(v);
			await choice.promise;
			applied.push('chosen');
		});
		const after = queue.push(Promise.resolve('next'), (v) => void applied.push(v));
		await flush();
		expect([applied, queue.waiting]).toEqual([['chooser'], 1]);
		choice.settle();
		await after;
		expect(applied).toEqual(['chooser', 'chosen', 'next']);
	});

	it('goes on past a scan whose lookup or turn failed; an ungated scan passes a shown dialog', async () => {
		const gate = later();
		const queue = new ScanQueue({ clear: () => gate.promise });
		const applied: string[] = [];
		const failed = queue.push(Promise.reject(new Error('no answer')), () => void applied.push('never'));
		const threw = queue.push(Promise.resolve('x'), () => {
			throw new Error('broken');
		}, false);
		const tapped = queue.push(Promise.resolve('tap'), (v) => void applied.push(v), false);
		await expect(failed).rejects.toThrow('no answer');
		await expect(threw).rejects.toThrow('broken');
		await tapped;
		expect([applied, queue.waiting]).toEqual([['tap'], 0]);
	});
});

describe('dialogs on the page', () => {
	it('waits until the last dialog is gone or is a dialog no more', async () => {
		const picker = document.createElement('div');
		picker.setAttribute('role', 'dialog');
		const alert = document.createElement('div');
		alert.setAttribute('role', 'alertdialog');
		document.body.append(picker, alert);
		let gone = false;
		const waiting = untilNoDialog().then(() => (gone = true));
		alert.remove();
		await flush();
		expect([dialogShown(), gone]).toEqual([true, false]);
		picker.setAttribute('role', 'region');
		await waiting;
		expect(dialogShown()).toBe(false);
		await untilNoDialog();
	});

	it('lets scans through the pairing dialog', async () => {
		const pairing = document.createElement('div');
		pairing.setAttribute('role', 'dialog');
		pairing.setAttribute(SCANS_THROUGH, '');
		document.body.append(pairing);
		expect(dialogShown()).toBe(false);
		await untilNoDialog();
	});
});
