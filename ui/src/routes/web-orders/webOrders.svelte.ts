// The web orders page's state: the list with its state filter, state changes, and the Foxpost
// parcel and label of an order.
import { fetchWebOrders, foxpostCreateParcel, foxpostDownloadLabel, saveAndOpenPdf, updateWebOrderStatus } from '$lib/posApi';
import { showAlert, showConfirm } from '$lib/dialogRequest';
import { FieldQuestion } from '$lib/components/fieldQuestion.svelte';
import { KeyedPressGuard } from '$lib/pressGuard.svelte';
import { errorText } from '$lib/errorText';
import { savedNotOpened } from '$lib/printService';
import { SERVER, withTimeLimit } from '$lib/timeLimit';
import { phoneProblem } from '$lib/phoneNumber';
import { ErrorCode, hasErrorCode } from '$lib/errorCodes';
import { asksForPhone, createParcelWithPhone, failureText, phonePrompt } from './foxpost';
import { hasFoxpostBarcode, type WebOrder } from './webOrderFormat';

export const LOAD_ERROR = 'Nem sikerült betölteni a web rendeléseket.';
export const MESSAGE_MS = 3000;
/** Longest wait for one command: above the core's own 30 s on the backend, so that its answer comes first. */
export const COMMAND_TIMEOUT_MS = 60_000;

export interface PageDeps {
	alert(text: string): Promise<unknown>;
	/** A question that undoes an order: true when the cashier confirms it. */
	confirm(text: string): Promise<boolean>;
}

const browserDeps: PageDeps = {
	alert: (text) => showAlert(text),
	confirm: (text) => showConfirm(text, { confirmLabel: 'Lemondás', danger: true, focusCancel: true })
};

export const CANCELLED = 'cancelled';
export const cancelQuestion = (orderNumber: string) => `Biztosan lemondod a(z) ${orderNumber} rendelést?`;

/** The phone number the page's dialog asks for, with what the cashier typed and why it was refused. */
export interface PhoneQuestion {
	orderNumber: string;
	text: string;
	phone: string;
	problem: string;
}

const carriesOrder = (answer: unknown, pid: string): answer is WebOrder =>
	answer !== null && typeof answer === 'object' && (answer as { pid?: unknown }).pid === pid;

export class WebOrdersPage {
	orders = $state.raw<WebOrder[]>([]);
	loading = $state(false);
	error = $state('');
	statusFilter = $state('');
	busyOrder = $state('');
	message = $state('');
	/** Calls to the core or the backend under way, which the page shows it is waiting for. */
	waits = $state(0);

	// Orders whose parcel this page has seen created: their next label is a download only.
	#parcels = new Set<string>();
	// Orders whose parcel and label flow runs: one press, one parcel, whichever order the
	// busy mark has moved on to meanwhile.
	readonly #labelRuns = new KeyedPressGuard();
	// Orders whose state change runs: one press, one change, whichever order the busy mark
	// shows meanwhile.
	readonly #statusRuns = new KeyedPressGuard();
	#timers = new Set<ReturnType<typeof setTimeout>>();
	readonly #phoneDialog = new FieldQuestion<PhoneQuestion>();

	#deps: PageDeps;

	constructor(deps: PageDeps = browserDeps) {
		this.#deps = deps;
	}

	#say(text: string) {
		this.message = text;
		const timer = setTimeout(() => {
			this.#timers.delete(timer);
			this.message = '';
		}, MESSAGE_MS);
		this.#timers.add(timer);
	}

	dispose() {
		for (const t of this.#timers) clearTimeout(t);
		this.#timers.clear();
		this.cancelPhone();
	}

	/** One call, given its time limit and counted while it runs. */
	async #wait<T>(work: Promise<T>): Promise<T> {
		this.waits++;
		try {
			return await withTimeLimit(work, SERVER, COMMAND_TIMEOUT_MS);
		} finally {
			this.waits--;
		}
	}

	/** Open while the phone dialog asks; null otherwise. */
	get phoneQuestion(): PhoneQuestion | null {
		return this.#phoneDialog.current;
	}

	/** The dialog's answer: a trimmed number it takes, or null when cancelled. */
	#askPhone(order: WebOrder): Promise<string | null> {
		return this.#phoneDialog.ask({
			orderNumber: order.order_number,
			text: phonePrompt(order.order_number),
			phone: order.customer_phone ?? '',
			problem: ''
		});
	}

	/** A number that is none stays in the dialog with the reason; nothing is sent. */
	answerPhone(phone: string): boolean {
		const q = this.phoneQuestion;
		if (!q) return false;
		const problem = phoneProblem(phone);
		if (problem) {
			this.#phoneDialog.current = { ...q, phone, problem };
			return false;
		}
		this.#phoneDialog.answer(phone.trim());
		return true;
	}

	cancelPhone() {
		this.#phoneDialog.cancel();
	}

	async loadWebOrders(): Promise<void> {
		this.loading = true;
		await this.#readList();
		this.loading = false;
	}

	/** Reads the list with the table left in place: the reading a press ends with takes no row
	 *  from under the pointer, nor scrolls the list back to its top. */
	async #readList(): Promise<void> {
		this.error = '';
		try {
			const answer = await this.#wait(fetchWebOrders(this.statusFilter || undefined, 100));
			this.orders = Array.isArray(answer) ? answer : [];
		} catch (err) {
			this.error = LOAD_ERROR;
			console.error('Failed to load web orders:', err);
		}
	}

	setFilter(code: string) {
		this.statusFilter = code;
		void this.loadWebOrders();
	}

	#replace(pid: string, order: WebOrder) {
		this.orders = this.orders.map((o) => (o.pid === pid ? order : o));
	}

	async changeWebOrderStatus(pid: string, status: string): Promise<void> {
		await this.#statusRuns.run(pid, async () => {
			if (status === CANCELLED) {
				const number = this.orders.find((o) => o.pid === pid)?.order_number ?? pid;
				if (!(await this.#deps.confirm(cancelQuestion(number)))) return;
			}
			this.busyOrder = pid;
			try {
				const updated: unknown = await this.#wait(updateWebOrderStatus(pid, status));
				// An answer without the order (an empty body) says only that the change was made:
				// the list is read again rather than a row made of nothing.
				if (carriesOrder(updated, pid)) this.#replace(pid, updated);
				else await this.#readList();
				this.#say('Állapot frissítve');
			} catch (err) {
				await this.#deps.alert(errorText(err));
			} finally {
				this.busyOrder = '';
			}
		});
	}

	#remember(order: WebOrder, created?: unknown) {
		this.#parcels.add(order.pid);
		const c = created as Record<string, unknown> | null | undefined;
		const barcode = [c?.foxpost_barcode, c?.barcode].find((b) => typeof b === 'string' && b !== '');
		if (barcode && !hasFoxpostBarcode(order)) this.#replace(order.pid, { ...order, foxpost_barcode: barcode as string });
	}

	/** Creates the parcel unless it exists, asking for the phone number when the backend wants it. */
	async #ensureParcel(order: WebOrder): Promise<void> {
		if (hasFoxpostBarcode(order) || this.#parcels.has(order.pid)) return;
		try {
			this.#remember(order, await this.#wait(foxpostCreateParcel(order.pid)));
			return;
		} catch (err) {
			if (hasErrorCode(err, ErrorCode.parcelExists)) {
				this.#remember(order);
				return;
			}
			if (!asksForPhone(errorText(err))) throw err;
			const phone = await this.#askPhone(order);
			if (!phone) throw err;
			await this.#wait(createParcelWithPhone(order.pid, phone));
			this.#remember(order);
		}
	}

	/** The order's parcel and label flow runs: its button stays disabled. */
	labelRunning(pid: string): boolean {
		return this.#labelRuns.busy(pid);
	}

	async openFoxpostLabel(order: WebOrder): Promise<void> {
		await this.#labelRuns.run(order.pid, async () => {
			this.busyOrder = order.pid;
			try {
				await this.#ensureParcel(order);
				const bytes = await this.#wait(foxpostDownloadLabel(order.pid));
				await this.#saveLabel(order, bytes);
				await this.#readList();
			} catch (err) {
				console.error('Foxpost label generation failed:', err);
				await this.#deps.alert(`Foxpost címke hiba: ${failureText(errorText(err))}`);
			} finally {
				this.busyOrder = '';
			}
		});
	}

	/** A label saved but not opened is no failure of the parcel: the cashier is told where it lies. */
	async #saveLabel(order: WebOrder, bytes: number[]): Promise<void> {
		try {
			await this.#wait(saveAndOpenPdf(bytes, `foxpost-${order.order_number}.pdf`));
		} catch (err) {
			const saved = savedNotOpened(err);
			if (!saved) throw err;
			await this.#deps.alert(saved);
			return;
		}
		this.#say('Foxpost címke megnyitva');
	}
}
