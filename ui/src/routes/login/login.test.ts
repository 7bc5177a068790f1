import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { mockShell } from '$lib/testing/mockShell';
import { takeDown } from '$lib/testing/takeDown';

let svelte: typeof import('svelte');
let auth: typeof import('$lib/stores/auth').auth;
let goto: typeof import('$lib/testing/appState.svelte').goto;
let component: ReturnType<typeof svelte.mount> | null = null;

beforeEach(async () => {
	vi.resetModules();
	vi.doMock('$app/navigation', async () => ({ goto: (await import('$lib/testing/appState.svelte')).goto }));
	svelte = await import('svelte');
	({ auth } = await import('$lib/stores/auth'));
	({ goto } = await import('$lib/testing/appState.svelte'));
});

afterEach(() => {
	component = takeDown(component, svelte.unmount);
});

const STAFF = [
	{ pid: 'u-anna', name: 'Kiss Anna', role: 'staff' },
	{ pid: 'u-bela', name: 'Nagy Béla', role: 'manager' }
];

async function open(handlers: Record<string, (args: Record<string, unknown>) => unknown>) {
	const invoke = mockShell({ fetch_staff: () => STAFF, ...handlers });
	const Page = (await import('./+page.svelte')).default;
	component = svelte.mount(Page, { target: document.body });
	await vi.waitFor(() => expect(document.body.textContent).not.toContain('Betöltés...'));
	svelte.flushSync();
	return invoke;
}

const button = (name: string | RegExp) => {
	const found = [...document.querySelectorAll('button')].find((b) =>
		typeof name === 'string'
			? b.textContent?.trim() === name || b.getAttribute('aria-label') === name
			: name.test(b.textContent ?? '')
	);
	if (!found) throw new Error(`no button ${name}`);
	return found as HTMLButtonElement;
};

async function click(name: string | RegExp) {
	button(name).click();
	svelte.flushSync();
	await Promise.resolve();
	svelte.flushSync();
}

const filledDots = () => document.querySelectorAll('.dot.filled').length;

describe('login page', () => {
	it('lists the staff, takes a PIN on the pad and signs in', async () => {
		const invoke = await open({ pin_login: () => ({ token: 't', user: { name: 'Kiss Anna' } }) });
		expect(document.body.textContent).toContain('Válassza ki a dolgozót');
		await click(/Kiss Anna/);
		expect(document.body.textContent).toContain('Adja meg PIN-kódját');
		for (const d of ['1', '2', '3']) await click(d);
		expect(button(/^Belépés$/).disabled).toBe(true);
		await click('4');
		expect(button(/^Belépés$/).disabled).toBe(false);
		for (const d of [...'56789']) await click(d);
		expect(filledDots()).toBe(8);
		await click(/^Belépés$/);
		await vi.waitFor(() => expect(goto).toHaveBeenCalledWith('/'));
		expect(invoke).toHaveBeenCalledWith('pin_login', { userPid: 'u-anna', pin: '12345678' });
		expect(get(auth)).toMatchObject({ isAuthenticated: true, ready: true, cashierName: 'Kiss Anna' });
	});

	// The core's texts as the cashier reads them: a refused PIN, a backend that could not judge
	// it, an answer that signs nobody in.
	it.each([
		'Hibás PIN-kód',
		'A szerver nem érhető el, próbálja újra később (HTTP 503)',
		'A szerver nem érhető el, próbálja újra később (Kapcsolódási hiba: connection refused)',
		'A szerver nem adott belépési tokent, a belépés sikertelen'
	])('shows %j, empties the PIN, keeps the member and the cashier already signed in', async (text) => {
		auth.markLoggedIn('Kiss Anna');
		const invoke = await open({
			pin_login: () => {
				throw text;
			}
		});
		await click(/Nagy Béla/);
		for (const d of [...'0000']) await click(d);
		await click(/^Belépés$/);
		await vi.waitFor(() => expect(document.querySelector('[role="alert"]')?.textContent).toBe(text));
		svelte.flushSync();
		expect(filledDots()).toBe(0);
		expect(document.body.textContent).toContain('Nagy Béla');
		// The core keeps the signed-in cashier's tokens, and so do the pages.
		expect(invoke).not.toHaveBeenCalledWith('cashier_logout', expect.anything());
		expect(get(auth)).toMatchObject({ isAuthenticated: true, cashierName: 'Kiss Anna' });
		expect(goto).not.toHaveBeenCalled();
		await click('Módosítás');
		expect(document.body.textContent).not.toContain(text);
		expect(document.body.textContent).toContain('Válassza ki a dolgozót');
	});

	it.each([
		{ answer: () => [], error: null },
		{
			answer: () => {
				throw 'Kapcsolódási hiba: connection refused';
			},
			error: 'Kapcsolódási hiba: connection refused'
		}
	])('shows the no-staff view (error $error)', async ({ answer, error }) => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		await open({ fetch_staff: answer });
		expect(document.body.textContent).toContain('Nem sikerült betölteni a dolgozókat.');
		const line = document.querySelector('.error');
		expect(line?.textContent ?? null).toBe(error);
	});
});
