// The repair desk's browser files: a till of their own, signed in and pointed at a fake backend
// whose repair desk holds the file's repairs.
import type { Locator, Page } from 'playwright-core';
import { expect } from 'vitest';
import { pointAtBackend, signIn, startFakeBackend, startTill, type FakeBackend, type Till } from './till';
import { watchCommands, type SeenCommand } from './commands';
import { closeKeyboard } from './presses';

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

/** Types into the field of that label (inside `within`) and puts the on-screen keyboard away. */
export async function fillLabelled(page: Page, label: string, value: string, within: Locator | Page = page): Promise<void> {
	await within.getByLabel(label, { exact: true }).fill(value);
	await closeKeyboard(page);
}

/** The repair intake's fields the files type: those given, in the form's order. */
export interface Intake {
	name?: string;
	phone?: string;
	brand?: string;
	model?: string;
	issue?: string;
}

const INTAKE_LABELS: [keyof Intake, string][] = [
	['name', 'Ügyfél neve *'],
	['phone', 'Telefonszám *'],
	['brand', 'Márka *'],
	['model', 'Modell *'],
	['issue', 'Hiba részletes leírása *']
];

export async function fillIntake(page: Page, intake: Intake): Promise<void> {
	for (const [key, label] of INTAKE_LABELS) {
		const value = intake[key];
		if (value !== undefined) await fillLabelled(page, label, value);
	}
}
