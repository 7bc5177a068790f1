// The core's own source, read by the tests that hold a page-side copy of something the core
// defines (its command table, VAT rates, loyalty defaults, build settings) to the core's.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../../../..');

/** A file of the repository, by its path from the repository's root. */
export function repoFile(path: string): string {
	return readFileSync(resolve(root, path), 'utf8');
}

export type CommandTable = Record<string, string[]>;

/** Every `command<"name", mode, &function, "key", ...>()` entry of the core's table, with its
 *  argument keys sorted. */
export function coreCommandTable(source: string = repoFile('src/app/commands.cpp')): CommandTable {
	const table: CommandTable = {};
	for (const [, name, rest] of source.matchAll(/command<\s*"(\w+)"\s*,([^>]*)>\(\)/g)) {
		table[name] = [...rest.matchAll(/"(\w+)"/g)].map((m) => m[1]).sort();
	}
	return table;
}
