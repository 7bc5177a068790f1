// The repair desk's browser files: a till of their own, signed in and pointed at a fake backend
// whose repair desk holds the file's repairs.
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import { pointAtBackend, signIn, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';
import { watchCommands, type SeenCommand } from './commands';
import { closeKeyboard } from './presses';
import { setShop } from './shop';

// The file's till, its page, backend and the commands the page sent (print requests among them
// answered, not printed), there once useRepairDesk's hook has started them.
export let till: Till;
export let backend: FakeBackend;
export let page: Page;
export let seen: SeenCommand[];

/** Before the file's tests, the till on its start page; both stopped after them. */
export function useRepairDesk(repairs: object) {
	beforeAll(async () => {
		backend = await startFakeBackend();
		await setShop(backend, { repairs });
		till = await startTill();
		page = till.page;
		// The loopback host has no window to print: the print request is recorded instead.
		seen = await watchCommands(page, { print_window: () => null });
		await signIn(till);
		await pointAtBackend(page, backend.url);
		await page.goto(till.address);
		await page.locator('.main-nav').waitFor();
	});
	afterAll(() => stopAll(till, backend));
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
