import { readFileSync } from 'node:fs';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

// The pages' table of commands must be the core's: a name only one side knows answers
// "Command ... not found", and a misspelt argument key reaches the core as missing.
const read = (path: string) => readFileSync(new URL(path, import.meta.url), 'utf8');

type Table = Record<string, string[]>;

/** Every `command<"name", mode, &function, "key", ...>()` entry of the core's table. */
function coreTable(source: string): Table {
	const table: Table = {};
	for (const [, name, rest] of source.matchAll(/command<\s*"(\w+)"\s*,([^>]*)>\(\)/g)) {
		table[name] = [...rest.matchAll(/"(\w+)"/g)].map((m) => m[1]).sort();
	}
	return table;
}

/** The members of the interface `name`, each with the keys of its object type (none for
 *  an argument-less command). */
function interfaceTable(source: string, name: string): Table {
	const file = ts.createSourceFile('commands.ts', source, ts.ScriptTarget.Latest);
	const found = file.statements.find(
		(s): s is ts.InterfaceDeclaration => ts.isInterfaceDeclaration(s) && s.name.text === name
	);
	if (!found) throw new Error(`no interface ${name}`);
	const table: Table = {};
	for (const member of found.members) {
		if (!ts.isPropertySignature(member) || !member.type) continue;
		const type = member.type;
		const keys = ts.isTypeLiteralNode(type)
			? type.members.map((m) => (m.name as ts.Identifier).text).sort()
			: [];
		table[(member.name as ts.Identifier).text] = keys;
	}
	return table;
}

const core = coreTable(read('../../../src/app/commands.cpp'));
const pages = read('./commands.ts');

describe('the command table', () => {
	it('reads a plausible core table', () => {
		// A changed entry form would otherwise leave both sides empty and equal.
		expect(Object.keys(core).length).toBeGreaterThan(50);
		expect(core.close_shift).toEqual(['cardTerminalTotal', 'closingCashCounted', 'notes', 'shiftPid']);
		expect(core.get_products).toEqual([]);
	});

	it("names the core's commands with the core's argument keys", () => {
		expect(interfaceTable(pages, 'CommandArgs')).toStrictEqual(core);
	});

	it('gives every command its answer', () => {
		expect(Object.keys(interfaceTable(pages, 'CommandResults')).sort()).toEqual(Object.keys(core).sort());
	});
});
