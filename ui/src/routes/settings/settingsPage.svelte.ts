// State of the settings page: the form's fields, the three message lines and the actions
// that read and write the till's settings.
import { getBackendUrl, getSetting, saveSetting, setCashierPin } from '$lib/posApi';
import { LOCAL_BACKEND_URL } from '$lib/backendUrls';
import { auth } from '$lib/stores/auth';
import { sync } from '$lib/stores/sync';
import { loadVatSettings, saveVatSettings, type VatMode } from '$lib/vatSettings';
import { STANDARD_VAT } from '$lib/vatRates';
import { errorText } from '$lib/errorText';
import { loadSeller, NO_SELLER, SELLER_SETTINGS, sellerGap, type Seller } from '$lib/seller/seller';
import { taxNumberProblem } from '$lib/taxNumber';
import {
	intervalText,
	loyaltyEnabled,
	pinProblem,
	printerName as storedPrinter,
	syncInterval as storedInterval
} from './settingsForm';

type MessageField = 'pinMessage' | 'catalogMessage' | 'saveMessage';

export const CATALOG_FAILED = 'Hiba a katalógus frissítésekor';
export const SAVE_FAILED = 'Sikertelen mentés';

export class SettingsPage {
	serverAddress = $state('');
	newPin = $state('');
	confirmPin = $state('');
	vatMode = $state<VatMode>('aam');
	taxRate = $state('0');
	loyaltyOn = $state(true);
	printer = $state('');
	interval = $state<number | string | null>('30');
	/** The shop as its invoices and warranty cards name it. */
	seller = $state<Seller>({ ...NO_SELLER });
	sellerNote = $derived(sellerGap(this.seller));
	/** A tax number the invoice must not print; nothing is saved while there is one. */
	taxProblem = $derived(taxNumberProblem(this.seller.taxNumber));

	pinMessage = $state('');
	pinFailed = $state(false);
	catalogMessage = $state('');
	catalogFailed = $state(false);
	saveMessage = $state('');
	saveFailed = $state(false);
	pinSaving = $state(false);
	catalogLoading = $state(false);
	saving = $state(false);
	/** Whether the stored values are in the form. */
	loaded = $state(false);

	// Each message line clears only the message that started its timer.
	#clearLater(field: MessageField, ms: number): void {
		const shown = this[field];
		setTimeout(() => {
			if (this[field] === shown) this[field] = '';
		}, ms);
	}

	/** The address the core's own calls go to: an empty `api_url` is not the loopback address
	 *  but whatever the core falls back to. Without an answer, the stored setting. */
	async #backendAddress(): Promise<string> {
		try {
			const used = await getBackendUrl();
			if (typeof used === 'string' && used !== '') return used;
		} catch {
			// a core without the question: the stored setting below
		}
		try {
			const url = await getSetting('api_url');
			return typeof url === 'string' && url !== '' ? url : LOCAL_BACKEND_URL;
		} catch {
			return LOCAL_BACKEND_URL;
		}
	}

	/** Reads the stored settings; the address and the rest come in on their own, and what
	 *  cannot be read keeps its initial value. */
	load(): void {
		void (async () => {
			this.serverAddress = await this.#backendAddress();
		})();
		const seller = (async () => {
			this.seller = await loadSeller();
		})();
		const rest = (async () => {
			try {
				const [p, i, l, vat] = await Promise.all([
					getSetting('printer_name'),
					getSetting('sync_interval'),
					getSetting('loyalty_enabled'),
					loadVatSettings()
				]);
				this.printer = storedPrinter(p);
				this.interval = storedInterval(i);
				this.loyaltyOn = loyaltyEnabled(l);
				this.vatMode = vat.vatMode;
				this.taxRate = String(vat.taxRate);
			} catch {
				// the initial values stay
			}
		})();
		// The form opens once the stored values are in, so that nothing typed is overwritten by them.
		void Promise.allSettled([seller, rest]).then(() => {
			this.loaded = true;
		});
	}

	async savePin(): Promise<void> {
		this.pinMessage = '';
		this.pinFailed = false;
		const problem = pinProblem(this.newPin, this.confirmPin);
		if (problem) {
			this.pinMessage = problem;
			this.pinFailed = true;
			return;
		}
		this.pinSaving = true;
		try {
			await setCashierPin(this.newPin);
			this.pinMessage = 'PIN sikeresen beállítva!';
			this.newPin = '';
			this.confirmPin = '';
			this.#clearLater('pinMessage', 3000);
		} catch (err) {
			this.pinMessage = errorText(err);
			this.pinFailed = true;
		}
		this.pinSaving = false;
	}

	async commitCashierName(name: string): Promise<void> {
		try {
			await auth.setCashierName(name);
		} catch (err) {
			console.error('Failed to save cashier name:', err);
		}
	}

	chooseVat(mode: VatMode): void {
		this.vatMode = mode;
		this.taxRate = mode === 'aam' ? '0' : String(STANDARD_VAT.percent);
		void saveVatSettings(mode);
	}

	async downloadCatalog(): Promise<void> {
		this.catalogLoading = true;
		this.catalogMessage = '';
		this.catalogFailed = false;
		try {
			await sync.refreshCatalog(true);
			this.catalogMessage = 'Katalógus és vevők sikeresen frissítve!';
			this.#clearLater('catalogMessage', 4000);
		} catch (err) {
			this.catalogMessage = `${CATALOG_FAILED}: ${errorText(err)}`;
			this.catalogFailed = true;
		}
		this.catalogLoading = false;
	}

	async saveAll(): Promise<void> {
		if (this.taxProblem) {
			this.saveMessage = `${SAVE_FAILED}: ${this.taxProblem}`;
			this.saveFailed = true;
			return;
		}
		this.saving = true;
		this.saveMessage = '';
		this.saveFailed = false;
		const results = await Promise.allSettled([
			saveSetting('printer_name', this.printer),
			saveSetting('tax_rate', this.taxRate),
			saveSetting('vat_mode', this.vatMode),
			saveSetting('sync_interval', intervalText(this.interval)),
			saveSetting('loyalty_enabled', this.loyaltyOn ? 'true' : 'false'),
			...(Object.keys(SELLER_SETTINGS) as (keyof Seller)[]).map((k) =>
				saveSetting(SELLER_SETTINGS[k], this.seller[k].trim())
			),
			saveVatSettings(this.vatMode)
		]);
		const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
		if (failed) {
			this.saveMessage = SAVE_FAILED;
			this.saveFailed = true;
			console.error('Failed to save settings:', failed.reason);
		} else {
			this.saveMessage = 'Beállítások sikeresen elmentve!';
			this.#clearLater('saveMessage', 3000);
		}
		this.saving = false;
	}
}
