// A newcomer's `make run`: with no backend configured, scripts/run.sh starts the stand-in shop
// and a till pointed at it on a demo folder of its own; signing in with the README's PIN,
// selling and invoicing the sale work; stopping the script stops both. A configured till
// starts alone on its data. The stand-in's documents open (pdfinfo) and read back (pdftotext,
// zbarimg), and the sale page creates a product from its central catalog.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { fileChromium, type FileBrowser } from './chromium';
import { pdfCodes, pdfInfo, pdfText } from './pdfReader';
import { keepPrintedInvoice, printedInvoice } from './printedInvoice';
import { scan } from './salePage';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = () => resolve(dirname(process.env.DORVO_POS_BIN ?? ''), '../..');

interface Run {
	child: ChildProcess;
	exited: Promise<number | null>;
	stderr: string[];
	address: string;
}

let home = '';
let browser: FileBrowser;
let run: Run | undefined;
const share = () => join(home, 'share');
const userDb = () => join(share(), 'hu.dorvo.pos', 'pos.db');
const demoDb = () => join(share(), 'hu.dorvo.pos.demo', 'data', 'hu.dorvo.pos', 'pos.db');

function setting(db: string, key: string): string {
	const r = spawnSync('sqlite3', ['-readonly', db, `SELECT value FROM settings WHERE key = '${key}'`], { encoding: 'utf8' });
	return r.stdout.trim();
}

/** scripts/run.sh as `make run` starts it, on a machine without a display. */
function startRun(): Promise<Run> {
	const env: Record<string, string | undefined> = { ...process.env, HOME: home, XDG_DATA_HOME: share(), DISPLAY: '', WAYLAND_DISPLAY: '' };
	delete env.XDG_CONFIG_HOME;
	delete env.XDG_STATE_HOME;
	const child = spawn('bash', [join(repo, 'scripts/run.sh'), buildDir()], { env, stdio: ['ignore', 'pipe', 'pipe'] });
	const exited = new Promise<number | null>((r) => child.once('exit', (code) => r(code)));
	const stderr: string[] = [];
	createInterface({ input: child.stderr! }).on('line', (l) => stderr.push(l));
	return new Promise<Run>((done, reject) => {
		const timer = setTimeout(() => reject(new Error(`run.sh did not start: ${stderr.join('\n')}`)), 30_000);
		child.once('exit', (code) => reject(new Error(`run.sh exited with ${code}: ${stderr.join('\n')}`)));
		createInterface({ input: child.stdout! }).on('line', (line) => {
			const m = /^LISTENING (\S+)$/.exec(line);
			if (m) {
				clearTimeout(timer);
				done({ child, exited, stderr, address: m[1] });
			}
		});
	});
}

/** Signs in as the README's demo cashier. */
async function signInAsReadme(page: Page, address: string) {
	const [, name, pin] = /\*\*(Demó [^*]+)\*\*\s+with\s+PIN\s+\*\*(\d+)\*\*/.exec(readFileSync(join(repo, 'README.md'), 'utf8')) ?? [];
	expect(pin, 'the README names the demo sign-in').toBeTruthy();
	const origin = new URL(address).origin;
	await page.goto(address);
	await page.waitForURL(`${origin}/login`);
	await page.getByRole('button', { name: new RegExp(name) }).click();
	for (const d of pin) await page.locator('.pad').getByRole('button', { name: d, exact: true }).click();
	await page.getByRole('button', { name: 'Belépés', exact: true }).click();
	await page.waitForURL(`${origin}/`);
}

/** A command of the demo till, through its loopback host. */
async function tillCommand(r: Run, cmd: string, args: object) {
	const address = new URL(r.address);
	const res = await fetch(`${address.origin}/__dorvo__/invoke`, {
		method: 'POST',
		headers: { 'Content-Type': 'application/json', 'X-Dorvo-Token': address.searchParams.get('token')! },
		body: JSON.stringify({ cmd, args })
	});
	return res.json();
}

/** Forints read from a text ("-2 880 Ft", "12 765 Ft"). */
const forintsIn = (text: string) => Number(text.replace(/[\s\u00a0]|Ft/g, ''));

/** The figure after a label (a pattern) in the PDF's text ("Fizetendő végösszeg: 12 765 Ft"). */
function pdfFigure(text: string, label: string): number {
	const m = new RegExp(`${label} ([+-]?\\d[\\d ]*) Ft`).exec(text);
	return m ? forintsIn(m[1]) : NaN;
}

const shopOf = (r: Run) => /stand-in shop at (http:\/\/127\.0\.0\.1:\d+)/.exec(r.stderr.join('\n'))?.[1] ?? '';

const refused = (url: string) =>
	fetch(url).then(
		() => false,
		() => true
	);

beforeAll(async () => {
	browser = await fileChromium();
});

afterEach(async () => {
	if (run && run.child.exitCode === null && run.child.signalCode === null) run.child.kill('SIGTERM');
	await run?.exited;
	run = undefined;
	if (home) rmSync(home, { recursive: true, force: true });
});

afterAll(async () => {
	await browser?.close();
});

describe('make run', () => {
	it('starts the stand-in shop and a demo till where the README sign-in sells and invoices, and stops both', { timeout: 120_000 }, async () => {
		home = mkdtempSync(join(tmpdir(), 'dorvo-newcomer-'));
		run = await startRun();
		const shopUrl = shopOf(run);
		expect(shopUrl, run.stderr.join('\n')).toBeTruthy();

		// The demo till is pointed at the stand-in and keeps its data apart from the user's.
		expect(setting(demoDb(), 'pos_api_url')).toBe(shopUrl);
		expect(setting(demoDb(), 'pos_token')).toBe('demo-device-token');
		expect(existsSync(userDb())).toBe(false);

		const origin = new URL(run.address).origin;
		const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
		await signInAsReadme(page, run.address);

		await page.goto(`${origin}/register`);
		await page.getByLabel('Kezdő Készpénz (Váltópénz)').fill('20000');
		const keyboard = page.getByRole('region', { name: 'Képernyő billentyűzet' });
		if ((await keyboard.count()) > 0) await keyboard.getByRole('button', { name: '✓ Kész' }).click();
		await page.getByRole('button', { name: 'Kassza Megnyitása & Műszak Indítása' }).click();
		await page.getByText('Aktív Műszak Folyamatban').waitFor();
		await page.goto(`${origin}/`);
		await page.locator('.search').fill('Üvegfólia iPhone 15');
		await page.locator('.product-card', { hasText: 'Üvegfólia iPhone 15' }).click();
		await page.getByRole('button', { name: 'Fizetés', exact: true }).click();
		await page.waitForURL(`${origin}/checkout`);
		await page.locator('.banknote').filter({ hasText: /^\s*5\s?000/ }).first().click();
		await page.locator('button.pay').click();
		await page.getByText('Rendelés befejezve!').waitFor();
		const synced = async () => (await (await fetch(`${shopUrl}/__fake/synced`)).json()) as { entity_type: string }[];
		await expect.poll(async () => (await synced()).filter((s) => s.entity_type === 'order').length, { timeout: 20_000 }).toBe(1);

		// The invoice the README promises: the stand-in issues one for the sale, naming the
		// seller of the till's settings.
		const seller = { seller_company_name: 'Minta Bolt Kft.', seller_address: '1111 Budapest, Fő utca 1.', seller_tax_number: '12345676-2-42' };
		for (const [key, value] of Object.entries(seller)) expect(await tillCommand(run, 'save_setting', { key, value })).toEqual({ ok: null });
		await keepPrintedInvoice(page);
		await page.getByRole('button', { name: 'Számla kiállítása a vásárlásról' }).click();
		await page.getByLabel('Vevő teljes neve *').fill('Minta Vevő');
		const onScreen = page.getByRole('region', { name: 'Képernyő billentyűzet' });
		if ((await onScreen.count()) > 0) {
			await onScreen.getByRole('button', { name: '✓ Kész' }).click();
			await onScreen.waitFor({ state: 'detached' });
		}
		await page.getByRole('button', { name: 'Kiállítás & Nyomtatás' }).click();
		const issued = page.locator('[data-invoice-number]').or(page.locator('.invoice-form .error'));
		await issued.first().waitFor();
		expect(await issued.first().innerText()).toMatch(/^DEMO-\d{5}$/);
		// The till keeps the number with its sale.
		const kept = spawnSync('sqlite3', ['-readonly', demoDb(), 'SELECT invoice_number FROM orders'], { encoding: 'utf8' });
		expect(kept.stdout.trim()).toBe(await issued.first().innerText());
		// Its PDF is there to open, with the number and the sale's total.
		const pdf = join(home, 'invoice.pdf');
		writeFileSync(pdf, Buffer.from(await (await fetch(`${shopUrl}/invoices/${kept.stdout.trim()}.pdf`)).arrayBuffer()));
		expect(pdfInfo(pdf).Pages).toBe('1');
		const total = spawnSync('sqlite3', ['-readonly', demoDb(), 'SELECT CAST(total AS INTEGER) FROM orders'], { encoding: 'utf8' });
		const text = pdfText(pdf);
		expect(text).toContain(kept.stdout.trim());
		expect(pdfFigure(text, 'Fizetendő végösszeg:')).toBe(Number(total.stdout.trim()));
		// What the till printed: its rows, net, VAT, rounding and total, and the seller.
		const printed = await printedInvoice(page);
		for (const gross of printed.rows) expect(text).toContain(`${String(forintsIn(gross)).replace(/\B(?=(\d{3})+$)/g, ' ')} Ft\n`);
		expect(pdfFigure(text, 'Nettó összeg:')).toBe(forintsIn(printed.net));
		expect(pdfFigure(text, 'ÁFA összeg \\([^)]*\\):')).toBe(forintsIn(printed.vat));
		expect(pdfFigure(text, 'Kerekítés \\(5 Ft-os szabály\\):') || 0).toBe(printed.rounding ? forintsIn(printed.rounding) : 0);
		expect(pdfFigure(text, 'Fizetendő végösszeg:')).toBe(forintsIn(printed.total));
		for (const part of Object.values(seller)) expect(text).toContain(part);
		expect(text).not.toContain('Dorvo Demó Kft.');
		await page.close();

		run.child.kill('SIGTERM');
		await run.exited;
		expect(await refused(shopUrl), 'the stand-in stopped').toBe(true);
		expect(await refused(origin), 'the till stopped').toBe(true);
	});

	it('starts the till alone on the user’s data once a backend is configured', { timeout: 60_000 }, async () => {
		home = mkdtempSync(join(tmpdir(), 'dorvo-newcomer-'));
		const posctl = spawnSync(join(buildDir(), 'posctl'), {
			env: { ...process.env, HOME: home, XDG_DATA_HOME: share() },
			input: ['pos_api_url', 'pos_token'].map((key) => JSON.stringify({ cmd: 'save_setting', args: { key, value: key === 'pos_token' ? 'dev' : 'http://127.0.0.1:9' } })).join('\n'),
			encoding: 'utf8'
		});
		expect(posctl.stdout).toBe('{"ok":null}\n{"ok":null}\n');
		run = await startRun();
		expect(run.stderr.join('\n')).toContain(`the till's data: ${join(share(), 'hu.dorvo.pos')}`);
		expect(run.stderr.join('\n')).not.toContain('stand-in');
		const res = await fetch(`${new URL(run.address).origin}/__dorvo__/invoke`, {
			method: 'POST',
			headers: { 'Content-Type': 'application/json', 'X-Dorvo-Token': new URL(run.address).searchParams.get('token')! },
			body: JSON.stringify({ cmd: 'get_setting', args: { key: 'pos_api_url' } })
		});
		expect(await res.json()).toEqual({ ok: 'http://127.0.0.1:9' });
		expect(existsSync(join(share(), 'hu.dorvo.pos.demo'))).toBe(false);
	});
});

describe('the stand-in’s documents', () => {
	/** The body's bytes in a file of the test's folder. */
	async function saved(name: string, res: Response): Promise<string> {
		expect(res.status, name).toBe(200);
		expect(res.headers.get('content-type')).toBe('application/pdf');
		const file = join(home, name);
		writeFileSync(file, Buffer.from(await res.arrayBuffer()));
		return file;
	}
	const post = (url: string, body: unknown) => fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

	it('answers the ticket, the parcel label and the stock-taking report as PDFs whose codes and rows read back', { timeout: 60_000 }, async () => {
		home = mkdtempSync(join(tmpdir(), 'dorvo-newcomer-'));
		run = await startRun();
		const shop = shopOf(run);

		const sold = (await (await post(`${shop}/api/ticketing/tickets/sell`, { ticket_type_id: 1, quantity: 1, customer_name: 'Minta Vevő' })).json()) as {
			tickets: { id: number; barcode: string }[];
		};
		const [ticket] = sold.tickets;
		const ticketPdf = await saved('ticket.pdf', await fetch(`${shop}/api/ticketing/tickets/${ticket.id}/pdf`));
		expect(pdfInfo(ticketPdf).Pages).toBe('1');
		expect(pdfCodes(ticketPdf)).toEqual([ticket.barcode]);
		expect(pdfText(ticketPdf)).toContain('Felnőtt napijegy');

		// The demo's Foxpost order has its phone: the parcel is made at once.
		expect((await post(`${shop}/api/orders/demo-wo-2/foxpost/parcel`, {})).status).toBe(201);
		const label = await saved('label.pdf', await fetch(`${shop}/api/orders/demo-wo-2/foxpost/label`));
		expect(pdfInfo(label).Pages).toBe('1');
		const [barcode] = pdfCodes(label);
		expect(barcode).toMatch(/^CLFOX\d{7}$/);
		expect(pdfCodes(label, { dpi: 300 })).toEqual([barcode]);
		expect(pdfText(label)).toContain('WEB-1002');

		// The report as the stock page asks for it: 60 rows run onto a second page.
		const items = Array.from({ length: 60 }, (_, i) => ({
			product_name: `Termék ${i + 1}`,
			expected_quantity: 4,
			counted_quantity: i === 0 ? null : 3 + (i % 3),
			difference: i === 0 ? null : (i % 3) - 1
		}));
		// Started in summer by the database's clock (UTC), finished in winter by the core's.
		const report = { pid: '3f2a9c1e-0000-4000-8000-000000000001', started_at: '2026-07-15 09:00:00', finished_at: '2026-12-15T10:00:00Z', notes: 'Év végi leltár', discrepancy_items: 40, items };
		const audit = await saved('audit.pdf', await post(`${shop}/api/stock/audits/pdf`, report));
		expect(pdfInfo(audit).Pages).toBe('2');
		const text = pdfText(audit);
		for (const row of ['Termék 1 4 — —', 'Termék 2 4 4 0', 'Termék 3 4 5 +1', 'Termék 60 4 5 +1']) expect(text).toContain(row);
		expect(text).toContain('Leltár jegyzőkönyv #3f2a9c1e');
		// The shop's clock in Budapest.
		expect(text).toContain('Kezdés: 2026. 07. 15. 11:00:00 Befejezés: 2026. 12. 15. 11:00:00');

		// An invoice of a sale with a tier discount, points and cash rounding: 16,470 of lines,
		// 823 (5 %) and 2,880 points off, 12,767 with 2,714 VAT, paid 12,765 in cash.
		const items2 = [
			{ product_id: 1, product_name: 'Tok', quantity: 2, unit_price: 4990, total_price: 9980 },
			{ product_id: 2, product_name: 'Fólia', quantity: 1, unit_price: 6490, total_price: 6490 }
		];
		const order = { pid: 'demo-inv-1', order_number: 'ORD-009001', subtotal: 15647, tax_amount: 2714, total: 12765, payment_method: 'cash', items: items2 };
		const issued = (await (await post(`${shop}/api/orders/demo-inv-1/invoice`, { client_name: 'Minta Vevő', payment_method: 'cash', order_data: order })).json()) as { pdf_url: string };
		const invoiceText = pdfText(await saved('discounted.pdf', await fetch(issued.pdf_url)));
		for (const [label, amount] of [['Tok 2 db 4 990 Ft', 9980], ['Fólia 1 db 6 490 Ft', 6490], ['Kedvezmény (5%)', -823], ['Pontkedvezmény (2 880 pont)', -2880]] as const) {
			expect(invoiceText).toMatch(new RegExp(`${label.replace(/[()]/g, '\\$&')} .*${String(amount).replace(/\B(?=(\d{3})+$)/g, ' ')} Ft\\n`));
		}
		expect(pdfFigure(invoiceText, 'Nettó összeg:')).toBe(10053);
		expect(pdfFigure(invoiceText, 'ÁFA összeg \\(27%\\):')).toBe(2714);
		expect(pdfFigure(invoiceText, 'Kerekítés \\(5 Ft-os szabály\\):')).toBe(-2);
		expect(pdfFigure(invoiceText, 'Fizetendő végösszeg:')).toBe(12765);
		// A till whose settings name no seller: the invoice says so rather than a name of its own.
		expect(invoiceText).toContain('Szolgáltató');
	});

	it('creates a product from the central catalog on the sale page, which the next pull keeps', { timeout: 120_000 }, async () => {
		home = mkdtempSync(join(tmpdir(), 'dorvo-newcomer-'));
		run = await startRun();
		const shop = shopOf(run);
		const origin = new URL(run.address).origin;
		const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
		await signInAsReadme(page, run.address);
		await page.locator('.search').waitFor();
		await scan(page, '5999885520015');
		const dialog = page.getByRole('dialog', { name: 'Új termék a központi katalógusból' });
		await dialog.waitFor();
		expect(await dialog.innerText()).toContain('Voltix vezeték nélküli töltő 15W');
		await dialog.getByPlaceholder('pl. 2990').fill('6990');
		await dialog.getByRole('button', { name: 'Mentés a boltba és Kosárba' }).click();
		await dialog.waitFor({ state: 'detached' });
		const line = page.locator('.basket .line');
		await expect.poll(() => line.count()).toBe(1);
		expect(await line.innerText()).toContain('Voltix vezeték nélküli töltő 15W');
		const listed = (await (await fetch(`${shop}/api/products?limit=1000`)).json()) as { pid: string; sku: string }[];
		const created = listed.find((p) => p.sku === '5999885520015');
		expect(created?.pid).toBeTruthy();
		// The pull the creation started lists it from the stand-in: the till keeps it.
		const local = () =>
			spawnSync('sqlite3', ['-readonly', demoDb(), `SELECT name || '|' || price || '|' || is_active FROM products WHERE pid = '${created!.pid}'`], { encoding: 'utf8' }).stdout.trim();
		await expect.poll(local).toBe('Voltix vezeték nélküli töltő 15W|6990.0|1');
		await page.goto(`${origin}/`);
		await page.locator('.search').fill('Voltix vezeték');
		await page.locator('.product-card', { hasText: 'Voltix vezeték nélküli töltő 15W' }).waitFor();
		await page.close();
	});
});
