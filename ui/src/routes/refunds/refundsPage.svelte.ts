// State of the refunds page: the tabs, the message line, the till's returns and the web
// shop's, and the actions on a listed return. The new-return form keeps its own state.
import { fetchWebReturns, getReturns, processRefund, processWebReturn } from '$lib/posApi';
import { errorText } from '$lib/errorText';
import { KeyedPressGuard, PressGuard } from '$lib/pressGuard.svelte';
import { ReturnForm } from './returnForm.svelte';
import { DONE_MS, FAILED_MS, type ReturnRecord, type WebReturn } from './refundRules';

export type RefundsTab = 'local' | 'web';

export class RefundsPage {
	tab = $state<RefundsTab>('local');
	message = $state('');
	/** The message tells of a failure (it is shown as one). */
	messageFailed = $state(false);

	returns = $state<ReturnRecord[]>([]);
	returnsLoading = $state(true);
	/** A return is being recorded or refunded: no second one starts beside it. */
	readonly press = new PressGuard();

	webReturns = $state<WebReturn[]>([]);
	webLoading = $state(false);
	webError = $state('');
	/** The web returns whose action runs: their buttons wait for its answer. */
	readonly webPress = new KeyedPressGuard();

	readonly form: ReturnForm;

	#messageTimer: ReturnType<typeof setTimeout> | undefined;

	constructor() {
		this.form = new ReturnForm(this);
	}

	open(): void {
		void this.loadReturns();
		void this.loadWebReturns();
		void this.form.loadRecentOrders();
		void this.form.checkRegister();
	}

	dispose(): void {
		clearTimeout(this.#messageTimer);
		this.form.dispose();
	}

	flash(text: string, ms: number, failed = false): void {
		this.message = text;
		this.messageFailed = failed;
		clearTimeout(this.#messageTimer);
		this.#messageTimer = setTimeout(() => (this.message = ''), ms);
	}

	async loadReturns(): Promise<void> {
		try {
			const answer = await getReturns();
			this.returns = Array.isArray(answer) ? answer : [];
		} catch (err) {
			console.error('Failed to load returns:', err);
		}
		this.returnsLoading = false;
	}

	async loadWebReturns(): Promise<void> {
		this.webLoading = true;
		this.webError = '';
		try {
			const answer = await fetchWebReturns();
			// A refusal that the backend sends as an object is no list either.
			if (!Array.isArray(answer)) throw answer;
			this.webReturns = answer;
		} catch (err) {
			console.error('Failed to load web returns:', err);
			this.webReturns = [];
			this.webError = 'Nem sikerült betölteni a web visszaküldéseket.';
		}
		this.webLoading = false;
	}

	/** Refunds a return that was recorded but stayed pending; once per press. */
	async completeReturn(r: ReturnRecord): Promise<void> {
		await this.press.run(async () => {
			await this.#act(
				() => processRefund(r.pid),
				['Visszatérítés feldolgozva!', 'Hiba a visszatérítés feldolgozásakor', 'Failed to process refund:'],
				() => this.loadReturns()
			);
			// A cash refund refused for a closed register shows the warning again.
			if (r.refund_method === 'cash') void this.form.checkRegister();
		});
	}

	get saving(): boolean {
		return this.press.busy;
	}

	async webAction(r: WebReturn, action: string): Promise<void> {
		await this.webPress.run(r.pid, () =>
			this.#act(
				() => processWebReturn(r.pid, action),
				['Web visszaküldés frissítve!', 'Hiba a web visszaküldés feldolgozásakor', 'Web return action failed:'],
				() => this.loadWebReturns()
			)
		);
	}

	/** An action on a listed return: its message either way, and after it the list anew. */
	async #act(
		action: () => Promise<unknown>,
		[done, failed, logged]: [string, string, string],
		reload: () => Promise<void>
	): Promise<void> {
		try {
			await action();
			this.flash(done, DONE_MS);
			void reload();
		} catch (err) {
			console.error(logged, err);
			const why = typeof err === 'string' || err instanceof Error ? errorText(err) : '';
			this.flash(why ? `${failed}: ${why}` : failed, FAILED_MS, true);
		}
	}
}
