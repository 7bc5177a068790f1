// The pages' one way to the backend: the address and token from the core's settings, every
// request given up after its time limit with a text the page can show, ids put into a path
// one segment each, and every refusal read once into one failure, `BackendRefusal`: the
// page's words, the status and the backend's code.
import { getBackendUrl, getSetting } from '$lib/posApi';
import { SERVER, withTimeLimit } from './timeLimit';
import { BUILT_IN_BACKEND_URL } from './backendUrls';

export interface BackendConnection {
	url: string;
	headers: Record<string, string>;
}

async function settingText(key: string): Promise<string> {
	try {
		const value = await getSetting(key);
		return typeof value === 'string' ? value.trim() : '';
	} catch {
		return '';
	}
}

/** With neither setting, the core's own address is its built-in one, which a shop's build sets. */
async function builtInUrl(): Promise<string> {
	try {
		const url = await getBackendUrl();
		if (typeof url === 'string' && url.trim() !== '') return url.trim();
	} catch {
		// no answer: the default build's
	}
	return BUILT_IN_BACKEND_URL;
}

/** Base URL: the api_url setting, else the one the core itself prefers (pos_api_url), else
 *  `fallback`, else the core's built-in one; no trailing "/". The stored token is sent as it
 *  stands (no expiry check, no refresh). */
export async function resolveBackendConnection(fallback?: string): Promise<BackendConnection> {
	const base =
		(await settingText('api_url')) || (await settingText('pos_api_url')) || fallback || (await builtInUrl());
	// Tokens come from the core only: web storage is readable by every script of the origin.
	const token = (await settingText('backend_token')) || (await settingText('pos_token'));
	const headers: Record<string, string> = { 'Content-Type': 'application/json' };
	if (token) headers.Authorization = `Bearer ${token}`;
	return { url: base.replace(/\/+$/, ''), headers };
}

/** One path segment; "!'()*" are encoded too. A URL parser folds a dot segment away however
 *  its dots are spelt (%2E included), so such a value, or an empty one, is refused rather
 *  than sent to another path. */
export function pathSegment(value: string | number): string {
	const text = String(value);
	if (text === '' || /^(\.|%2e){1,2}$/i.test(text)) {
		throw new Error(`Érvénytelen azonosító: '${text}'`);
	}
	return encodeURIComponent(text).replace(
		/[!'()*]/g,
		(c) => '%' + c.charCodeAt(0).toString(16).toUpperCase()
	);
}

export interface BackendCall {
	method?: string;
	/** Sent as JSON when given. */
	body?: unknown;
	/** The base URL when no setting names one. */
	fallbackUrl?: string;
	/** The connection to use instead of the settings' one. */
	connection?: BackendConnection;
	/** How long the request may take, reading its answer included; the pages' usual wait by default. */
	timeoutMs?: number;
	/** The page's words for a refused answer; "HTTP " and the status by default. */
	refused?: (refusal: Refusal) => string;
}

const byStatus = ({ status }: Refusal) => `HTTP ${status}`;

/**
 * Sends one request and hands a 2xx answer to `read`; any other answer fails as a
 * `BackendRefusal` in the call's words. Past the time limit the request is broken off and the
 * call fails with the server's time-out text. The limit covers reading the answer too: a
 * backend may stall in the middle of its body.
 */
export function timedFetch<T>(
	url: string,
	init: RequestInit,
	read: (res: Response) => Promise<T>,
	{ timeoutMs, refused = byStatus }: Pick<BackendCall, 'timeoutMs' | 'refused'> = {}
): Promise<T> {
	return withTimeLimit(
		async (signal) => {
			const res = await fetch(url, { ...init, signal });
			if (res.ok) return read(res);
			const refusal = await readRefusal(res);
			throw new BackendRefusal(refused(refusal), refusal);
		},
		SERVER,
		timeoutMs
	);
}

/** One request to the backend at `path` (from "/api/..." on), its answer read by `read`. */
export async function backendRequest<T>(
	path: string,
	call: BackendCall,
	read: (res: Response) => Promise<T>
): Promise<T> {
	const { url, headers } = call.connection ?? (await resolveBackendConnection(call.fallbackUrl));
	const init: RequestInit = { method: call.method ?? 'GET', headers };
	if (call.body !== undefined) init.body = JSON.stringify(call.body);
	return timedFetch(url + path, init, read, call);
}

/** The backend's own words in an answer: the first non-empty text among `keys` of a JSON
 *  object; null for anything else. */
export function messageOf(answer: unknown, keys: readonly string[] = ['message', 'error']): string | null {
	if (!answer || typeof answer !== 'object') return null;
	for (const key of keys) {
		const v = (answer as Record<string, unknown>)[key];
		if (typeof v === 'string' && v !== '') return v;
	}
	return null;
}

/** `messageOf` a body's text; null for a body that is no JSON. */
export function bodyMessage(body: string, keys?: readonly string[]): string | null {
	try {
		return messageOf(JSON.parse(body), keys);
	} catch {
		return null;
	}
}

/** What a refused answer says: its status (with the reason phrase the server gave), the JSON
 *  `code` member when the backend names one, and the body as text for the page's own wording. */
export interface Refusal {
	status: number;
	statusText: string;
	code?: string;
	body: string;
}

/** The refusal statuses pages decide on. */
export const RefusalStatus = { notFound: 404, conflict: 409, unprocessable: 422 } as const;

/** Reads a refused answer's body once; a body that breaks off reads as the empty text. */
export async function readRefusal(res: Response): Promise<Refusal> {
	const body = await res.text().catch(() => '');
	return { status: res.status, statusText: res.statusText, code: bodyMessage(body, ['code']) ?? undefined, body };
}

/** A backend's refusal as a failure: reads as the page's text, and keeps the status and the
 *  code for the page to decide on (`errorCode` reads the code as it reads a core's). */
export class BackendRefusal extends Error {
	readonly status: number;
	readonly code: string | undefined;

	constructor(message: string, { status, code }: Pick<Refusal, 'status' | 'code'>) {
		super(message);
		this.name = 'BackendRefusal';
		this.status = status;
		this.code = code;
	}

	override toString(): string {
		return this.message;
	}
}

/** The status of a backend's refusal; undefined for any other failure. */
export const refusalStatus = (err: unknown): number | undefined =>
	err instanceof BackendRefusal ? err.status : undefined;
