import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

interface Tone {
	type: string;
	freq: number;
	start: number;
	stop: number;
	gains: [string, number, number][];
}

/** Records every tone a sound schedules. */
class FakeAudioContext {
	static instances: FakeAudioContext[] = [];
	state = 'running';
	currentTime = 10;
	destination = {};
	tones: Tone[] = [];
	constructor() {
		FakeAudioContext.instances.push(this);
	}
	resume = vi.fn(() => Promise.resolve());
	createGain() {
		const gains: Tone['gains'] = [];
		const param = (name: string) => (value: number, time: number) => gains.push([name, value, time]);
		return {
			gains,
			gain: {
				setValueAtTime: param('set'),
				linearRampToValueAtTime: param('linear'),
				exponentialRampToValueAtTime: param('exp')
			},
			connect: vi.fn()
		};
	}
	createOscillator() {
		const tone = { type: '', freq: 0, start: 0, stop: 0, gains: [] } as Tone;
		const ctx = this;
		return {
			set type(t: string) {
				tone.type = t;
			},
			frequency: {
				setValueAtTime: (v: number) => {
					if (!tone.freq) tone.freq = v;
				},
				exponentialRampToValueAtTime: () => {}
			},
			connect: (gain: { gains: Tone['gains'] }) => {
				tone.gains = gain.gains;
			},
			start: (t: number) => {
				tone.start = t;
				ctx.tones.push(tone);
			},
			stop: (t: number) => {
				tone.stop = t;
			}
		};
	}
}

let sounds: typeof import('./saleSounds');

beforeEach(async () => {
	FakeAudioContext.instances = [];
	vi.stubGlobal('AudioContext', FakeAudioContext);
	vi.resetModules();
	sounds = await import('./saleSounds');
});

afterEach(() => vi.unstubAllGlobals());

const round = (n: number) => Math.round(n * 1000) / 1000;
const played = () =>
	FakeAudioContext.instances[0].tones.map((t) => ({
		type: t.type,
		freq: t.freq,
		start: round(t.start - 10),
		stop: round(t.stop - 10)
	}));

describe('payment chime', () => {
	const notes = [
		{ type: 'sine', freq: 523.25, start: 0, stop: 0.2 },
		{ type: 'sine', freq: 659.25, start: 0.08, stop: 0.28 },
		{ type: 'sine', freq: 783.99, start: 0.16, stop: 0.36 },
		{ type: 'sine', freq: 1046.5, start: 0.24, stop: 0.84 }
	];

	it('adds the coin tone for cash, which is the default', () => {
		sounds.playPaymentChime();
		expect(played()).toEqual([...notes, { type: 'triangle', freq: 2093, start: 0.26, stop: 0.71 }]);
	});

	it.each(['card', 'szep'])('plays only the four notes for %s', (kind) => {
		sounds.playPaymentChime(kind);
		expect(played()).toEqual(notes);
	});

	it('lifts the last note louder than the others', () => {
		sounds.playPaymentChime('card');
		const peaks = FakeAudioContext.instances[0].tones.map(
			(t) => t.gains.find(([kind]) => kind === 'linear')?.[1]
		);
		expect(peaks).toEqual([0.22, 0.22, 0.22, 0.35]);
	});
});

describe('audio context', () => {
	it('is opened ahead by the warm-up, once the page is idle, and the first sound uses it', () => {
		vi.useFakeTimers();
		try {
			sounds.warmUpSounds();
			expect(FakeAudioContext.instances).toHaveLength(0);
			vi.runAllTimers();
			expect(FakeAudioContext.instances).toHaveLength(1);
			sounds.playScanBeep();
			expect(FakeAudioContext.instances).toHaveLength(1);
			expect(played().map((t) => t.freq)).toEqual([2400]);
		} finally {
			vi.useRealTimers();
		}
	});

	it('is made once and reused', () => {
		sounds.playScanBeep();
		sounds.playSuccessChime();
		expect(FakeAudioContext.instances).toHaveLength(1);
		expect(played().map((t) => t.freq)).toEqual([2400, 698.46, 1046.5]);
	});

	it('is made again after it was closed, and resumed when suspended', () => {
		sounds.playScanBeep();
		FakeAudioContext.instances[0].state = 'closed';
		sounds.playNotificationChime();
		expect(FakeAudioContext.instances).toHaveLength(2);
		FakeAudioContext.instances[1].state = 'suspended';
		sounds.playScanBeep();
		expect(FakeAudioContext.instances[1].resume).toHaveBeenCalled();
	});
});

describe('without working audio', () => {
	it('stays silent when the web view has no audio', () => {
		vi.stubGlobal('AudioContext', undefined);
		expect(() => sounds.playPaymentChime()).not.toThrow();
	});

	it('swallows a failing audio call', () => {
		vi.stubGlobal(
			'AudioContext',
			class extends FakeAudioContext {
				createOscillator(): never {
					throw new Error('audio device lost');
				}
			}
		);
		expect(() => {
			sounds.playScanBeep();
			sounds.playNotificationChime();
		}).not.toThrow();
	});
});
