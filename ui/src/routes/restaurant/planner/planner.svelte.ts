// State of the floor planner: the zones, a working copy of every table, the drag, the
// inspector and the layout save.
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
import { dragTo, newTable, type Shape } from './plannerMath';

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
			this.tables = (await listTables()).map((v) => v.table);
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
		Object.assign(t, dragTo(d.start, x - d.pointer.x, y - d.pointer.y, this.snap));
	}

	release(): void {
		this.#drag = null;
	}

	get dragging(): boolean {
		return this.#drag != null;
	}

	async addTable(shape: Shape): Promise<void> {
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
		this.saving = true;
		try {
			await saveTableLayout(
				this.tables.map((t) => ({
					id: t.id,
					pos_x: t.pos_x ?? 0,
					pos_y: t.pos_y ?? 0,
					width: t.width ?? 110,
					height: t.height ?? 90,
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
