// The page's commands on their way to the loopback host: watched, and chosen ones answered in
// place of the core (the ones that would start programs on the test machine).
//
// The hook wraps the page's own fetch before the page's first script runs (the shell script
// keeps the fetch it finds), and asks the test over a binding what to do with each command.
// Intercepting the browser's network instead would turn its cache off for every file the page
// loads, which doubled the cost of each page load.
import type { Page } from 'playwright-core';

export interface SeenCommand {
	cmd: string;
	args: Record<string, unknown>;
}

/** A command as the page sent it. */
export interface SentCommand extends SeenCommand {
	url: string;
	headers: Record<string, string>;
	body: string;
}

/** What becomes of a command: nothing (it goes on to the core as sent), an answer in place of
 *  the core's (`{ ok: answer }`), a reply of the test's own, or a failure as of a connection cut. */
export type CommandTurn = undefined | { answer: unknown } | { reply: { status: number; body: string } } | { fail: true };

const BINDING = '__dorvoCommandHook';
/** The page's count of hooked commands not answered yet: `settled` waits for it to be 0. */
export const COMMANDS_HELD = '__dorvoCommandsHeld';

/** Hooks every command the page sends from its next load on: a page already loaded keeps the
 *  fetch it found. */
export async function hookCommands(page: Page, hook: (sent: SentCommand) => CommandTurn | Promise<CommandTurn>): Promise<void> {
	await page.exposeBinding(BINDING, async (_source, sent: SentCommand) => (await hook(sent)) ?? null);
	await page.addInitScript(
		([binding, held]) => {
			const w = window as unknown as Record<string, unknown> & { fetch: typeof fetch };
			const real = w.fetch.bind(window);
			const ask = (sent: SentCommand) => (w[binding] as (s: SentCommand) => Promise<Exclude<CommandTurn, undefined> | null>)(sent);
			w[held] = 0;
			w.fetch = async (input: RequestInfo | URL, init?: RequestInit) => {
				let url: URL;
				try {
					url = new URL(input instanceof Request ? input.url : String(input), location.href);
				} catch {
					return real(input, init);
				}
				if (url.pathname !== '/__dorvo__/invoke' || typeof init?.body !== 'string') return real(input, init);
				(w[held] as number)++;
				try {
					const { cmd, args } = JSON.parse(init.body);
					const headers = Object.fromEntries(new Headers(init.headers).entries());
					const turn = await ask({ cmd, args, url: url.href, headers, body: init.body });
					if (turn === null) return await real(input, init);
					if ('fail' in turn) throw new TypeError('Failed to fetch');
					const reply = 'reply' in turn ? turn.reply : { status: 200, body: JSON.stringify({ ok: turn.answer ?? null }) };
					return new Response(reply.body, { status: reply.status, headers: { 'Content-Type': 'application/json' } });
				} finally {
					(w[held] as number)--;
				}
			};
		},
		[BINDING, COMMANDS_HELD] as const
	);
}

export async function watchCommands(
	page: Page,
	answers: Record<string, (args: Record<string, unknown>) => unknown> = {}
): Promise<SeenCommand[]> {
	const seen: SeenCommand[] = [];
	await hookCommands(page, ({ cmd, args }) => {
		seen.push({ cmd, args });
		const answer = answers[cmd];
		return answer ? { answer: answer(args) } : undefined;
	});
	return seen;
}

/** Money as the page's Chromium writes it. */
export function money(page: Page, amount: number): Promise<string> {
	return page.evaluate(
		(n) =>
			new Intl.NumberFormat('hu-HU', {
				style: 'currency',
				currency: 'HUF',
				minimumFractionDigits: 0,
				maximumFractionDigits: 0,
				signDisplay: 'negative'
			}).format(n),
		amount
	);
}
