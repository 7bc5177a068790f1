// The repair desk's browser files: a till of their own, signed in and pointed at a fake backend
// whose repair desk holds the file's repairs.
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { pointAtBackend, signIn, startFakeBackend, startTill, type FakeBackend, type Till } from './till';
import { watchCommands, type SeenCommand } from './commands';

export interface RepairDesk {
	till: Till;
	backend: FakeBackend;
	page: Page;
	/** The commands the page sent; print requests among them are answered, not printed. */
	seen: SeenCommand[];
}

export async function openRepairDesk(repairs: object): Promise<RepairDesk> {
	const backend = await startFakeBackend();
	const res = await fetch(`${backend.url}/__fake/shop`, { method: 'POST', body: JSON.stringify({ repairs }) });
	expect(res.status).toBe(204);
	const till = await startTill();
	const page = till.page;
	// The loopback host has no window to print: the print request is recorded instead.
	const seen = await watchCommands(page, { print_window: () => null });
	await signIn(till);
	await pointAtBackend(page, backend.url);
	return { till, backend, page, seen };
}
