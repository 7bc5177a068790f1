// The IMEI check of the repairs intake, for every form that takes an IMEI: the backend says
// whether the number is valid and, when it knows the device, what it is.
import { lookupImei } from '$lib/posApi';
import { withTimeout } from '$lib/backendTimeout';
import { IMEI_MIN_LENGTH, imeiVerdict, type ImeiLookupResult } from './repairRecords';

export const IMEI_LOOKUP_FAILED = 'IMEI lekérdezési hiba.';

export interface ImeiCheck {
	/** The trimmed number that was asked about. */
	imei: string;
	/** As the backend said; null when it could not be asked. */
	valid: boolean | null;
	answer: ImeiLookupResult | null;
	hint: string;
	error: string;
}

/** Null, and nothing asked, for a number too short to be an IMEI. */
export function checkImei(imei: string): Promise<ImeiCheck> | null {
	const trimmed = imei.trim();
	if (trimmed.length < IMEI_MIN_LENGTH) return null;
	return (async () => {
		let answer: ImeiLookupResult | null;
		try {
			answer = ((await withTimeout(lookupImei(trimmed))) ?? null) as ImeiLookupResult | null;
		} catch (err) {
			console.error('lookup_imei failed:', err);
			return { imei: trimmed, valid: null, answer: null, hint: '', error: IMEI_LOOKUP_FAILED };
		}
		const { valid, hint, error } = imeiVerdict(answer);
		return { imei: trimmed, valid, answer, hint, error };
	})();
}
