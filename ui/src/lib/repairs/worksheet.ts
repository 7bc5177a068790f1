// The A4 service worksheet of a repair ticket: what was handed in, the fault, the findings,
// the costs, the terms and two signatures.
import { html, joinGiven, labelled, trusted, type SafeHtml } from '$lib/documents/html';
import { formatDateTime } from '$lib/documents/dates';
import { sanitizeLogoSvg } from '$lib/documents/svgSanitizer';
import { printButtonScript, printButtons } from '$lib/documents/printButton';
import { deviceTypeLabel, isZeroMoney, joinBlank, moneyValue, worksheetStatusLabel, type RepairNote } from './repairRecords';

export const DEFAULT_SHOP_NAME = 'Dorvo';

const STYLE = trusted(`
@page { size: A4 portrait; margin: 12mm 14mm 12mm 14mm; }
* { box-sizing: border-box; }
body { font-family: 'DejaVu Sans', Arial, sans-serif; font-size: 12px; color: #111827; margin: 0; }
.ws-bar { display: flex; justify-content: space-between; align-items: center; gap: 12px; padding: 10px 14px; background: #111827; color: #fff; }
.ws-bar button { font: inherit; padding: 6px 12px; border-radius: 6px; border: 1px solid #fff; background: #fff; color: #111827; cursor: pointer; }
.ws-bar .doc-close { background: transparent; color: #fff; }
.ws-bar > div:last-child { flex: none; }
.ws-about { min-width: 0; overflow: hidden; overflow-wrap: anywhere; display: -webkit-box; -webkit-box-orient: vertical; -webkit-line-clamp: 2; line-clamp: 2; }
.ws-sheet { padding: 14px; }
.ws-head { display: flex; justify-content: space-between; gap: 16px; border-bottom: 2px solid #111827; padding-bottom: 10px; overflow-wrap: anywhere; }
.ws-head > div { min-width: 0; }
.ws-brand { display: flex; align-items: center; gap: 10px; }
.ws-brand img { height: 32px; max-width: 140px; }
.ws-brand svg { height: 32px; max-width: 140px; }
.ws-shop { font-size: 22px; font-weight: 800; }
.ws-title { font-size: 16px; font-weight: 800; letter-spacing: 1px; }
.ws-contact { margin-top: 4px; color: #4b5563; font-size: 11px; }
.ws-ticket { text-align: right; flex: none; max-width: 45%; }
.ws-number { font-size: 20px; font-weight: 800; font-family: monospace; }
.ws-badge { display: inline-block; padding: 2px 8px; border-radius: 999px; background: #e0e7ff; color: #3730a3; font-weight: 700; }
.ws-cols { display: grid; grid-template-columns: minmax(0, 1fr) minmax(0, 1fr); gap: 16px; margin: 14px 0; }
.ws-cols h2, .ws-section h2 { font-size: 12px; text-transform: uppercase; margin: 0 0 6px; color: #374151; }
.ws-line { display: flex; justify-content: space-between; gap: 8px; border-bottom: 1px dotted #9ca3af; padding: 3px 0; }
.ws-line > span:first-child { flex: none; }
.ws-line .ws-value { font-weight: 600; text-align: right; min-width: 0; overflow-wrap: anywhere; }
.ws-mono { font-family: monospace; }
.ws-section { margin: 10px 0; }
.ws-box { border: 1px solid #d1d5db; border-radius: 6px; padding: 8px 10px; min-height: 36px; white-space: pre-wrap; overflow-wrap: anywhere; }
.ws-costs { display: flex; justify-content: space-between; gap: 12px; border: 2px solid #111827; border-radius: 6px; padding: 8px 10px; margin: 12px 0; }
.ws-terms { font-size: 9.5px; color: #4b5563; }
.ws-terms p { margin: 3px 0; }
.ws-signs { display: flex; justify-content: space-between; gap: 40px; margin-top: 40px; }
.ws-sign { flex: 1; border-top: 1px solid #111827; padding-top: 4px; text-align: center; font-size: 11px; }
@media print { .ws-bar { display: none; } .ws-sheet { padding: 0; } }
`);

function line(label: string, value: unknown, mono = false): SafeHtml {
	return html`<div class="ws-line"><span>${label}</span><span class="ws-value${mono ? ' ws-mono' : ''}">${value}</span></div>`;
}

const present = (v: string | null | undefined): v is string => typeof v === 'string' && v !== '';

function logo(t: RepairNote, shop: string): SafeHtml {
	if (t.logo_url) return html`<img src="${t.logo_url}" alt="${shop}">`;
	const svg = sanitizeLogoSvg(t.logo_svg);
	if (svg) return trusted(svg);
	return html`<span class="ws-shop">${shop}</span>`;
}

export function buildRepairWorksheetHtml(t: RepairNote): string {
	const shop = t.store_name || DEFAULT_SHOP_NAME;
	const firm = t.company_name || `${shop} Szervizközpont`;
	const device = joinBlank(t.device_brand, t.device_model);
	const estimate = moneyValue(t.estimated_cost);
	const final = moneyValue(t.final_cost);
	const deposit = moneyValue(t.deposit_amount);
	const contact = joinGiven([firm, t.service_address, labelled('Tel: ', t.service_phone), t.service_email]);

	const customer = [line('Ügyfél neve:', t.customer_name), line('Telefonszám:', t.customer_phone)];
	if (present(t.customer_email)) customer.push(line('E-mail cím:', t.customer_email));
	if (present(t.customer_address)) customer.push(line('Lakcím:', t.customer_address));

	const ids = [line('Márka & Típus:', device), line('Eszköz típusa:', deviceTypeLabel(t.device_type))];
	if (present(t.device_color)) ids.push(line('Szín:', t.device_color));
	if (present(t.imei)) ids.push(line('IMEI szám:', t.imei, true));
	if (present(t.serial_number)) ids.push(line('Gyári sorozatszám:', t.serial_number, true));

	const depositPart = deposit && !isZeroMoney(t.deposit_amount) ? html` · Letét/Előleg: <strong>${deposit}</strong>` : '';

	return html`<!DOCTYPE html>
<html lang="hu">
<head>
<meta charset="UTF-8">
<title>Javítási Munkalap - ${t.ticket_number}</title>
<style>${STYLE}</style>
</head>
<body>
<div class="ws-bar">
<div class="ws-about" title="${device} • ${t.customer_name}"><strong>${shop} Szerviz Munkalap (${t.ticket_number})</strong> <span>${device} • ${t.customer_name}</span></div>
<div>${printButtons()}</div>
</div>
<div class="ws-sheet">
<div class="ws-head">
<div>
<div class="ws-brand">${logo(t, shop)}<span class="ws-title">SZERVIZ MUNKALAP</span></div>
<div class="ws-contact">${contact}</div>
</div>
<div class="ws-ticket">
<div class="ws-number">${t.ticket_number}</div>
<div>Leadás: ${formatDateTime(t.created_at)}</div>
<div>Állapot: <span class="ws-badge">${worksheetStatusLabel(t.status)}</span></div>
</div>
</div>
<div class="ws-cols">
<div><h2>Ügyfél adatai</h2>${customer}</div>
<div><h2>Készülék azonosítói</h2>${ids}</div>
</div>
<div class="ws-section"><h2>Bejelentett hibajelenség</h2><div class="ws-box">${t.issue_description || '–'}</div></div>
<div class="ws-section"><h2>Szerviz diagnózis &amp; Műszaki megállapítás</h2><div class="ws-box">${t.diagnosis || 'Bevizsgálás alatt.'}</div></div>
${t.resolution ? html`<div class="ws-section"><h2>Elvégzett javítási műveletek &amp; Beépített alkatrészek</h2><div class="ws-box">${t.resolution}</div></div>` : ''}
<div class="ws-costs">
<div>Becsült költség: <strong>${estimate ?? 'Egyeztetés alatt'}</strong>${depositPart}</div>
<div>Végleges összeg: <strong>${final ?? estimate ?? 'Megállapítás alatt'}</strong></div>
</div>
<div class="ws-terms">
<p>A megrendelő kijelenti, hogy a készülék leadásakor átvette a jelen szerviz átvételi elismervényt. A készüléken tárolt adatokért a szerviz felelősséget nem vállal.</p>
<p>Az elkészült készülékeket az értesítéstől számított 30 napon belül kérjük átvenni. A szakszerűen beépített cserealkatrészekre 6 hónap szervizgaranciát biztosítunk.</p>
</div>
<div class="ws-signs">
<div class="ws-sign">Átvevő (${shop} Szerviz)</div>
<div class="ws-sign">Megrendelő (Ügyfél aláírása)</div>
</div>
</div>
${printButtonScript()}
</body>
</html>`.text;
}
