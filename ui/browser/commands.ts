// Watches the page's commands on their way to the loopback host, and answers chosen ones
// in place of the core (the ones that would start programs on the test machine).
import type { Page } from 'playwright-core';

export interface SeenCommand {
	cmd: string;
	args: Record<string, unknown>;
}

export async function watchCommands(
	page: Page,
	answers: Record<string, (args: Record<string, unknown>) => unknown> = {}
): Promise<SeenCommand[]> {
	const seen: SeenCommand[] = [];
	await page.route('**/__dorvo__/invoke', async (route) => {
		const { cmd, args } = JSON.parse(route.request().postData() ?? '{}');
		seen.push({ cmd, args });
		const answer = answers[cmd];
		if (!answer) return route.continue();
		return route.fulfill({
			status: 200,
			contentType: 'application/json',
			body: JSON.stringify({ ok: answer(args) ?? null })
		});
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
