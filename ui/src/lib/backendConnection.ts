// Base URL and headers for the pages that call the backend themselves. The token is used as
// stored; the core's token provider is the one that refreshes it.
import { getSetting } from './posApi';

// A backend on this machine when neither the settings nor the core name one.
export const LOCAL_BACKEND_URL = 'http://localhost:5150';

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

function storedText(key: string): string {
	try {
		return window.localStorage.getItem(key)?.trim() ?? '';
	} catch {
		return '';
	}
}

export async function resolveBackendConnection(): Promise<BackendConnection> {
	// `pos_api_url` is the backend the core itself talks to.
	const base =
		(await settingText('api_url')) || (await settingText('pos_api_url')) || LOCAL_BACKEND_URL;
	const token =
		(await settingText('backend_token')) ||
		(await settingText('pos_token')) ||
		storedText('pos_token') ||
		storedText('backend_token');
	const headers: Record<string, string> = { 'Content-Type': 'application/json' };
	if (token) headers.Authorization = `Bearer ${token}`;
	return { url: base.replace(/\/+$/, ''), headers };
}
