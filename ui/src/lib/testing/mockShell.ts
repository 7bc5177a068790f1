import { vi } from 'vitest';

type Handler = (args: Record<string, unknown>) => unknown;

/** Installs a fake native shell; commands without a handler resolve null. A handler that
 *  throws a string makes the call reject with that text, as the core does. */
export function mockShell(handlers: Record<string, Handler> = {}) {
	const invoke = vi.fn(async (cmd: string, args: Record<string, unknown>) => {
		const handler = handlers[cmd];
		return handler ? handler(args) : null;
	});
	window.__DORVO_SHELL__ = { invoke };
	return invoke;
}

/** What the shell rejects with when the core's refusal carries a code: an Error holding it,
 *  which reads as the text alone. Throw it from a handler. */
export function codedRefusal(text: string, code: string): Error {
	const err = Object.assign(new Error(text), { code });
	err.toString = () => text;
	return err;
}

export function removeShell() {
	delete window.__DORVO_SHELL__;
}
