// State of the labels page: the inventory to pick from, the print queue, the template and its
// switches, the printer, and the three roads a print can take.
import {
	configurePrinterLabelSize,
	getInventory,
	getSetting,
	listSystemPrinters,
	printLabelDirect,
	printLabelHtml,
	saveSetting
} from '$lib/posApi';
import { openHtmlDocument, printDocument } from '$lib/printService';
import { showAlert } from '$lib/dialogRequest';
import type { InventoryItem } from '$lib/catalogRecords';
import { errorText } from '$lib/errorText';
import { PressGuard } from '$lib/pressGuard.svelte';
import {
	A4_TEMPLATE,
	barcodeFit,
	buildLabelHtml,
	defaultSettings,
	labelCode,
	labelTemplates,
	sheetLayout,
	type LabelPrintSettings,
	type LabelQueueItem
} from './labelDocument';
import {
	addToQueue,
	clampCopies,
	copiesByStock,
	filterInventory,
	labelCount,
	isLabelPrinter,
	linkedItem,
	moreMatchesText,
	pickLabelPrinter,
	PICKER_ROWS,
	queuedIndex,
	readCopiesField,
	removeAt,
	setAllCopies,
	type SystemPrinter
} from './labelQueue';

export const CALIBRATION_MESSAGE_MS = 4000;
export const EMPTY_QUEUE_ALERT = 'Kérjük, jelöljön ki legalább egy terméket a címkenyomtatáshoz!';
export const NO_PRINTER = 'Nincs beállított nyomtató: a címkék a nyomtatási ablakon át nyomtathatók.';
/** The card's question while no printer is known to print labels. */
export const ASK_PRINTER =
	'Válassza ki, melyik nyomtató a címkenyomtató: addig a pénztár egyik nyomtató beállításait sem módosítja.';
export const UNCHOSEN_PRINT = 'Nincs kiválasztott címkenyomtató: a címkék a nyomtatási ablakon át nyomtathatók.';
/** The setting that keeps the shop's label printer (the core reads it too). */
export const LABEL_PRINTER_SETTING = 'label_printer';

export class LabelsPage {
	inventory = $state.raw<InventoryItem[]>([]);
	loading = $state(false);
	search = $state('');
	queue = $state.raw<LabelQueueItem[]>([]);
	preview = $state(0);
	settings = $state<LabelPrintSettings>(defaultSettings());
	printers = $state.raw<SystemPrinter[]>([]);
	printerName = $state('');
	/** The label printer the shop chose, '' until it has. */
	chosenPrinter = $state('');
	calibration = $state('');
	/** Where the last print went, in the cashier's words. */
	printed = $state('');
	/** The last print did not reach the printer the card names. */
	printFailed = $state(false);
	readonly presses = new PressGuard();
	/** A print under way: one press sends one job, whatever the hand does meanwhile. */
	get printing(): boolean {
		return this.presses.busy;
	}

	kept = $derived(filterInventory(this.inventory, this.search));
	keptRows = $derived(this.kept.slice(0, PICKER_ROWS));
	moreMatches = $derived(moreMatchesText(this.kept.length));
	count = $derived(labelCount(this.queue));
	previewed = $derived(this.queue.length === 0 ? null : this.queue[Math.min(this.preview, this.queue.length - 1)]);
	/** The printer a roll print goes to, none until one is chosen or says it prints labels. */
	selected = $derived(this.printers.find((p) => p.name === this.printerName));
	// The card names the printer a print goes to (or asks for one), so a job never lands
	// elsewhere than shown.
	showCard = $derived(this.settings.templateId !== A4_TEMPLATE && this.printers.length > 0);
	noPrinter = $derived(this.settings.templateId !== A4_TEMPLATE && this.printers.length === 0);
	// A printer nobody chose for labels may be the office's: its paper size stays its own.
	mayConfigure = $derived(this.#mayConfigure(this.printerName));

	#mayConfigure(printer: string): boolean {
		return isLabelPrinter(this.printers.find((p) => p.name === printer), this.chosenPrinter);
	}

	#calibrationTimer: ReturnType<typeof setTimeout> | undefined;

	/** Both loads start at once; `params` is the address's query. */
	open(params: URLSearchParams): Promise<unknown> {
		return Promise.all([this.loadInventory(params), this.loadPrinters()]);
	}

	async loadInventory(params: URLSearchParams): Promise<void> {
		this.loading = true;
		try {
			const list = await getInventory();
			this.inventory = Array.isArray(list) ? list : [];
			const sku = params.get('sku');
			const product = params.get('product');
			if (sku !== null || product !== null) {
				const item = linkedItem(this.inventory, sku, product);
				if (item) this.add(item);
			}
		} catch (err) {
			console.error('Failed to load POS inventory:', err);
		} finally {
			this.loading = false;
		}
	}

	async loadPrinters(): Promise<void> {
		try {
			const [printers, chosen] = await Promise.all([
				listSystemPrinters(),
				getSetting(LABEL_PRINTER_SETTING).catch((err: unknown) => {
					console.warn('Failed to read the label printer:', err);
					return null;
				})
			]);
			this.printers = printers;
			this.chosenPrinter = typeof chosen === 'string' ? chosen : '';
			this.printerName = pickLabelPrinter(this.printers, this.chosenPrinter)?.name ?? '';
		} catch (err) {
			console.warn('Failed to list system printers:', err);
		}
	}

	/** The cashier's pick on the printer card: labels go there from now on, and it is kept. */
	async choosePrinter(name: string): Promise<void> {
		if (!this.printers.some((p) => p.name === name)) return;
		this.printerName = name;
		this.chosenPrinter = name;
		try {
			await saveSetting(LABEL_PRINTER_SETTING, name);
		} catch (err) {
			console.warn('Failed to keep the label printer:', err);
			clearTimeout(this.#calibrationTimer);
			this.calibration = `A címkenyomtató választása nem menthető: ${errorText(err)}`;
		}
	}

	/** Why the entry's label gets no barcode with the current template, or null. */
	refusal(entry: LabelQueueItem): string | null {
		return barcodeFit(labelCode(entry), this.settings).refusal;
	}

	isQueued(item: InventoryItem): boolean {
		return queuedIndex(this.queue, item) >= 0;
	}

	add(item: InventoryItem, copies = 1): void {
		this.queue = addToQueue(this.queue, item, copies);
	}

	addAllKept(): void {
		let q = this.queue;
		for (const item of this.kept) if (!q.some((e) => e.sku === item.sku)) q = addToQueue(q, item, 1);
		this.queue = q;
	}

	removeItem(item: InventoryItem): void {
		const at = queuedIndex(this.queue, item);
		if (at >= 0) this.remove(at);
	}

	remove(index: number): void {
		const next = removeAt(this.queue, index, this.preview);
		this.queue = next.queue;
		this.preview = next.preview;
	}

	setCopies(index: number, value: unknown): void {
		this.queue = this.queue.map((e, i) => (i === index ? { ...e, quantity: clampCopies(value) } : e));
	}

	/** Takes the quantity box's text (on each keystroke, and `leaving` it) and answers the
	 *  text the box is to show. */
	typeCopies(index: number, raw: string, leaving: boolean): string {
		const read = readCopiesField(raw, leaving);
		if (read.copies !== null) this.setCopies(index, read.copies);
		return read.text;
	}

	step(index: number, by: number): void {
		const e = this.queue[index];
		if (e) this.setCopies(index, (Number(e.quantity) || 1) + by);
	}

	copiesByStock(): void {
		this.queue = copiesByStock(this.queue, this.inventory);
	}

	allCopies(n: number): void {
		this.queue = setAllCopies(this.queue, n);
	}

	clear(): void {
		this.queue = [];
		this.preview = 0;
	}

	chooseTemplate(id: string): void {
		const t = labelTemplates.find((x) => x.id === id);
		if (!t) return;
		this.settings = {
			...this.settings,
			templateId: t.id,
			widthMm: t.widthMm,
			heightMm: t.heightMm,
			isShelfTag: t.id === '70x35'
		};
		if (t.id !== A4_TEMPLATE && this.mayConfigure) {
			configurePrinterLabelSize(this.printerName, t.widthMm, t.heightMm).catch(() => {});
		}
	}

	async calibrate(printer: string): Promise<void> {
		if (!this.#mayConfigure(printer)) return;
		try {
			const answer = await configurePrinterLabelSize(printer, this.settings.widthMm, this.settings.heightMm);
			this.calibration = String(answer);
			clearTimeout(this.#calibrationTimer);
			this.#calibrationTimer = setTimeout(() => (this.calibration = ''), CALIBRATION_MESSAGE_MS);
		} catch (err) {
			console.warn('Calibration failed:', err);
			clearTimeout(this.#calibrationTimer);
			this.calibration = `Hiba a beállításkor: ${errorText(err)}`;
		}
	}

	document(): string {
		return buildLabelHtml(this.queue, this.settings);
	}

	async print(): Promise<void> {
		await this.presses.run(() => this.#print());
	}

	async #print(): Promise<void> {
		if (this.queue.length === 0) {
			await showAlert(EMPTY_QUEUE_ALERT);
			return;
		}
		const { widthMm, heightMm, templateId } = this.settings;
		if (templateId === A4_TEMPLATE) {
			const sheets = Math.ceil(this.count / sheetLayout(widthMm, heightMm).perSheet);
			this.printed = `A4 etikett ív a nyomtatási ablakba: ${this.count} címke, ${sheets} lap`;
			this.printFailed = false;
			await printDocument(this.document(), { widthMm: 210, heightMm: 297 });
			return;
		}
		if (this.mayConfigure) {
			try {
				await configurePrinterLabelSize(this.printerName, widthMm, heightMm);
			} catch (err) {
				console.warn('Auto configure printer label size failed (non-blocking):', err);
			}
		}
		const html = this.document();
		await this.printRoll(html, widthMm, heightMm);
	}

	async printRoll(html: string, labelWidthMm: number, labelHeightMm: number): Promise<void> {
		const printerName = this.printerName;
		this.printed = '';
		this.printFailed = false;
		try {
			const answer = await printLabelDirect(html, labelWidthMm, labelHeightMm, printerName);
			this.printed = typeof answer === 'string' && answer.includes(printerName) ? answer : `Nyomtatás elindítva → ${printerName}`;
			return;
		} catch (err) {
			console.warn('print_label_direct failed, falling back to dialog (print_label_html):', err);
			this.printFailed = true;
			this.printed = printerName
				? `A(z) ${printerName} nyomtatóra nem sikerült küldeni (${errorText(err)}); a nyomtatási ablak nyílik meg.`
				: this.printers.length > 0
					? UNCHOSEN_PRINT
					: NO_PRINTER;
		}
		try {
			await printLabelHtml(html, labelWidthMm, labelHeightMm);
		} catch (err) {
			console.warn('printLabelHtmlNative failed, falling back to browser:', err);
			await this.openInBrowser(html);
		}
	}

	async openInBrowser(html = this.document()): Promise<void> {
		await openHtmlDocument(html, 'Címkék');
	}

	dispose(): void {
		clearTimeout(this.#calibrationTimer);
	}
}
