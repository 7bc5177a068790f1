import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { invoke, startTill, type Till } from './till';

let till: Till;
let db: string;

// Root writes whatever the modes say: only the immutable mark keeps it from pos.db.
const asRoot = process.getuid?.() === 0;
function setReadOnly(readOnly: boolean) {
	if (asRoot) execFileSync('chattr', [readOnly ? '+i' : '-i', db]);
	else chmodSync(db, readOnly ? 0o444 : 0o600);
}

beforeAll(async () => {
	const first = await startTill();
	const folder = readdirSync(first.dataDir).find((d) => existsSync(join(first.dataDir, d, 'pos.db')));
	db = join(first.dataDir, folder ?? '', 'pos.db');
	await first.kill();
	setReadOnly(true);
	till = await first.restart();
});

afterAll(async () => {
	if (db) setReadOnly(false);
	await till?.stop();
});

describe('a till that cannot write its database', () => {
	it('says so on its first page, above the header, and every write says what to do', async () => {
		const { page } = till;
		await page.goto(till.address);
		await page.waitForURL(`${till.origin}/login`);
		const banner = page.locator('[role="alert"].startup-warning');
		await banner.waitFor();
		expect(await banner.innerText()).toContain('A kassza nem tud adatot menteni');
		expect(await banner.innerText()).toContain('csak olvasható');
		expect(await page.locator('#layout-root > :first-child').getAttribute('class')).toContain('startup-warning');
		expect(await invoke(page, 'save_setting', { key: 'printer_name', value: 'Zebra' })).toEqual({
			err:
				'Az adatbázis nem írható: az adatmappa vagy a pos.db csak olvasható. Kérje meg a rendszergazdát, ' +
				'hogy adjon írási jogot a mappára, majd indítsa újra a programot.',
			type: 'string'
		});
	});
});
