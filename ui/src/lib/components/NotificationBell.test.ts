import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { mockShell } from '$lib/testing/mockShell';
import { takeDown } from '$lib/testing/takeDown';
import { note } from '$lib/testing/notifications';
import { goto } from '$lib/testing/appState.svelte';
import NotificationBell from './NotificationBell.svelte';

vi.mock('$app/navigation', async () => ({ goto: (await import('$lib/testing/appState.svelte')).goto }));


let component: ReturnType<typeof mount> | null = null;

async function renderBell(answer: unknown, handlers: Record<string, () => unknown> = {}) {
	const invoke = mockShell({ fetch_notifications: () => answer, ...handlers });
	component = mount(NotificationBell, { target: document.body });
	await vi.waitFor(() => expect(invoke).toHaveBeenCalled());
	await Promise.resolve();
	flushSync();
	return invoke;
}

async function openPanel() {
	(document.querySelector('button.bell-btn') as HTMLButtonElement).click();
	await Promise.resolve();
	flushSync();
	return document.querySelector('[role="dialog"]') as HTMLElement;
}

beforeEach(() => goto.mockClear());

afterEach(() => {
	component = takeDown(component, unmount);
});

describe('NotificationBell', () => {
	it('shows 99+ on the badge and the full count in the panel', async () => {
		const notifications = [note('a'), note('b', true, 'new_repair')];
		await renderBell({ notifications, unread_count: 150 });
		expect(document.querySelector('.bell-btn .badge')?.textContent).toBe('99+');
		const panel = await openPanel();
		expect(panel.querySelector('.pill')?.textContent).toBe('150 új');
		const markAll = Array.from(panel.querySelectorAll('button')).find((b) =>
			b.textContent?.includes('Mind olvasott')
		);
		expect(markAll?.querySelector('svg'), 'check mark on "Mind olvasott"').not.toBeNull();
		const entries = panel.querySelectorAll('li button.item');
		expect(entries).toHaveLength(2);
		for (const entry of entries) expect(entry.querySelector('.arrow'), 'arrow on each entry').not.toBeNull();
	});

	it('shows a bell and "Nincs új értesítés" for an empty list', async () => {
		await renderBell({ notifications: [], unread_count: 0 });
		expect(document.querySelector('.bell-btn .badge')).toBeNull();
		const panel = await openPanel();
		const empty = panel.querySelector('.empty') as HTMLElement;
		expect(empty.textContent?.trim()).toBe('Nincs új értesítés');
		expect(empty.querySelector('svg')).not.toBeNull();
	});

	it.each([
		{ type: 'new_repair', read: false, refused: false, marked: true, target: '/repairs' },
		{ type: 'new_order', read: false, refused: true, marked: true, target: '/web-orders' },
		{ type: 'new_repair', read: true, refused: false, marked: false, target: '/repairs' },
		{ type: 'stock_low', read: false, refused: false, marked: true, target: null }
	])(
		'a chosen $type (read: $read, refused: $refused) closes the panel and leads to $target',
		async ({ type, read, refused, marked, target }) => {
			vi.spyOn(console, 'error').mockImplementation(() => {});
			const invoke = await renderBell([note('a', read, type)], {
				mark_notification_read: () => {
					if (refused) throw 'Olvasottnak jelölés sikertelen (500 Internal Server Error): ';
					return {};
				}
			});
			const panel = await openPanel();
			(panel.querySelector('button.item') as HTMLButtonElement).click();
			await vi.waitFor(() => {
				flushSync();
				expect(document.querySelector('[role="dialog"]')).toBeNull();
			});
			const marks = invoke.mock.calls.filter(([cmd]) => cmd === 'mark_notification_read');
			expect(marks).toEqual(marked ? [['mark_notification_read', { pid: 'a' }]] : []);
			expect(goto.mock.calls).toEqual(target ? [[target]] : []);
		}
	);

	it('lists in the shared dialog frame: "Mind olvasott" and clicks inside keep it, Escape and the backdrop close it', async () => {
		await renderBell({ notifications: [note('a'), note('b')], unread_count: 2 }, { mark_all_notifications_read: () => ({}) });
		const panel = await openPanel();
		expect(panel.classList).toContain('ui-dialog');
		expect(document.getElementById(panel.getAttribute('aria-labelledby') ?? '')?.textContent).toBe('Értesítések');
		(Array.from(panel.querySelectorAll('button')).find((b) => b.textContent?.includes('Mind olvasott')) as HTMLButtonElement).click();
		(panel.querySelector('h2') as HTMLElement).click();
		await vi.waitFor(() => {
			flushSync();
			expect(panel.querySelector('.pill')).toBeNull();
		});
		expect(document.querySelector('[role="dialog"]')).toBe(panel);
		window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
		flushSync();
		expect(document.querySelector('[role="dialog"]')).toBeNull();
		const again = await openPanel();
		const backdrop = again.parentElement as HTMLElement;
		backdrop.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
		backdrop.click();
		flushSync();
		expect(document.querySelector('[role="dialog"]')).toBeNull();
		// The header stays above the backdrop: a click on another of its controls closes it too.
		await openPanel();
		const elsewhere = document.body.appendChild(document.createElement('button'));
		elsewhere.click();
		flushSync();
		elsewhere.remove();
		expect(document.querySelector('[role="dialog"]')).toBeNull();
	});
});
