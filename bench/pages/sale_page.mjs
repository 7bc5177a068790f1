// Speed of the sale road in Chromium against the loopback host, with a large catalog:
// opening the page → category cards, scan → basket line, search keystroke → results,
// "Fizetés" → finished screen.
//
//   node bench/pages/sale_page.mjs [build-dir]      (make bench-pages)
//
// Each figure is measured inside the page, from the event (a key press: its own time stamp)
// to the frame that shows the result, and reported as median / 95th percentile / worst over
// the runs.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { cpus, loadavg, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..', '..');
const { chromium } = createRequire(join(root, 'ui', 'package.json'))('playwright-core');

const PRODUCTS = Number(process.env.BENCH_PRODUCTS ?? 50000);
const RUNS = Number(process.env.BENCH_RUNS ?? 30);
const buildDir = resolve(root, process.argv[2] ?? 'build-cmake');
const exe = process.env.DORVO_POS_BIN ?? join(buildDir, 'src', 'shell', 'dorvo-pos');

function startHost(dir) {
	const env = {
		...process.env,
		XDG_DATA_HOME: join(dir, 'data'),
		XDG_CONFIG_HOME: join(dir, 'config'),
		XDG_STATE_HOME: join(dir, 'state')
	};
	const host = spawn(exe, ['--serve'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
	return new Promise((ok, fail) => {
		const timer = setTimeout(() => fail(new Error('loopback host did not start')), 20000);
		host.once('exit', (code) => fail(new Error(`loopback host exited with ${code}`)));
		createInterface({ input: host.stdout }).on('line', (line) => {
			const m = /^LISTENING (\S+)$/.exec(line);
			if (m) {
				clearTimeout(timer);
				ok({ host, address: m[1] });
			}
		});
	});
}

const seed = (n) => `
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ${n})
INSERT INTO products (id, pid, name, slug, sku, price, category_id, image_url, is_active, barcode, updated_at)
SELECT i, 'p-' || i, 'Termék ' || i || CASE i % 4 WHEN 0 THEN ' tok' WHEN 1 THEN ' fólia' WHEN 2 THEN ' kábel' ELSE ' töltő' END,
       'termek-' || i, 'SKU-' || i, 990 + (i % 50) * 100, 1 + i % 20, '', 1, printf('599%010d', i), ''
FROM k;
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20)
INSERT INTO categories (id, pid, name, slug, parent_id) SELECT i, 'c-' || i, 'Kategória ' || i, 'kat-' || i, NULL FROM c;
INSERT INTO product_variants (id, pid, product_id, sku, name, price, stock_quantity, is_active)
SELECT id, 'v-' || id, id, sku, 'Alap', price, 10, 1 FROM products;
INSERT INTO stock_levels (variant_id, quantity, reserved) SELECT id, 10, 0 FROM product_variants;`;

const stats = (xs) => {
	const s = [...xs].sort((a, b) => a - b);
	const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
	return { median: at(0.5), p95: at(0.95), max: s[s.length - 1] };
};

// In every page the bench opens: `whenShown(check)` resolves with the moment the first frame
// that shows `check()` true has been laid out (a fresh ResizeObserver's first report), so a
// change made inside an animation frame counts in that frame, not in the next one.
const pageHelpers = () => {
	const whenShown = (check, timeoutMs) =>
		new Promise((resolve, reject) => {
			const shown = () => {
				const probe = document.createElement('div');
				probe.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none';
				document.documentElement.appendChild(probe);
				const ro = new ResizeObserver(() => {
					ro.disconnect();
					probe.remove();
					resolve(performance.now());
				});
				ro.observe(probe);
			};
			if (check()) return shown();
			const obs = new MutationObserver(() => {
				if (!check()) return;
				obs.disconnect();
				shown();
			});
			obs.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
			if (timeoutMs) {
				setTimeout(() => {
					obs.disconnect();
					reject(new Error('timed out'));
				}, timeoutMs);
			}
		});
	// Opening: from the navigation's start to the first frame with a category card.
	const opened = location.pathname === '/' ? whenShown(() => !!document.querySelector('.cat-card')) : null;
	window.__bench = { whenShown, opened };
};

// The time from an action run in the page to the frame that shows `done()`.
const timed = (page, action, done, arg) =>
	page.evaluate(
		async ([actionSrc, doneSrc, a]) => {
			const act = new Function('a', actionSrc);
			const check = new Function('a', doneSrc);
			const start = performance.now();
			const shown = window.__bench.whenShown(() => check(a), 10000);
			act(a);
			return (await shown) - start;
		},
		[action, done, arg]
	);

// Key presses as the keyboard (or a wedge scanner) sends them through the browser's input,
// each with its own time stamp: all queued at once, or `gapMs` apart. The time runs from the
// last key's own time stamp, so work the page still owes for the keys before it counts.
async function keyEvents(cdp, keys, gapMs = 0) {
	const sent = [];
	for (const k of keys) {
		if (gapMs > 0 && sent.length > 0) await new Promise((r) => setTimeout(r, gapMs));
		const text = k === 'Enter' ? '\r' : k;
		const code =
			k === 'Enter' ? 'Enter' : /^[0-9]$/.test(k) ? `Digit${k}` : /^[a-z]$/i.test(k) ? `Key${k.toUpperCase()}` : '';
		const vk = k === 'Enter' ? 13 : /^[0-9a-z]$/i.test(k) ? k.toUpperCase().charCodeAt(0) : 0;
		sent.push(
			cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: k, code, text, unmodifiedText: text, windowsVirtualKeyCode: vk }),
			cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: k, code, windowsVirtualKeyCode: vk })
		);
	}
	return Promise.all(sent);
}

async function keyed(page, cdp, keys, done, arg, gapMs = 0) {
	await page.evaluate(
		([doneSrc, a]) => {
			const check = new Function('a', doneSrc);
			let lastKey = 0;
			const onKey = (e) => (lastKey = e.timeStamp);
			window.addEventListener('keydown', onKey, true);
			window.__bench.keyed = window.__bench.whenShown(() => check(a), 10000).then(
				(t) => (window.removeEventListener('keydown', onKey, true), t - lastKey)
			);
		},
		[done, arg]
	);
	await keyEvents(cdp, keys, gapMs);
	return page.evaluate(() => window.__bench.keyed);
}

async function main() {
	const dir = mkdtempSync(join(tmpdir(), 'dorvo-bench-'));
	const { host, address } = await startHost(dir);
	const origin = new URL(address).origin;
	const browser = await chromium.launch({
		executablePath: process.env.CHROMIUM_BIN ?? '/usr/bin/chromium',
		args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run']
	});
	try {
		const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
		if (process.env.BENCH_NO_AUDIO) await page.addInitScript(() => { window.AudioContext = undefined; });
		await page.goto(address);
		const invoke = (cmd, args = {}) =>
			page.evaluate(([c, a]) => window.__DORVO_SHELL__.invoke(c, a), [cmd, args]);
		await invoke('save_setting', { key: 'backend_token', value: 'bench' });
		await invoke('open_shift', { openingCash: 0, cashierName: 'Bench' });
		const db = join(dir, 'data', 'hu.dorvo.pos', 'pos.db');
		execFileSync('sqlite3', ['-cmd', '.timeout 5000', db, seed(PRODUCTS)]);

		await page.addInitScript(pageHelpers);
		const cdp = await page.context().newCDPSession(page);

		// Opening: a fresh load of the signed-in till on "/", so the catalog store starts empty.
		const open = [];
		for (let r = 0; r < Math.min(RUNS, 15); r++) {
			await page.goto(`${origin}/`);
			open.push(await page.evaluate(() => window.__bench.opened));
		}

		const search = page.locator('.search');
		await search.waitFor();

		// The core's part of the opening: the catalog over the loopback channel, read and parsed.
		const catalog = [];
		for (let r = 0; r < Math.min(RUNS, 15); r++) {
			catalog.push(
				await page.evaluate(async () => {
					const start = performance.now();
					await window.__DORVO_SHELL__.invoke('get_products', {});
					return performance.now() - start;
				})
			);
		}

		// The core's part of a scan: one variant lookup over the loopback channel.
		const lookup = [];
		for (let r = 0; r < RUNS; r++) {
			const id = 1 + Math.floor((r * PRODUCTS) / RUNS);
			lookup.push(
				await page.evaluate(async (pid) => {
					const start = performance.now();
					await window.__DORVO_SHELL__.invoke('get_product_variants', { productId: pid });
					return performance.now() - start;
				}, id)
			);
		}

		// Scan: the scanner sends the code's keys and Enter in one burst (faster than any USB
		// scanner can), or (the second row) 2 ms apart, a key's press and release each taking
		// one of a USB scanner's 1 ms polls; into the focused search field or (every other run)
		// with nothing focused, where the page's wedge catches the first key. The first scan
		// after the page opened also pays for one-time work (audio start-up, first basket line).
		const scan = [];
		const pacedScan = [];
		const firstScan = [];
		for (let r = 0; r < 2 * RUNS + 1; r++) {
			const id = 1 + Math.floor((r * PRODUCTS) / (2 * RUNS + 1));
			const code = `599${String(id).padStart(10, '0')}`;
			if (r % 2 === 1) await page.evaluate(() => document.activeElement?.blur());
			else await search.focus();
			const into = r === 0 ? firstScan : r <= RUNS ? scan : pacedScan;
			const gapMs = into === pacedScan ? 2 : 0;
			into.push(
				await keyed(page, cdp, [...code, 'Enter'], `return document.querySelectorAll('.basket .line').length === a;`, r + 1, gapMs)
			);
			await page.waitForTimeout(50);
		}

		// Search: one more character typed into a query that already filters the catalog.
		const keystroke = [];
		const queries = ['t', 'te', 'ter', 'term', 'termé', 'termék', 'termék 1', 'termék 12', 'tok', 'sku-4'];
		for (let r = 0; r < RUNS; r++) {
			const q = queries[r % queries.length];
			await search.fill(q.slice(0, -1));
			await page.waitForTimeout(50);
			keystroke.push(
				await keyed(
					page,
					cdp,
					[q.slice(-1)],
					`const h = document.querySelector('.view-head h2');
					 return !!h && h.textContent.includes('"' + a + '"');`,
					q
				)
			);
		}
		await search.fill('');

		// Payment of a 5-line cash sale, from the pay button to the finished screen.
		const pay = [];
		for (let r = 0; r < Math.min(RUNS, 15); r++) {
			await page.goto(`${origin}/`);
			await page.evaluate(() => window.__bench.opened);
			for (let i = 0; i < 5; i++) {
				await search.fill(`SKU-${100 + r * 5 + i}`);
				await search.press('Enter');
				await page.waitForFunction((n) => document.querySelectorAll('.basket .line').length === n, i + 1);
			}
			await page.getByRole('button', { name: 'Fizetés', exact: true }).click();
			await page.waitForURL(`${origin}/checkout`);
			await page.getByRole('button', { name: /^Pontos összeg/ }).click();
			await page.waitForFunction(() => !document.querySelector('button.pay')?.disabled);
			pay.push(
				await timed(
					page,
					`document.querySelector('button.pay').click();`,
					`return !!document.querySelector('.done-card');`
				)
			);
			await page.getByRole('button', { name: 'Kész / Új eladás' }).click();
			await page.waitForURL(`${origin}/`);
		}

		const fmt = (x) => x.toFixed(1).padStart(7);
		const rowsOut = [
			['opening the page → category cards', open, null],
			['get_products round trip', catalog, null],
			['get_product_variants round trip', lookup, 50],
			['first scan after opening the page', firstScan, 50],
			['scan → basket line (Enter)', scan, 50],
			['scan, keys 2 ms apart → basket line (Enter)', pacedScan, 50],
			['search keystroke → results', keystroke, 100],
			['Fizetés → finished (5 lines, cash)', pay, 200]
		];
		console.log(
			`\nSale page, ${PRODUCTS} products, Chromium on the loopback host (ms), load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores\n`
		);
		console.log('| step | runs | median | p95 | worst | goal |');
		console.log('|---|---:|---:|---:|---:|---:|');
		for (const [name, xs, goal] of rowsOut) {
			const s = stats(xs);
			console.log(`| ${name} | ${xs.length} | ${fmt(s.median)} | ${fmt(s.p95)} | ${fmt(s.max)} | ${goal == null ? '' : `< ${goal}`} |`);
		}
	} finally {
		await browser.close();
		host.kill('SIGTERM');
		await new Promise((r) => host.once('exit', r));
		rmSync(dir, { recursive: true, force: true });
	}
}

main().catch((err) => {
	console.error(err);
	process.exit(1);
});
