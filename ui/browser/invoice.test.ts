// An invoice for a finished sale, through the core and the fake backend: the number stored
// with the order, the PDF saved under the till's HOME, the pages' own fallback, and no second
// request after a 2xx answer the core could not read; and the on-screen keyboard, which leaves the
// focused field and the form's main button uncovered at both till screen sizes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { pointAtBackend, settled, signIn, startFakeBackend, startTill, stopAll, type FakeBackend, type Till } from './till';
import { rows } from './backend';
import { watchCommands, type SeenCommand } from './commands';
import { basketOfOne, openForSale, payByCard, scan, toCheckout } from './salePage';
import { itOnEachScreen } from './screen';

let till: Till;
let page: Page;
let backend: FakeBackend;
let seen: SeenCommand[];
// A stand-in for the desktop's opener: it notes what it was asked to open.
const bin = mkdtempSync(join(tmpdir(), 'dorvo-opener-'));
const opened = join(bin, 'opened.txt');
const readText = (path: string) => {
	try {
		return readFileSync(path, 'utf8');
	} catch {
		return '';
	}
};

const PDF = '%PDF-1.4 stand-in invoice';
const invoiceAnswer = (number: string) => ({
	id: `inv-${number}`,
	number,
	url: `${backend.url}/invoices/${number}`,
	pdf_url: `${backend.url}/files/invoice.pdf`,
	status: 'issued'
});

async function routes(invoiceAnswers: object[]) {
	await backend.script({ routes: [
		{ method: 'POST', prefix: '/api/sync/', answer: { status: 200, json: { ok: true } } },
		{ method: 'POST', prefix: '/api/orders/', answers: invoiceAnswers },
		{ method: 'GET', path: '/files/invoice.pdf', answer: { status: 200, body: PDF, content_type: 'application/pdf' } }
	] });
}

beforeAll(async () => {
	writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\necho "$@" >> '${opened}'\n`);
	chmodSync(join(bin, 'xdg-open'), 0o755);
	backend = await startFakeBackend();
	till = await startTill({ env: { PATH: `${bin}:${process.env.PATH}` } });
	page = till.page;
	seen = await watchCommands(page, { print_window: () => null });
	await signIn(till);
	await pointAtBackend(page, backend.url);
	await openForSale(till, 0, [{ id: 2, pid: 'p-2', name: 'Üvegfólia', slug: 'uvegfolia', sku: 'FOL-1', price: 2540, barcode: '5999000000028', variants: [{ id: 21, pid: 'v-21', sku: 'FOL-1', name: 'iPhone 15', price: 2540, stock: 30 }] }]);
});

afterAll(async () => {
	await stopAll(till, backend);
	rmSync(bin, { recursive: true, force: true });
});

/** A card sale of one screen protector, up to the finished screen; answers the order's pid. */
async function sell(): Promise<string> {
	await basketOfOne(till, 'FOL-1');
	await toCheckout(till);
	await payByCard(page);
	const number = (await page.locator('.order-no').innerText()).replace('Rendelés #', '').trim();
	return rows(till.dataDir, `SELECT pid FROM orders WHERE order_number = '${number}'`)[0];
}

async function issue(button: 'Kiállítás & Nyomtatás' | 'Csak kiállítás', name: string) {
	await page.getByRole('button', { name: 'Számla kiállítása a vásárlásról' }).click();
	await page.getByLabel('Vevő teljes neve *').fill(name);
	// The name field opened the on-screen keyboard over the form.
	const keyboard = page.getByRole('region', { name: 'Képernyő billentyűzet' });
	await keyboard.getByRole('button', { name: '✓ Kész' }).click();
	await keyboard.waitFor({ state: 'detached' });
	await page.getByRole('button', { name: button }).click();
}

const invoiceRequests = async (pid: string) =>
	(await backend.requests()).filter((r) => r.method === 'POST' && r.path === `/api/orders/${pid}/invoice`);

describe('invoice of a finished sale', () => {
	it('is issued by the core, stored with the order, printed, and its PDF saved', async () => {
		await routes([{ status: 201, json: invoiceAnswer('2024/0001') }]);
		const pid = await sell();
		await issue('Kiállítás & Nyomtatás', 'Minta Vevő');
		await expect.poll(() => page.locator('[data-invoice-number]').textContent()).toBe('2024/0001');
		const [sent] = await invoiceRequests(pid);
		expect(JSON.parse(sent.body)).toMatchObject({
			client_name: 'Minta Vevő',
			client_postal_code: '1117',
			client_city: 'Budapest',
			client_email: null,
			payment_method: 'card',
			order_data: { pid, payment_method: 'card', total: 2540 }
		});
		expect(rows(till.dataDir, `SELECT invoice_number, synced FROM orders WHERE pid = '${pid}'`)).toEqual(['2024/0001|1']);
		await expect.poll(() => seen.filter((c) => c.cmd === 'print_window').length).toBe(1);
		expect(await page.locator('#pos-print-root').innerText()).toContain('2024/0001');

		await page.getByRole('button', { name: 'PDF megnyitása' }).click();
		const saved = join(till.home, 'Downloads', 'szamla-2024_0001.pdf');
		await expect.poll(() => readText(saved)).toBe(PDF);
		await expect.poll(() => readText(opened)).toBe(`${saved}\n`);
		expect(seen.filter((c) => c.cmd === 'save_and_open_pdf')).toHaveLength(1);
		await page.getByRole('button', { name: 'Kész / Új eladás' }).click();
		await page.waitForURL(`${till.origin}/`);
	});

	it('is asked for once only when the backend answers a 2xx the core cannot read', async () => {
		await routes([{ status: 200, body: '{"number": "2024/00', content_type: 'application/json' }]);
		const pid = await sell();
		await issue('Csak kiállítás', 'Minta Vevő');
		const error = page.locator('.invoice-form .error');
		await expect.poll(() => error.textContent()).toBe(
			'Érvénytelen számla válasz: A háttérszerver válasza nem olvasható (200 OK, application/json)'
		);
		// A second request, the core's or the pages' own, would be sent and answered by now.
		await settled(page);
		expect(await invoiceRequests(pid)).toHaveLength(1);
		// The pages' own route would announce the order first: it was never taken.
		expect((await backend.requests()).filter((r) => r.path.includes(pid) && r.path.startsWith('/api/sync/'))).toHaveLength(0);
		expect(rows(till.dataDir, `SELECT quote(invoice_number) FROM orders WHERE pid = '${pid}'`)).toEqual(["''"]);
		expect(await page.locator('[data-invoice-number]').count()).toBe(0);
		await page.getByRole('button', { name: 'Kész / Új eladás' }).click();
		await page.waitForURL(`${till.origin}/`);
	});

	it('falls back to the backend when the core is refused, and stores the number it got', async () => {
		await routes([{ status: 503, body: 'karbantartás' }, { status: 201, json: invoiceAnswer('2024/0002') }]);
		const pid = await sell();
		await issue('Csak kiállítás', 'Minta Vevő');
		await expect.poll(() => page.locator('[data-invoice-number]').textContent()).toBe('2024/0002');
		const sent = await invoiceRequests(pid);
		expect(sent).toHaveLength(2);
		const fallback = JSON.parse(sent[1].body);
		expect(fallback).toMatchObject({ client_name: 'Minta Vevő', payment_method: 'card', order_data: { pid, total: 2540 } });
		expect('client_email' in fallback).toBe(false);
		expect(sent[1].headers.find(([k]) => k.toLowerCase() === 'authorization')?.[1]).toBe('Bearer browser-test');
		expect(rows(till.dataDir, `SELECT invoice_number FROM orders WHERE pid = '${pid}'`)).toEqual(['2024/0002']);
	});
});

describe('the on-screen keyboard over the invoice form', () => {
	const keyboard = () => page.getByRole('region', { name: 'Képernyő billentyűzet' });
	const printButton = () => page.getByRole('button', { name: 'Kiállítás & Nyomtatás' });
	/** Whether a press at the element's centre reaches it, not the keyboard over it. */
	const reachable = (target: ReturnType<Page['locator']>) =>
		target.evaluate((el) => {
			const r = el.getBoundingClientRect();
			const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
			return !!hit && el.contains(hit);
		});

	async function focusAndCheck(field: ReturnType<Page['locator']>, digits: boolean) {
		// Focus as the tab key would: the field may lie under the keyboard until it moves.
		await field.focus();
		await keyboard().waitFor();
		await expect.poll(() => reachable(field)).toBe(true);
		await expect.poll(() => reachable(printButton())).toBe(true);
		// The digit rows are up when the mode key offers the letters back.
		expect(await keyboard().getByRole('button', { name: digits ? 'ABC' : '?123', exact: true }).count()).toBe(1);
	}

	it('goes with the form: after "Csak kiállítás", and after "Kész / Új eladás" off the next sale\'s "Fizetés"', async () => {
		await routes([{ status: 201, json: invoiceAnswer('2024/0003') }]);
		await sell();
		await page.getByRole('button', { name: 'Számla kiállítása a vásárlásról' }).click();
		await page.getByLabel('Vevő teljes neve *').fill('Minta Vevő');
		await keyboard().waitFor();
		await page.getByRole('button', { name: 'Csak kiállítás' }).click();
		await expect.poll(() => page.locator('[data-invoice-number]').textContent()).toBe('2024/0003');
		await keyboard().waitFor({ state: 'detached' });
		await page.getByRole('button', { name: 'Kész / Új eladás' }).click();
		await page.waitForURL(`${till.origin}/`);

		await sell();
		await page.getByRole('button', { name: 'Számla kiállítása a vásárlásról' }).click();
		await page.getByLabel('Vevő teljes neve *').focus();
		await keyboard().waitFor();
		// The keyboard may lie over the button: the press is given to it directly.
		await page.getByRole('button', { name: 'Kész / Új eladás' }).dispatchEvent('click');
		await page.waitForURL(`${till.origin}/`);
		await keyboard().waitFor({ state: 'detached' });
		await page.locator('.search').waitFor();
		await scan(page, 'FOL-1');
		await expect.poll(() => page.locator('.basket .line').count()).toBe(1);
		expect(await reachable(page.getByRole('button', { name: 'Fizetés', exact: true }))).toBe(true);
		await toCheckout(till);
		await payByCard(page);
	});

	itOnEachScreen('leaves the field and "Kiállítás & Nyomtatás" free at $width×$height', () => page, async () => {
		await sell();
		await page.getByRole('button', { name: 'Számla kiállítása a vásárlásról' }).click();
		await focusAndCheck(page.getByLabel('Vevő teljes neve *'), false);
		await focusAndCheck(page.getByLabel('Irányítószám'), true);
		await focusAndCheck(page.getByLabel('E-mail cím (elektronikus számlához, opcionális)'), false);
		// The company's tax number grows the form under the open keyboard (which may lie over
		// the switch: the press is given to it directly).
		await page.getByRole('button', { name: 'Cég / Szervezet' }).dispatchEvent('click');
		await expect.poll(() => reachable(printButton())).toBe(true);
		await focusAndCheck(page.getByLabel('Adószám * (8 vagy 11 számjegy)'), true);
		await focusAndCheck(page.getByLabel('Cégnév *'), false);

		await page.keyboard.press('Escape');
		await keyboard().waitFor({ state: 'detached' });
		// Whatever room was made under the form for the keyboard is gone with it.
		expect(await page.locator('.finished').evaluate((el) => (el as HTMLElement).style.paddingBottom)).toBe('');
		await page.getByRole('button', { name: 'Kész / Új eladás' }).click();
		await page.waitForURL(`${till.origin}/`);
	});
});
