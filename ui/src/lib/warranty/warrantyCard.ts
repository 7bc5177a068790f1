// The two-page A4 warranty card: the card's data, the stamp and signature, the service log,
// and on the second page the buyer's rights with a QR code of the official product list.
import { formatMoney } from '$lib/moneyFormat';
import { html, joinGiven, labelled, trusted, type SafeHtml } from '$lib/documents/html';
import { printButtonScript, printButtons } from '$lib/documents/printButton';
import { qrCodeSvg } from '$lib/documents/qrCode';
import type { WarrantyCard } from './warrantyRules';
import { NO_SELLER, type Seller } from '$lib/seller/seller';

export const SHOP_NAME = 'Dorvo';
export const SELLER = 'Szolgáltató';
export const SERVICE_NAME = 'Mobiltelefon Szerviz';
/** The setting that names the official list of products under mandatory warranty. */
export const WARRANTY_LIST_URL_SETTING = 'warranty_list_url';
export const DEFAULT_WARRANTY_LIST_URL = 'https://fogyasztovedelem.kormany.hu/#/jotallaskotelestermekek';

export interface WarrantyCardDocument extends WarrantyCard {
	deviceBrand: string;
	serviceName: string;
	serviceAddress: string;
	servicePhone: string;
	serviceEmail: string;
	/** The shop as the settings name it; empty parts leave the card as it reads without them. */
	seller?: Seller;
}

/** The card as its preview and print show it: the service and seller data added. */
export function cardForPrinting(card: WarrantyCard, seller: Seller = NO_SELLER): WarrantyCardDocument {
	return {
		...card,
		deviceBrand: card.brand,
		serviceName: SERVICE_NAME,
		serviceAddress: '',
		servicePhone: '',
		serviceEmail: '',
		seller
	};
}

function sellerCell(seller: Seller = NO_SELLER): SafeHtml {
	const name = seller.companyName.trim();
	const address = seller.address.trim();
	const tax = seller.taxNumber.trim();
	return html`<strong>${name || SELLER} (${SHOP_NAME})</strong>${address ? html`, ${address}` : ''}${tax ? html` • Adószám: ${tax}` : ''}`;
}

const STYLE = trusted(`
@page { size: A4 portrait; margin: 8mm 10mm 8mm 10mm; }
* { box-sizing: border-box; }
body { font-family: 'DejaVu Sans', Arial, Helvetica, sans-serif; font-size: 8pt; color: #111827; margin: 0; background: #e5e7eb; }
.wc-bar { position: sticky; top: 0; display: flex; justify-content: space-between; align-items: center; gap: 12px; padding: 8px 14px; background: #111827; color: #fff; z-index: 1; }
.wc-bar button { font: inherit; font-size: 10pt; padding: 5px 10px; border-radius: 6px; border: 1px solid #fff; background: #fff; color: #111827; cursor: pointer; }
.wc-bar .doc-close { background: transparent; color: #fff; }
.wc-page { background: #fff; max-width: 210mm; margin: 10px auto; padding: 8mm 10mm; }
.wc-top { display: flex; justify-content: space-between; text-transform: uppercase; font-size: 7pt; color: #4b5563; border-bottom: 1px solid #9ca3af; padding-bottom: 3px; }
.wc-title { text-align: center; margin: 8px 0 2px; font-size: 18pt; font-weight: 800; letter-spacing: 2px; }
.wc-keep { text-align: center; font-style: italic; margin: 0 0 4px; }
.wc-logo { text-align: center; font-size: 14pt; font-weight: 800; margin-bottom: 6px; }
.wc-section { font-weight: 800; font-size: 9pt; margin: 8px 0 4px; border-bottom: 2px solid #111827; }
table { width: 100%; border-collapse: collapse; table-layout: fixed; }
td, th { border: 1px solid #6b7280; padding: 3px 5px; vertical-align: top; text-align: left; }
td.wc-label, th { background: #f3f4f6; font-weight: 600; }
.wc-used { color: #6d28d9; font-weight: 800; }
.wc-new { color: #1d4ed8; font-weight: 800; }
.wc-expiry { color: #b91c1c; font-weight: 800; }
.wc-boxes { display: flex; gap: 12px; margin: 10px 0; }
.wc-stamp { flex: 1; height: 70px; border: 1.5px dashed #6b7280; display: flex; align-items: flex-end; justify-content: center; padding: 4px; color: #6b7280; }
.wc-sign { flex: 1; display: flex; flex-direction: column; justify-content: flex-end; text-align: center; }
.wc-sign .wc-rule { border-top: 1.5px dotted #111827; padding-top: 3px; }
.wc-log td { height: 34px; }
.wc-foot { display: flex; justify-content: space-between; margin-top: 8px; font-size: 7pt; color: #4b5563; border-top: 1px solid #9ca3af; padding-top: 3px; }
.wc-cols { display: grid; grid-template-columns: 1fr 1fr; gap: 10px; font-size: 7.5pt; text-align: justify; }
.wc-cols h3 { font-size: 8.5pt; margin: 4px 0; }
.wc-cols p { margin: 0 0 4px; }
.wc-cols ul { margin: 0 0 4px; padding-left: 14px; }
.wc-banner { display: flex; gap: 10px; align-items: center; border: 1.5px solid #111827; padding: 6px; margin-top: 8px; }
.wc-banner .qr { flex: none; }
.wc-link { font-family: monospace; font-weight: 700; word-break: break-all; }
@media print {
  body { background: #fff; }
  .wc-bar { display: none; }
  .wc-page { margin: 0; padding: 0; max-width: none; height: 280mm; overflow: hidden; }
  .wc-page-1 { page-break-after: always; break-after: page; }
  .wc-page-2 { page-break-after: avoid; break-after: avoid; }
}
`);

function period(c: WarrantyCardDocument): SafeHtml {
	if (c.condition === 'used') {
		const span = c.warrantyMonths >= 12 ? '1 év' : `${c.warrantyMonths} hónap`;
		return html`<span class="wc-used">${span} kereskedelmi jótállás</span>`;
	}
	const years = Math.round(c.warrantyMonths / 12);
	return html`<span class="wc-new">${years} év (${c.warrantyMonths} hónap) kötelező jótállás (151/2003. Korm. rend.)</span>`;
}

function serviceCell(c: WarrantyCardDocument): SafeHtml {
	const name = c.serviceName.trim() && html`<strong>${c.serviceName}</strong>`;
	return html`${joinGiven([name, c.serviceAddress, labelled('Tel: ', c.servicePhone), labelled('Email: ', c.serviceEmail)])}`;
}

function identifiers(c: WarrantyCardDocument): SafeHtml {
	if (!c.imei && !c.serialNumber) return html`—`;
	return html`${c.imei ? html`IMEI: <strong>${c.imei}</strong>` : ''}${c.imei && c.serialNumber ? ' • ' : ''}${c.serialNumber ? html`S/N: <strong>${c.serialNumber}</strong>` : ''}`;
}

const LEGAL_ONE = trusted(`<h3>I. Általános szabályok és jótállási jogok</h3>
<p>A jótállás a fogyasztó jogszabályból eredő jogait – így különösen a kellék- és termékszavatossági, valamint kártérítési jogait – nem érinti. A jótállási kötelezettségek teljesítése és a felmerülő költségek a fogyasztási cikk eladóját terhelik.</p>
<p>A jótállásból eredő jogok a jótállási jeggyel vagy a vásárlást igazoló bizonylattal (nyugta, számla) érvényesíthetőek. Nem tehető feltételévé a termék felbontott csomagolásának megőrzése vagy visszaszolgáltatása. A jegy szabálytalan kiállítása vagy átadásának elmaradása a jótállás érvényességét nem érinti.</p>
<p>A jótállási határidő a termék átadásának napjával kezdődik. A fogyasztó a hiba felfedezése után késedelem nélkül köteles a hibát közölni; két hónapon belüli közlés késedelem nélkülinek minősül.</p>
<p>A jótállás keretében a fogyasztó választása szerint:</p>
<ul>
<li><strong>Kijavítást vagy kicserélést igényelhet</strong>, kivéve, ha a választott igény teljesítése lehetetlen, vagy a vállalkozásnak aránytalan többletköltséget okozna;</li>
<li><strong>Arányos árleszállítást igényelhet</strong>, a hibát a vállalkozás költségére kijavíthatja vagy mással kijavíttathatja; vagy</li>
<li><strong>A szerződéstől elállhat (vételár visszatérítése)</strong>, ha a vállalkozás a kijavítást vagy kicserélést nem vállalta, vagy e kötelezettségének nem tudott eleget tenni. Jelentéktelen hiba miatt elállásnak nincs helye.</li>
</ul>
<p>A vállalkozás a nála bejelentett jótállási igényről jegyzőkönyvet köteles felvenni a 19/2014. (IV. 29.) NGM rendelet szerint, és annak egy példányát átadni. Fogyasztói jogvita esetén a békéltető testületek eljárása díjmentesen kezdeményezhető.</p>`);

const LEGAL_TWO = trusted(`<h3>II. Kijavítási és kicserélési határidők</h3>
<p>A kijavítást vagy kicserélést megfelelő határidőn belül, a fogyasztó érdekeit kímélve kell elvégezni. A kijavítás során kizárólag új alkatrész építhető be.</p>
<ul>
<li><strong>15 napos törekvés:</strong> A vállalkozás törekszik arra, hogy a kijavítást vagy kicserélést 15 napon belül elvégezze. Ha az meghaladja a 15 napot, a vállalkozás <strong>legkésőbb a 15. napon</strong> köteles a fogyasztót elektronikus úton tájékoztatni a várható időtartamról.</li>
<li><strong>Nem javítható készülék:</strong> Ha az első javítás alkalmával megállapításra kerül, hogy a termék nem javítható, a vállalkozás <strong>8 napon belül kicserélni</strong> köteles azt. Ha csere nem lehetséges, a vételárat 8 napon belül vissza kell fizetni.</li>
<li><strong>30 napos szabály:</strong> Ha a javítás a bejelentéstől számított 30. napig nem készül el, a 30 nap elteltét követő <strong>8 napon belül kicserélendő</strong> a termék, vagy a vételár visszatérítendő.</li>
<li><strong>3 javítás utáni ismételt hiba:</strong> Ha a termék 3 kijavítást követően ismét meghibásodik, <strong>8 napon belül kicserélendő</strong>, vagy a vételár visszafizetendő.</li>
<li><strong>3 munkanapos cseregarancia:</strong> 3 munkanapon belül bejelentett csereigény esetén a vállalkozás nem hivatkozhat aránytalan többletköltségre, hanem köteles a hibás készüléket kicserélni.</li>
</ul>
<h3>III. Kivételek a felelősség alól</h3>
<p>Nem érvényesíthető a jótállás szakszerűtlen üzembe helyezés, beázás, folyadékkár, mechanikai sérülés, leejtés, túlterhelés, vagy elemi csapás okozta meghibásodás esetén. Használt készülékeknél az akkumulátor normális kapacitáscsökkenése és a természetes külső kopás nem minősül jótállási hibának.</p>`);

export function buildWarrantyCardHtml(c: WarrantyCardDocument, listUrl: string = DEFAULT_WARRANTY_LIST_URL): string {
	const price = formatMoney(c.purchasePrice ?? 0);
	const repairRow = (n: number) => html`<tr><td class="wc-label">${n}. Kijavítás</td><td></td><td></td><td></td><td></td></tr>`;
	return html`<!DOCTYPE html>
<html lang="hu">
<head>
<meta charset="UTF-8">
<title>Jótállási Jegy - ${c.cardNumber}</title>
<style>${STYLE}</style>
</head>
<body>
<div class="wc-bar">
<div><strong>${SHOP_NAME} Jótállási Jegy (2 oldalas nyomtatási minta)</strong><div>Sorszám: ${c.cardNumber} • ${c.productName}</div></div>
<div>${printButtons()}</div>
</div>
<div class="wc-page wc-page-1">
<div class="wc-top"><span>Hivatalos Állami Minta (151/2003. Korm. rend.)</span><span>${SHOP_NAME} E-Garancia Rendszer • Sorszám: <strong>${c.cardNumber}</strong></span></div>
<h1 class="wc-title">JÓTÁLLÁSI JEGY</h1>
<p class="wc-keep">Kérjük, hogy a jótállási jegyet gondosan őrizze meg!</p>
<div class="wc-logo">${SHOP_NAME}</div>
<div class="wc-section">1. ÁLTALÁNOS ADATOK ÉS TERMÉKAZONOSÍTÓK</div>
<table class="wc-data">
<colgroup><col style="width:22%"><col style="width:28%"><col style="width:22%"><col style="width:28%"></colgroup>
<tr><td class="wc-label">Jótállási jegy sorszáma:</td><td><strong>${c.cardNumber}</strong></td><td class="wc-label">Vásárlás kelte (számla):</td><td><strong>${c.purchaseDate}</strong>${c.invoiceNumber.trim() ? html` (${c.invoiceNumber})` : ''}</td></tr>
<tr><td class="wc-label">Vállalkozás neve, címe:</td><td colspan="3">${sellerCell(c.seller)}</td></tr>
<tr><td class="wc-label">Termék megnevezése:</td><td colspan="3"><strong>${c.productName}</strong></td></tr>
<tr><td class="wc-label">Termék állapota:</td><td><strong>${c.condition === 'used' ? 'Használt / Felújított készülék' : 'Új készülék'}</strong></td><td class="wc-label">Gyártó / Márka:</td><td>${c.deviceBrand} (${c.deviceType})</td></tr>
<tr><td class="wc-label">Azonosítók (IMEI / SN):</td><td>${identifiers(c)}</td><td class="wc-label">Termék bruttó vételára:</td><td><strong>${price}</strong></td></tr>
<tr><td class="wc-label">Jótállási időtartam:</td><td>${period(c)}</td><td class="wc-label">Jótállás érvényessége:</td><td><span class="wc-expiry">${c.warrantyExpiry}</span></td></tr>
<tr><td class="wc-label">Kijelölt szervizszolgálat:</td><td colspan="3">${serviceCell(c)}</td></tr>
</table>
<div class="wc-boxes">
<div class="wc-stamp">Vállalkozás bélyegzőlenyomata</div>
<div class="wc-sign"><div class="wc-rule">A jótállási jegy kiállítója (képviselő aláírása / hiteles elektronikus kiállítás)</div></div>
</div>
<div class="wc-section">2. KIJAVÍTÁSI ÉS KICSERÉLÉSI SZELVÉNYEK (SZERVIZNAPLÓ)</div>
<table class="wc-log">
<colgroup><col style="width:14%"><col style="width:20%"><col style="width:32%"><col style="width:17%"><col style="width:17%"></colgroup>
<tr><th>Esemény</th><th>Bejelentés &amp; Átvétel kelte</th><th>Hiba oka &amp; Kijavítás módja</th><th>Visszaadás kelte</th><th>Szerviz bélyegző, aláírás</th></tr>
${[1, 2, 3].map(repairRow)}
<tr><td class="wc-label">Kicserélés / Elállás</td><td colspan="4">Kicserélés kelte és új termék sorszáma / Vételár visszatérítésének kelte és összege: ${'_'.repeat(37)}</td></tr>
</table>
<div class="wc-foot"><span>1 / 2. oldal</span><span>A jótállási jegy és a számla együttesen igazolja a vásárlási feltételeket.</span></div>
</div>
<div class="wc-page wc-page-2">
<div class="wc-top"><span>TÁJÉKOZTATÓ A FOGYASZTÓ JÓTÁLLÁSI JOGAIRÓL (151/2003. Korm. rend. &amp; Ptk.)</span><span>Sorszám: <strong>${c.cardNumber}</strong></span></div>
<div class="wc-section">A FOGYASZTÓT MEGILLETŐ JOGOK, KÖTELEZŐ HATÁRIDŐK ÉS TÁJÉKOZTATÓ</div>
<div class="wc-cols"><div>${LEGAL_ONE}</div><div>${LEGAL_TWO}</div></div>
<div class="wc-banner">
${qrCodeSvg(listUrl, 74, 'QR kód')}
<div>
<div><strong>A 151/2003. (IX. 22.) Korm. rendelet szerinti kötelező jótállásköteles termékek hivatalos listája:</strong></div>
<div class="wc-link">${listUrl}</div>
<div>A hivatkozás okostelefon kamerájával a fenti QR kód beolvasásával vagy közvetlenül böngészőből megnyitható. A kormányzati fogyasztóvédelmi tájékoztató tartalmazza a hatályos jótállási sávokat és szabályokat.</div>
</div>
</div>
<div class="wc-foot"><span>2 / 2. oldal</span><span>${SHOP_NAME} • E-Garancia Rendszer • Powered by Dorvo</span></div>
</div>
${printButtonScript()}
</body>
</html>`.text;
}
