// The backend going away and coming back at the same address, as the till sees it: first
// nothing listens (connection refused), then a backend that takes every request and never
// answers (the till's own time-out ends each), then one that answers 500 to everything.
import { startFakeBackend, type FakeBackend } from './till';

export type AwayMode = 'refused' | 'held' | 'failing';

const METHODS = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'OPTIONS'];

function everyApiRoute(answer: object) {
	return { routes: METHODS.map((method) => ({ method, prefix: '/api/', answer })) };
}

export const portOf = (backend: { url: string }) => Number(new URL(backend.url).port);

/**
 * Puts the backend at `url` into `mode`: the process there (if any) is stopped, and for
 * 'held' and 'failing' a new one starts on the same port. Answers what now listens there.
 */
export async function goAway(current: FakeBackend | null, url: string, mode: AwayMode): Promise<FakeBackend | null> {
	if (current) await current.stop();
	if (mode === 'refused') return null;
	const backend = await startFakeBackend({ port: portOf({ url }) });
	await backend.script(everyApiRoute(mode === 'held' ? { no_answer: true } : { status: 500, body: 'down' }));
	return backend;
}

/** A fresh backend on the same port; the caller gives it its shop and routes. */
export async function comeBack(current: FakeBackend | null, url: string): Promise<FakeBackend> {
	if (current) await current.stop();
	return startFakeBackend({ port: portOf({ url }) });
}
