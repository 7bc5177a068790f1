import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { commandUnavailable } from './catalogService';
import { CommandError, ErrorCode, errorCode } from './errorCodes';
import { errorText } from './errorText';
import { shellInvoke } from './posApi';
import { savedNotOpened } from './printService';
import { codedRefusal, mockShell, removeShell } from './testing/mockShell';

afterEach(removeShell);

describe('the codes', () => {
	it('are the core’s, one for one', () => {
		const header = readFileSync(resolve(process.cwd(), '../src/base/error_codes.hpp'), 'utf8');
		const core = [...header.matchAll(/std::string_view k\w+ = "([a-z_]+)";/g)].map((m) => m[1]);
		expect(core.length).toBeGreaterThan(0);
		expect(Object.values(ErrorCode).sort()).toEqual(core.sort());
	});
});

describe('a refusal through the shell', () => {
	const refusedWith = async (thrown: unknown) => {
		mockShell({
			get_setting: () => {
				throw thrown;
			}
		});
		return shellInvoke('get_setting', { key: 'x' }).then(
			() => expect.unreachable('the call was refused'),
			(err: unknown) => err
		);
	};

	it('with a code is a CommandError that still reads as its text', async () => {
		const err = await refusedWith(codedRefusal('A napi kassza zárva van!', 'register_closed'));
		expect(err).toBeInstanceOf(CommandError);
		expect(err).toBeInstanceOf(Error);
		expect(errorCode(err)).toBe('register_closed');
		expect([String(err), `${err}`, (err as Error).message, errorText(err)]).toEqual(Array(4).fill('A napi kassza zárva van!'));
	});

	it('without a code stays the bare text it was', async () => {
		const err = await refusedWith('database is locked');
		expect(err).toBe('database is locked');
		expect(errorCode(err)).toBeUndefined();
	});
});

// Each decision a page takes on a refusal, given the refusal with its code and the same
// words without it: only the code decides.
describe.each([
	{ decision: 'the page posts the product itself', code: ErrorCode.commandNotFound, text: 'Command quick_create_product not found', decide: commandUnavailable },
	{ decision: 'the saved file is only reported', code: ErrorCode.savedNotOpened, text: 'A fájl elmentve: /tmp/a.pdf, de nem sikerült megnyitni', decide: (e: unknown) => savedNotOpened(e) !== null }
])('$decision', ({ code, text, decide }) => {
	it.each([
		['with its code', codedRefusal(text, code), true],
		['as a CommandError', new CommandError(text, code), true],
		['the same words without the code', text, false],
		['the same words as an Error', new Error(text), false],
		['another code', codedRefusal(text, ErrorCode.registerClosed), false],
		['nothing readable', null, false]
	])('%s: %s', (_l, err, decided) => {
		expect(decide(err)).toBe(decided);
	});
});
