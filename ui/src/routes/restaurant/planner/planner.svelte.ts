// State of the floor planner: the zones, a working copy of every table, the drag, the
// inspector and the layout save. What goes to the backend goes one press at a time.
import { showAlert, showConfirm } from '$lib/dialogRequest';
import { errorText } from '$lib/errorText';
import {
	createTable,
	createZone,
	deleteTable,
	listTables,
	listZones,
	saveTableLayout,
	type HospitalityTable,
	type HospitalityZone,
	type Id
} from '$lib/hospitalityService';
import { PressGuard } from '$lib/pressGuard.svelte';
import { dragTo, newTable, onFloor, type Shape } from './plannerMath';
import { DEFAULT_TABLE_SIZE } from '../tableSize';

export const FEEDBACK_MS = 3000;

interface Drag {
	id: Id;
	pointer: { x: number; y: number };
	start: { x: number; y: number };
}

export class Planner {
	loading = $state(true);
	saving = $state(false);
	feedback = $state<string | null>(null);
	zones = $state<HospitalityZone[]>([]);
	activeZone = $state<Id | null>(null);
	tables = $state<HospitalityTable[]>([]);
	selectedId = $state<Id | null>(null);
	snap = $state(true);
	zoneDialog = $state(false);
	zoneForm = $state({ name: '', zone_type: 'indoor', color: '#10b981' });
	readonly presses = new PressGuard();
	#drag: Drag | null = null;
	#timer: ReturnType<typeof setTimeout> | undefined;

	shown = $derived(this.activeZone == null ? this.tables : this.tables.filter((t) => t.zone_id === this.activeZone));
	selected = $derived(this.tables.find((t) => t.id === this.selectedId) ?? null);

	async load(): Promise<void> {
		this.loading = true;
		try {
			const zones = await listZones();
			this.zones = zones;
			if (zones.length > 0 && !zones.some((z) => z.id === this.activeZone)) this.activeZone = zones[0].id;
			// A table saved out of bounds (a size typed past the field's) is brought back onto the floor.
			this.tables = (await listTables()).map((v) => ({ ...v.table, ...onFloor(v.table) }));
		} catch (err) {
			console.error('Failed to load planner data:', err);
		} finally {
			this.loading = false;
		}
	}

	dispose(): void {
		clearTimeout(this.#timer);
	}

	chooseZone(id: Id): void {
		this.activeZone = id;
		this.selectedId = null;
	}

	grab(t: HospitalityTable, x: number, y: number): void {
		this.selectedId = t.id;
		this.#drag = { id: t.id, pointer: { x, y }, start: { x: t.pos_x ?? 0, y: t.pos_y ?? 0 } };
	}

	move(x: number, y: number): void {
		const d = this.#drag;
		if (!d) return;
		const t = this.tables.find((t) => t.id === d.id);
		if (!t) return;
		const size = { width: t.width ?? DEFAULT_TABLE_SIZE.width, height: t.height ?? DEFAULT_TABLE_SIZE.height };
		Object.assign(t, dragTo(d.start, x - d.pointer.x, y - d.pointer.y, this.snap, size));
	}

	/** A size typed into the inspector, once the field is left: kept within the field's bounds,
	 *  and the table moved back onto the floor if the new size takes it past the edge. */
	fit(t: HospitalityTable): void {
		Object.assign(t, onFloor(t));
	}

	release(): void {
		this.#drag = null;
	}

	get dragging(): boolean {
		return this.#drag != null;
	}

	async addTable(shape: Shape): Promise<void> {
		await this.presses.run(() => this.#addTable(shape));
	}

	async #addTable(shape: Shape): Promise<void> {
		const zone = this.activeZone;
		if (zone == null) return;
		const n = this.tables.filter((t) => t.zone_id === zone).length + 1;
		try {
			const created = await createTable(newTable(zone, n, shape));
			this.tables.push(created);
			this.selectedId = created.id;
		} catch (err) {
			await showAlert('Asztal létrehozása sikertelen: ' + errorText(err));
		}
	}

	async removeSelected(): Promise<void> {
		await this.presses.run(() => this.#removeSelected());
	}

	async #removeSelected(): Promise<void> {
		const t = this.selected;
		if (!t) return;
		if (!(await showConfirm('Biztosan törlöd ezt az asztalt az alaprajzról?', { danger: true }))) return;
		try {
			await deleteTable(t.id);
		} catch (err) {
			await showAlert('Törlés sikertelen: ' + errorText(err));
			return;
		}
		this.tables = this.tables.filter((x) => x.id !== t.id);
		this.selectedId = null;
	}

	/** Positions, sizes, shapes and rotations of every table of every zone, in one request. */
	async save(): Promise<void> {
		await this.presses.run(() => this.#save());
	}

	async #save(): Promise<void> {
		this.saving = true;
		try {
			await saveTableLayout(
				this.tables.map((t) => ({
					id: t.id,
					...onFloor(t),
					shape: t.shape ?? 'rect',
					rotation: t.rotation ?? 0
				}))
			);
			this.feedback = 'Alaprajz sikeresen elmentve!';
			clearTimeout(this.#timer);
			this.#timer = setTimeout(() => (this.feedback = null), FEEDBACK_MS);
		} catch (err) {
			await showAlert('Mentés hiba: ' + errorText(err));
		} finally {
			this.saving = false;
		}
	}

	async createZone(): Promise<void> {
		await this.presses.run(() => this.#createZone());
	}

	async #createZone(): Promise<void> {
		const name = this.zoneForm.name.trim();
		if (!name) return;
		try {
			const zone = await createZone({ name, zone_type: this.zoneForm.zone_type, color: this.zoneForm.color });
			this.zones.push(zone);
			this.activeZone = zone.id;
			this.zoneDialog = false;
			this.zoneForm.name = '';
		} catch (err) {
			await showAlert('Zóna létrehozása sikertelen: ' + errorText(err));
		}
	}
}
