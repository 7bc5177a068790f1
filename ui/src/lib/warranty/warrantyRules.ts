// Warranty cards issued at the counter: the mandatory periods by price, the expiry by calendar
// months, card numbers, search, and the numbers a card may carry.
import { phoneProblem } from '$lib/phoneNumber';
import { imeiProblem } from '$lib/repairs/imeiCheck';

export type Condition = 'new' | 'used';

export interface WarrantyCard {
	id: string;
	cardNumber: string;
	customerName: string;
	customerEmail: string;
	customerPhone: string;
	productName: string;
	brand: string;
	deviceType: string;
	condition: Condition;
	imei: string;
	serialNumber: string;
	purchasePrice: number | null;
	purchaseDate: string;
	invoiceNumber: string;
	warrantyMonths: number;
	warrantyExpiry: string;
	status: 'active';
}

export interface MandatoryWarranty {
	months: number;
	years: number;
	rule: string;
}

const BANDS: { above: number; warranty: MandatoryWarranty }[] = [
	{ above: 250_000, warranty: { months: 36, years: 3, rule: '250 001 Ft felett: 3 év kötelező jótállás' } },
	{ above: 100_000, warranty: { months: 24, years: 2, rule: '100 001 - 250 000 Ft: 2 év kötelező jótállás' } }
];
const LOWEST: MandatoryWarranty = { months: 12, years: 1, rule: '10 000 - 100 000 Ft: 1 év kötelező jótállás' };

/** An empty price counts as 0. */
export function mandatoryWarrantyForPrice(price: number | null | undefined): MandatoryWarranty {
	const p = typeof price === 'number' && Number.isFinite(price) ? price : 0;
	return BANDS.find((b) => p > b.above)?.warranty ?? LOWEST;
}

export const USED_MONTH_CHOICES = [3, 6, 12] as const;

export function warrantyMonthsFor(condition: Condition, usedMonths: number, price: number | null | undefined): number {
	return condition === 'used' ? usedMonths : mandatoryWarrantyForPrice(price).months;
}

/** The same day `months` later; a day the month lacks runs over into the next month
 *  (31 August + 6 months is 3 March of a common year). Time zones play no part. */
export function addCalendarMonths(date: string, months: number): string {
	const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
	if (!m) return '';
	const d = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1 + months, Number(m[3])));
	return d.toISOString().slice(0, 10);
}

/** Today in UTC, YYYY-MM-DD. */
export const utcDate = (now: Date) => now.toISOString().slice(0, 10);

/** "JOT-", the year of issue, and five random digits not yet on any card of `taken`. */
export function newCardNumber(now: Date, taken: Iterable<string>, random: () => number = Math.random): string {
	const used = new Set(taken);
	const year = now.getUTCFullYear();
	for (let attempt = 0; attempt < 1000; attempt++) {
		const number = `JOT-${year}-${10000 + Math.floor(random() * 90000)}`;
		if (!used.has(number)) return number;
	}
	// A year with this many cards runs through the numbers in order.
	for (let n = 10000; n <= 99999; n++) {
		const number = `JOT-${year}-${n}`;
		if (!used.has(number)) return number;
	}
	throw new Error(`Nincs több szabad jótállási jegy sorszám ${year}-ben.`);
}

/** Lower-case containment over number, buyer, product, IMEI and serial; the query as typed. */
export function searchCards(cards: WarrantyCard[], query: string): WarrantyCard[] {
	const q = query.toLowerCase();
	if (!q) return cards;
	return cards.filter((c) =>
		[c.cardNumber, c.customerName, c.productName, c.imei, c.serialNumber].some((v) => (v ?? '').toLowerCase().includes(q))
	);
}

export function durationBadge(card: Pick<WarrantyCard, 'condition' | 'warrantyMonths'>): string {
	if (card.condition === 'used') return `Használt: ${card.warrantyMonths >= 12 ? '1 év' : `${card.warrantyMonths} hó`}`;
	return `${Math.round(card.warrantyMonths / 12)} év`;
}

export interface IssueForm {
	productName: string;
	brand: string;
	deviceType: string;
	imei: string;
	serialNumber: string;
	customerName: string;
	customerPhone: string;
	customerEmail: string;
	price: number | null;
	condition: Condition;
	usedMonths: number;
	invoiceNumber: string;
	purchaseDate: string;
}

// What the card names when the seller leaves the fields as they open.
export const DEFAULT_DEVICE_TYPE = 'Okostelefon';
export const DEFAULT_PRICE = 149_900;

/** The form as a new card opens; the purchase date is the caller's, being today's. */
export function blankIssueForm(purchaseDate: string): IssueForm {
	return {
		productName: '',
		brand: '',
		deviceType: DEFAULT_DEVICE_TYPE,
		imei: '',
		serialNumber: '',
		customerName: '',
		customerPhone: '',
		customerEmail: '',
		price: DEFAULT_PRICE,
		condition: 'new',
		usedMonths: 6,
		invoiceNumber: '',
		purchaseDate
	};
}

/** Empty, or any whole number of forints. */
export const isPrice = (p: number | null | undefined): boolean =>
	p == null || (typeof p === 'number' && Number.isInteger(p) && p >= 0);

export function canIssue(f: IssueForm): boolean {
	return f.productName !== '' && f.customerName !== '' && isPrice(f.price);
}

/** Why the card cannot carry the IMEI or the phone as typed, or null. Both may stay empty. */
export function issueProblem(f: Pick<IssueForm, 'imei' | 'customerPhone'>): string | null {
	return imeiProblem(f.imei) ?? phoneProblem(f.customerPhone, false);
}

export function buildCard(f: IssueForm, now: Date, taken: Iterable<string>, random: () => number = Math.random): WarrantyCard {
	const months = warrantyMonthsFor(f.condition, f.usedMonths, f.price);
	return {
		id: `pos-w-${now.getTime()}`,
		cardNumber: newCardNumber(now, taken, random),
		customerName: f.customerName,
		customerEmail: f.customerEmail,
		customerPhone: f.customerPhone,
		productName: f.productName,
		brand: f.brand,
		deviceType: f.deviceType,
		condition: f.condition,
		imei: f.imei,
		serialNumber: f.serialNumber,
		purchasePrice: typeof f.price === 'number' && Number.isFinite(f.price) ? f.price : null,
		purchaseDate: f.purchaseDate,
		invoiceNumber: f.invoiceNumber,
		warrantyMonths: months,
		warrantyExpiry: addCalendarMonths(f.purchaseDate, months),
		status: 'active'
	};
}
