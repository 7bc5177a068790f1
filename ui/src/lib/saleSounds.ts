// Short till sounds. A till without audio simply stays silent: nothing here may throw.

type Ctor = typeof AudioContext;
let ctx: AudioContext | null = null;

function audio(): AudioContext | null {
	if (typeof window === 'undefined') return null;
	const AC: Ctor | undefined =
		window.AudioContext ?? (window as unknown as { webkitAudioContext?: Ctor }).webkitAudioContext;
	if (!AC) return null;
	if (!ctx || ctx.state === 'closed') ctx = new AC();
	// The web view suspends audio until a gesture or after idling.
	if (ctx.state === 'suspended') void ctx.resume().catch(() => {});
	return ctx;
}

/** Opens the audio output once the page is idle: opening it takes tens of milliseconds, which
 *  the first scan of the page would otherwise spend. */
export function warmUpSounds(): void {
	if (typeof window === 'undefined') return;
	const later = window.requestIdleCallback ?? ((run: () => void) => window.setTimeout(run, 200));
	later(() => {
		try {
			audio();
		} catch {
			// silent by design
		}
	});
}

function play(draw: (ac: AudioContext, t: number) => void): void {
	try {
		const ac = audio();
		if (ac) draw(ac, ac.currentTime);
	} catch {
		// silent by design
	}
}

function voice(ac: AudioContext, type: OscillatorType): [OscillatorNode, GainNode] {
	const osc = ac.createOscillator();
	const gain = ac.createGain();
	osc.type = type;
	osc.connect(gain);
	gain.connect(ac.destination);
	return [osc, gain];
}

/** A tone that starts at `gain` and fades exponentially to 0.001 by `end`. */
function fade(
	ac: AudioContext,
	type: OscillatorType,
	freq: number,
	start: number,
	gainValue: number,
	end: number
): void {
	const [osc, gain] = voice(ac, type);
	osc.frequency.setValueAtTime(freq, start);
	gain.gain.setValueAtTime(gainValue, start);
	gain.gain.exponentialRampToValueAtTime(0.001, end);
	osc.start(start);
	osc.stop(end);
}

export function playScanBeep(): void {
	play((ac, t) => {
		const [osc, gain] = voice(ac, 'triangle');
		osc.frequency.setValueAtTime(2400, t);
		osc.frequency.exponentialRampToValueAtTime(2750, t + 0.008);
		osc.frequency.setValueAtTime(2750, t + 0.052);
		gain.gain.setValueAtTime(0.0001, t);
		gain.gain.linearRampToValueAtTime(0.24, t + 0.002);
		gain.gain.setValueAtTime(0.24, t + 0.045);
		gain.gain.exponentialRampToValueAtTime(0.0001, t + 0.065);
		osc.start(t);
		osc.stop(t + 0.065);
	});
}

const CHIME_NOTES = [523.25, 659.25, 783.99, 1046.5];

export function playPaymentChime(kind: string = 'cash'): void {
	play((ac, t) => {
		CHIME_NOTES.forEach((freq, n) => {
			const last = n === CHIME_NOTES.length - 1;
			const start = t + n * 0.08;
			const end = start + (last ? 0.6 : 0.2);
			const [osc, gain] = voice(ac, 'sine');
			osc.frequency.setValueAtTime(freq, start);
			gain.gain.setValueAtTime(0.001, start);
			gain.gain.linearRampToValueAtTime(last ? 0.35 : 0.22, start + 0.02);
			gain.gain.exponentialRampToValueAtTime(0.001, end);
			osc.start(start);
			osc.stop(end);
		});
		if (kind === 'cash') fade(ac, 'triangle', 2093, t + 0.26, 0.12, t + 0.26 + 0.45);
	});
}

export function playSuccessChime(): void {
	play((ac, t) => {
		fade(ac, 'sine', 698.46, t, 0.25, t + 0.25);
		fade(ac, 'sine', 1046.5, t + 0.12, 0.3, t + 0.12 + 0.5);
	});
}

export function playNotificationChime(): void {
	play((ac, t) => {
		fade(ac, 'sine', 587.33, t, 0.25, t + 0.35);
		fade(ac, 'sine', 880, t + 0.12, 0.3, t + 0.12 + 0.55);
	});
}
