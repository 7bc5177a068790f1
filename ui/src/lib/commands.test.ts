import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { coreCommandTable, repoFile, type CommandTable as Table } from './testing/coreSource';

// The pages' table of commands must be the core's: a name only one side knows answers
// "Command ... not found", and a misspelt argument key reaches the core as missing.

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

const core = coreCommandTable();
const pages = repoFile('ui/src/lib/commands.ts');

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
