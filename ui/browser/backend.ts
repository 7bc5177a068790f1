// Direct access to a running till's database (the fake backend is started from till.ts).
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

/** Runs SQL on the till's pos.db beside the running core (WAL lets both in). */
export function sql(dataDir: string, statements: string): string {
	const db = join(dataDir, 'hu.dorvo.pos', 'pos.db');
	return execFileSync('sqlite3', ['-cmd', '.timeout 5000', db, statements], { encoding: 'utf8' }).trim();
}

/** One row per line, columns joined by "|". */
export const rows = (dataDir: string, query: string): string[] =>
	sql(dataDir, query).split('\n').filter((l) => l !== '');
