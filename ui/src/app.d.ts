// See https://svelte.dev/docs/kit/types#app.d.ts
import type { DorvoShell } from '$lib/commands';

declare global {
	namespace App {
		// interface Error {}
		// interface Locals {}
		// interface PageData {}
		// interface PageState {}
		// interface Platform {}
	}

	interface Window {
		/** Injected by the native window (and the loopback test host) before any page script. */
		__DORVO_SHELL__?: DorvoShell;
	}
}

export {};
