import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { mockShell, removeShell } from '$lib/testing/mockShell';

// Fresh stores for every case, and the Svelte runtime that goes with them.
let svelte: typeof import('svelte');
let dialogs: typeof import('$lib/dialogRequest');
let component: ReturnType<typeof svelte.mount> | null = null;

const ANNA = { id: 1, pid: 'c-1', name: 'Kiss Anna', email: '', phone: '+3630', address: null, loyalty_number: 'L1', points_balance: 120, tier: 'silver' };

beforeEach(async () => {
	vi.useFakeTimers();
	vi.resetModules();
	vi.doMock('$app/navigation', async () => ({ goto: (await import('$lib/testing/appState.svelte')).goto }));
	svelte = await import('svelte');
	dialogs = await import('$lib/dialogRequest');
});

afterEach(() => {
	if (component) svelte.unmount(component);
	component = null;
	document.body.innerHTML = '';
	removeShell();
	vi.useRealTimers();
});

async function settle(ms = 0) {
	await vi.advanceTimersByTimeAsync(ms);
	svelte.flushSync();
}

async function open(handlers: Record<string, (args: Record<string, unknown>) => unknown>) {
	const invoke = mockShell({ get_customers: () => [ANNA], ...handlers });
	const Page = (await import('./+page.svelte')).default;
	component = svelte.mount(Page, { target: document.body });
	await settle();
	return invoke;
}

const button = (label: string) =>
	[...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === label) as HTMLButtonElement;

function fill(placeholder: string, value: string) {
	const input = document.querySelector(`input[placeholder="${placeholder}"]`) as HTMLInputElement;
	input.value = value;
	input.dispatchEvent(new Event('input', { bubbles: true }));
}

const names = () => [...document.querySelectorAll('.customer .name')].map((n) => n.textContent);

describe('customers page', () => {
	it('shows the loyalty badge only for customers with points', async () => {
		await open({ get_customers: () => [ANNA, { ...ANNA, id: 2, name: 'Nagy Béla', points_balance: 0 }] });
		expect([...document.querySelectorAll('.badge')].map((b) => b.textContent)).toEqual(['120 pont (Ezüst)']);
	});

	it('asks for name and phone before calling the core, keeping what was typed', async () => {
		const invoke = await open({});
		button('Vevő hozzáadása').click();
		await settle();
		fill('Vevő neve', '  ');
		fill('Telefonszám', ' ');
		button('Vevő mentése').click();
		await settle();
		expect(get(dialogs.dialogRequest)?.message).toBe('A név és a telefonszám kötelező a hűségprogramhoz.');
		dialogs.resolveDialog(true);
		await settle();
		expect(invoke.mock.calls.some(([c]) => c === 'register_loyalty_customer')).toBe(false);
		expect((document.querySelector('input[placeholder="Vevő neve"]') as HTMLInputElement).value).toBe('  ');
	});

	it('registers a member, adds it at the end and shows the message for 4 seconds', async () => {
		const eva = { ...ANNA, id: 7, pid: 'c-7', name: 'Éva', points_balance: 0, tier: 'bronze' };
		const invoke = await open({ register_loyalty_customer: () => ({ customer: eva, account: { tier: 'bronze' } }) });
		button('Vevő hozzáadása').click();
		await settle();
		fill('Vevő neve', ' Éva ');
		fill('Telefonszám', '+36 20 1 ');
		button('Vevő mentése').click();
		await settle();
		expect(invoke).toHaveBeenCalledWith('register_loyalty_customer', { name: 'Éva', phone: '+36 20 1', email: '' });
		expect(document.querySelector('.ui-flash')?.textContent).toBe('Éva regisztrálva. Hűségfokozat: Bronz');
		expect(document.querySelector('input[placeholder="Vevő neve"]')).toBeNull();
		expect(names()).toEqual(['Kiss Anna', 'Éva']);
		await settle(4000);
		expect(document.querySelector('.ui-flash')).toBeNull();
		button('Vevő hozzáadása').click();
		await settle();
		expect((document.querySelector('input[placeholder="Vevő neve"]') as HTMLInputElement).value).toBe('');
	});

	it('reloads the list after a catalog pull, the filter still applying', async () => {
		let list = [ANNA];
		await open({ get_customers: () => list });
		fill('Vevők keresése...', 'érd');
		await settle();
		expect(document.body.textContent).toContain('Nincsenek vevők');
		list = [ANNA, { ...ANNA, id: 3, name: 'Érd Trade' }];
		const { catalogVersion } = await import('$lib/stores/sync');
		catalogVersion.update((v) => v + 1);
		await settle();
		expect(names()).toEqual(['Érd Trade']);
	});
});
