// State of the restaurant page: the floor and its tables, the selected table's order, the
// menu, and the dialogs that change them. Every change goes to the backend and is followed by
// a reload, one change at a time (a press while one runs is not taken); the data is read
// again every 15 s.
import { get } from 'svelte/store';
import { auth } from '$lib/stores/auth';
import { showAlert, showConfirm } from '$lib/dialogRequest';
import { errorText } from '$lib/errorText';
import {
	addOrderItem,
	deleteOrderItem,
	liberateTable,
	listTables,
	listZones,
	loadMenuProducts,
	openTable,
	transferTable,
	updateOrderItem,
	type HospitalityOrderLine,
	type HospitalityZone,
	type Id,
	type MenuProduct,
	type TableView
} from '$lib/hospitalityService';
import { customLine, type CustomLineForm } from './customLine';
import { lineBoundProblem } from './lineBounds';
import { counters, keptZone, shownTables, zoomIn, zoomOut } from './floorPlan';
import { filterMenu, lineOfDish, menuOrDemo, type CourseFilter } from './menu';
import { Reservations } from './reservations.svelte';
import { PaymentDialog, type StandingCharge } from './payment.svelte';
import { SplitBook } from './splitBook';
import { PressGuard } from '$lib/pressGuard.svelte';

export const RELOAD_MS = 15_000;

export type Dialog = 'open' | 'menu' | 'transfer' | 'reservations' | 'new-reservation' | 'payment' | null;

const COURSES = ['main', 'appetizer', 'dessert', 'beverage', 'side'] as const;

/** The ids of the orders open at the tables. */
const openOrders = (tables: TableView[]) =>
	new Set(tables.flatMap((t) => (t.active_order ? [String(t.active_order.id)] : [])));

/** The floor as the last load found it: a page opened again while the backend does not answer
 *  shows it rather than an empty floor. */
interface Floor {
	zones: HospitalityZone[];
	tables: TableView[];
	menu: MenuProduct[];
}
let lastFloor: Floor | null = null;

/** A field's value as a whole number of at least `min` (an emptied number field is null). */
const wholeAtLeast = (value: unknown, min: number) => value !== null && value !== '' && Number.isInteger(Number(value)) && Number(value) >= min;

export class RestaurantPage {
	loading = $state(true);
	zones = $state.raw<HospitalityZone[]>(lastFloor?.zones ?? []);
	activeZone = $state<Id | null>(keptZone(lastFloor?.zones ?? [], null));
	tables = $state.raw<TableView[]>(lastFloor?.tables ?? []);
	/** Why the floor could not be read: shown, with the floor last read, until a load succeeds. */
	loadError = $state<string | null>(null);
	view = $state<'canvas' | 'grid'>('canvas');
	zoom = $state(1);
	menu = $state.raw<MenuProduct[]>(lastFloor?.menu ?? []);
	menuSearch = $state('');
	courseFilter = $state<CourseFilter>('all');
	selected = $state.raw<TableView | null>(null);
	dialog = $state<Dialog>(null);

	openForm = $state({ waiter: '', guests: 2, notes: '' });
	customLine = $state<CustomLineForm>({ name: '', price: 1500, quantity: 1, course: 'main' });
	transferTarget = $state<Id | null>(null);
	/** The payment dialog's state, new each time it opens. */
	payment = $state.raw<PaymentDialog | null>(null);

	/** Held while a change goes to the backend and the page reloads after it. */
	readonly presses = new PressGuard();
	readonly reservations = new Reservations(this);
	/** Internal-account charges whose backend payment has not gone through, by order. */
	readonly standingCharges = new Map<string, StandingCharge>();
	/** The even splits under way, by order, as the till keeps them. */
	readonly splits = new SplitBook((err) => void showAlert('A számlabontás mentése sikertelen: ' + errorText(err)));

	shown = $derived(shownTables(this.tables, this.activeZone));
	counts = $derived(counters(this.tables));
	menuShown = $derived(filterMenu(menuOrDemo(this.menu), this.courseFilter, this.menuSearch));
	freeTargets = $derived(this.tables.filter((t) => t.status === 'free' && t.id !== this.selected?.id));

	#timer: ReturnType<typeof setInterval> | undefined;
	/** Loads by the order they started in: one that ends after a later one has ended (a load
	 *  the backend held while a press started another) changes nothing. */
	#loadsStarted = 0;
	#loadShown = 0;

	get cashierName(): string {
		return get(auth).cashierName ?? '';
	}

	get order() {
		return this.selected?.active_order ?? null;
	}

	get lines(): HospitalityOrderLine[] {
		return this.selected?.active_items ?? [];
	}

	start(): void {
		void this.load();
		this.#timer = setInterval(() => void this.load(), RELOAD_MS);
	}

	dispose(): void {
		clearInterval(this.#timer);
	}

	async load(): Promise<void> {
		const mine = ++this.#loadsStarted;
		const latest = () => mine > this.#loadShown;
		this.loading = true;
		try {
			const zones = await listZones();
			const tables = await listTables();
			// Before the tables show: a payment dialog opened on them finds its order's split.
			await this.splits.refresh(openOrders(tables));
			if (latest()) {
				this.#loadShown = mine;
				this.zones = zones;
				this.activeZone = keptZone(zones, this.activeZone);
				this.#showTables(tables);
				this.loadError = null;
			}
			const menu = await loadMenuProducts();
			if (menu.length > 0 && this.#loadShown === mine) this.menu = menu;
			if (this.#loadShown === mine) lastFloor = { zones: this.zones, tables: this.tables, menu: this.menu };
		} catch (err) {
			console.error('Failed to load restaurant tables:', err);
			if (latest()) {
				this.#loadShown = mine;
				this.loadError = errorText(err);
			}
		}
		await this.reservations.load();
		this.loading = false;
	}

	#showTables(tables: TableView[]): void {
		this.tables = tables;
		if (this.selected) {
			const id = this.selected.id;
			this.selected = tables.find((t) => t.id === id) ?? this.selected;
		}
	}

	chooseZone(id: Id): void {
		this.activeZone = id;
	}

	zoomOut(): void {
		this.zoom = zoomOut(this.zoom);
	}

	zoomIn(): void {
		this.zoom = zoomIn(this.zoom);
	}

	select(t: TableView): void {
		this.selected = t;
		if (t.status === 'free') {
			const seats = typeof t.seats === 'number' ? t.seats : 2;
			this.openForm = { waiter: this.cashierName, guests: Math.max(1, seats), notes: '' };
			this.dialog = 'open';
		} else if (t.status === 'reserved') {
			void this.reservations.load();
			this.dialog = 'reservations';
		}
	}

	/** The order panel stands for every selected table that is not free. */
	get panelShown(): boolean {
		return this.selected != null && this.selected.status !== 'free';
	}

	deselect(): void {
		this.selected = null;
	}

	closeDialog(): void {
		this.dialog = null;
	}

	/** An action's failure is shown with its prefix; the page's data stays as it was. */
	async #attempt(prefix: string, action: () => Promise<unknown>): Promise<boolean> {
		try {
			await action();
			return true;
		} catch (err) {
			await showAlert(prefix + errorText(err));
			return false;
		}
	}

	/** Says why the order cannot take the line (in place of line `replaces`); true: nothing is sent. */
	async #outOfBounds(quantity: number, unitPrice: number, replaces?: Id): Promise<boolean> {
		const problem = lineBoundProblem(this.lines, quantity, unitPrice, replaces);
		if (problem) await showAlert(problem);
		return problem != null;
	}

	async openSelected(): Promise<void> {
		await this.presses.run(() => this.#open());
	}

	async #open(): Promise<void> {
		const t = this.selected;
		if (!t) return;
		if (t.status === 'reserved') {
			await showAlert(
				'Ez az asztal jelenleg le van foglalva! A vendég beültetéséhez használd az Asztalfoglalások menüt.'
			);
			return;
		}
		const { waiter, guests, notes } = this.openForm;
		if (!wholeAtLeast(guests, 1)) {
			await showAlert('A vendégek száma legalább 1 legyen!');
			return;
		}
		const done = await this.#attempt('Hiba az asztal megnyitásakor: ', () =>
			openTable(t.id, { waiter_name: waiter, guest_count: Number(guests), notes })
		);
		if (!done) return;
		this.dialog = null;
		await this.load();
	}

	async changeQuantity(line: HospitalityOrderLine, by: number): Promise<void> {
		await this.presses.run(() => this.#changeQuantity(line, by));
	}

	async #changeQuantity(line: HospitalityOrderLine, by: number): Promise<void> {
		const quantity = line.quantity + by;
		if (by > 0 && (await this.#outOfBounds(quantity, line.unit_price, line.id))) return;
		if (quantity <= 0) {
			if (!(await showConfirm(`Biztosan törlöd a(z) "${line.product_name}" tételt?`, { danger: true }))) return;
			if (!(await this.#attempt('Módosítás sikertelen: ', () => deleteOrderItem(line.id)))) return;
		} else if (!(await this.#attempt('Módosítás sikertelen: ', () => updateOrderItem(line.id, quantity)))) {
			return;
		}
		await this.load();
	}

	async deleteLine(line: HospitalityOrderLine): Promise<void> {
		await this.presses.run(() => this.#deleteLine(line));
	}

	async #deleteLine(line: HospitalityOrderLine): Promise<void> {
		if (!(await showConfirm('Biztosan törlöd ezt a tételt a rendelésből?', { danger: true }))) return;
		if (!(await this.#attempt('Törlés sikertelen: ', () => deleteOrderItem(line.id)))) return;
		await this.load();
	}

	async liberate(): Promise<void> {
		await this.presses.run(() => this.#liberate());
	}

	async #liberate(): Promise<void> {
		const t = this.selected;
		if (!t) return;
		const question = `Biztosan felszabadítod a #${t.table_number} asztalt? Mivel még nincs rögzített tétel, az asztal azonnal szabaddá válik.`;
		if (!(await showConfirm(question))) return;
		if (!(await this.#attempt('Asztal felszabadítása sikertelen: ', () => liberateTable(t.id)))) return;
		this.selected = null;
		await this.load();
	}

	openMenu(): void {
		this.dialog = 'menu';
	}

	async addDish(p: MenuProduct): Promise<void> {
		await this.presses.run(() => this.#addDish(p));
	}

	async #addDish(p: MenuProduct): Promise<void> {
		const order = this.order;
		if (!order) return;
		const line = lineOfDish(p);
		if (await this.#outOfBounds(line.quantity, line.unit_price)) return;
		if (!(await this.#attempt('Tétel hozzáadása sikertelen: ', () => addOrderItem(order.id, line)))) return;
		await this.load();
	}

	async addCustomLine(): Promise<void> {
		await this.presses.run(() => this.#addCustomLine());
	}

	async #addCustomLine(): Promise<void> {
		const order = this.order;
		const checked = customLine(this.customLine);
		if (!order || !checked) return;
		if ('refusal' in checked) {
			await showAlert(checked.refusal);
			return;
		}
		const { line } = checked;
		if (await this.#outOfBounds(line.quantity, line.unit_price)) return;
		if (!(await this.#attempt('Egyedi tétel rögzítése sikertelen: ', () => addOrderItem(order.id, line)))) return;
		this.customLine = { ...this.customLine, name: '', quantity: 1 };
		this.dialog = null;
		await this.load();
	}

	openTransfer(): void {
		this.transferTarget = null;
		this.dialog = 'transfer';
	}

	async transfer(): Promise<void> {
		await this.presses.run(() => this.#transfer());
	}

	async #transfer(): Promise<void> {
		const t = this.selected;
		const target = this.transferTarget;
		if (!t || target == null) return;
		if (!(await this.#attempt('Átültetés sikertelen: ', () => transferTable(t.id, target)))) return;
		this.dialog = null;
		this.selected = null;
		await this.load();
	}

	openPayment(): void {
		if (!this.order || this.lines.length === 0) return;
		this.payment = new PaymentDialog(this);
		this.dialog = 'payment';
	}

	async reread(): Promise<TableView | null> {
		const t = this.selected;
		if (!t) return null;
		const now = (await listTables()).find((x) => x.id === t.id) ?? null;
		if (now) {
			this.tables = this.tables.map((x) => (x.id === now.id ? now : x));
			this.selected = now;
		}
		return now;
	}

	/** After a payment that closed the table. */
	async settled(): Promise<void> {
		this.dialog = null;
		this.selected = null;
		await this.load();
	}
}

export { COURSES };
