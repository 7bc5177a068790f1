// The X (intermediate) and Z (closing) report of a shift: one complete HTML document.
import { formatMoney, minusMoney } from '$lib/moneyFormat';
import { html, trusted, type SafeHtml } from '$lib/documents/html';
import { formatDateTimeSeconds, formatNowSeconds, formatTime } from '$lib/documents/dates';
import { REDUCED_VAT, STANDARD_VAT } from '$lib/vatRates';
import type { ShiftSummary } from './records';
import {
	BLUE,
	GREEN,
	RED,
	matches,
	refundFigures,
	reportNumber,
	terminalDifferenceShown,
	untaxedSales,
	vatTotals,
	type ReportKind
} from './registerMath';

const Z_RED = '#b91c1c';
const X_BLUE = '#0284c7';

const STYLE = trusted(`
@page { size: A4 portrait; margin: 12mm 15mm; }
* { box-sizing: border-box; }
body { font-family: 'Segoe UI', Arial, sans-serif; color: #111827; font-size: 11.5px; margin: 0; }
.header { display: flex; justify-content: space-between; align-items: flex-start; border-bottom: 2px solid #111827; padding-bottom: 8px; margin-bottom: 12px; }
.logo { display: flex; align-items: center; gap: 8px; }
.bolt { font-size: 26px; }
.brand { font-size: 18px; font-weight: 800; }
.subtitle { color: #6b7280; font-size: 11px; }
.title { text-align: right; }
.title h1 { font-size: 15px; margin: 0 0 4px; }
.number { font-family: monospace; font-size: 13px; font-weight: 700; }
.info { display: grid; grid-template-columns: 1fr 1fr; gap: 6px 16px; margin-bottom: 14px; }
.info .label { color: #6b7280; font-size: 10px; text-transform: uppercase; }
.info .value { font-weight: 600; }
h2 { font-size: 12.5px; margin: 16px 0 6px; display: flex; justify-content: space-between; }
table { width: 100%; border-collapse: collapse; }
th, td { border: 1px solid #d1d5db; padding: 4px 6px; text-align: right; }
th:first-child, td:first-child { text-align: left; }
th { background: #f3f4f6; font-size: 10.5px; }
tr.total td { font-weight: 800; background: #f9fafb; }
.box { border: 1px solid #d1d5db; border-radius: 6px; padding: 6px 10px; }
.row { display: flex; justify-content: space-between; padding: 3px 0; }
.row.strong { font-weight: 800; border-top: 1px solid #d1d5db; margin-top: 3px; padding-top: 5px; }
.notes { margin-top: 12px; white-space: pre-wrap; }
.signatures { display: flex; justify-content: space-between; gap: 40px; margin-top: 48px; }
.signature { flex: 1; border-top: 1px solid #111827; text-align: center; padding-top: 4px; font-size: 10.5px; }
.footer { margin-top: 24px; text-align: center; color: #6b7280; font-size: 9.5px; }
`);

// Prints by itself only when another window opened it.
const AUTO_PRINT = trusted(
	`<script>window.addEventListener('load',function(){if(window.opener){setTimeout(function(){window.print();},400);}});</script>`
);

function colored(color: string, text: string): SafeHtml {
	return html`<span style="color:${color};font-weight:700">${text}</span>`;
}

function reportDifference(s: ShiftSummary): SafeHtml {
	const counted = s.shift.closing_cash_counted ?? 0;
	const d =
		s.shift.difference ??
		(counted !== 0 ? counted - s.expected_cash_in_drawer : null);
	if (d === null || matches(d)) return colored(GREEN, 'Egyezik (0 Ft)');
	if (d > 0) return colored(BLUE, `+${formatMoney(d)} (TÖBBLET)`);
	return colored(RED, `${formatMoney(d)} (HIÁNY)`);
}

function row(label: string, value: SafeHtml | string, strong = false): SafeHtml {
	return html`<div class="row${strong ? ' strong' : ''}"><span>${label}</span><span>${value}</span></div>`;
}

function salesSection(s: ShiftSummary): SafeHtml {
	const refund = (n: number) => colored(RED, minusMoney(n));
	const extra = (label: string, sum: number, count: number) =>
		sum > 0
			? html`<tr><td>${label}</td><td>${count} db</td><td>${formatMoney(sum)}</td><td>-</td><td>${formatMoney(sum)}</td></tr>`
			: '';
	return html`<h2><span>1. Forgalmi és Fizetési Összesítő</span><span>Tranzakciók: ${s.total_sales_count} db</span></h2>
<table>
<thead><tr><th>Fizetési Mód / Típus</th><th>Tranzakciók</th><th>Bruttó Eladás</th><th>Visszatérítés</th><th>Nettó Egyenleg</th></tr></thead>
<tbody>
<tr><td>Készpénz (HUF)</td><td>${s.cash_sales_count} db</td><td>${formatMoney(s.cash_sales_sum)}</td><td>${refund(s.cash_refunds_sum)}</td><td>${formatMoney(s.cash_sales_sum - s.cash_refunds_sum)}</td></tr>
<tr><td>Bankkártya (POS Terminál)</td><td>${s.card_sales_count} db</td><td>${formatMoney(s.card_sales_sum)}</td><td>${refund(s.card_refunds_sum)}</td><td>${formatMoney(s.card_sales_sum - s.card_refunds_sum)}</td></tr>
${extra('SZÉP Kártya (OTP, MBH, K&H)', s.szep_sales_sum, s.szep_sales_count)}
${extra('Belső Folyószámla (Hitelkeret)', s.internal_account_sales_sum, s.internal_account_sales_count)}
${extra('Egyéb fizetési mód', s.other_sales_sum, s.other_sales_count)}
<tr class="total"><td>ÖSSZESÍTVE</td><td>${s.total_sales_count} db</td><td>${formatMoney(s.total_sales_sum)}</td><td>${refund(s.total_refunds_sum)}</td><td>${formatMoney(s.net_sales_sum)}</td></tr>
</tbody>
</table>`;
}

function vatSection(s: ShiftSummary): SafeHtml {
	const vat = (n: number) => colored(X_BLUE, formatMoney(n));
	const rows: SafeHtml[] = [];
	if (s.vat_5_gross > 0)
		rows.push(html`<tr><td>${REDUCED_VAT.percent}% Kedvezményes ÁFA (Helyben fogyasztás)</td><td>${formatMoney(s.vat_5_net)}</td><td>${vat(s.vat_5_tax)}</td><td>${formatMoney(s.vat_5_gross)}</td></tr>`);
	if (s.vat_27_gross > 0)
		rows.push(html`<tr><td>${STANDARD_VAT.percent}% Normál ÁFA (Elvitel / Általános)</td><td>${formatMoney(s.vat_27_net)}</td><td>${vat(s.vat_27_tax)}</td><td>${formatMoney(s.vat_27_gross)}</td></tr>`);
	if (s.vat_aam_gross > 0)
		rows.push(html`<tr><td>0% Mentes (Alanyi adómentes / AAM)</td><td>${formatMoney(s.vat_aam_gross)}</td><td>0 Ft</td><td>${formatMoney(s.vat_aam_gross)}</td></tr>`);
	if (s.vat_5_gross === 0 && s.vat_27_gross === 0 && s.vat_aam_gross === 0)
		rows.push(html`<tr><td>AAM 0% (Nincs rögzített adóköteles tétel)</td><td>${formatMoney(untaxedSales(s))}</td><td>0 Ft</td><td>${formatMoney(untaxedSales(s))}</td></tr>`);
	const back = refundFigures(s);
	if (back)
		rows.push(html`<tr><td>Visszáru</td><td>${colored(RED, minusMoney(back.net))}</td><td>${colored(RED, minusMoney(back.vat))}</td><td>${colored(RED, minusMoney(back.gross))}</td></tr>`);
	const t = vatTotals(s);
	return html`<h2><span>2. ÁFA Gyűjtők és Adóalap Összesítő</span></h2>
<table>
<thead><tr><th>ÁFA Kulcs / Kategória</th><th>Nettó Adóalap</th><th>ÁFA Tartalom</th><th>Bruttó Érték</th></tr></thead>
<tbody>
${rows}
<tr class="total"><td>ÖSSZESEN</td><td>${formatMoney(t.net)}</td><td>${vat(t.vat)}</td><td>${formatMoney(t.gross)}</td></tr>
</tbody>
</table>`;
}

function cashSection(s: ShiftSummary): SafeHtml {
	const counted = s.shift.closing_cash_counted;
	return html`<h2><span>3. Készpénzállomány és Kasszaegyenleg</span></h2>
<div class="box">
${row('Kezdő készpénz (Nyitó váltópénz):', formatMoney(s.opening_cash))}
${row('Készpénzes eladások (+):', `+${formatMoney(s.cash_sales_sum)}`)}
${row('Készpénzes visszatérítések / Sztornó (-):', colored(RED, minusMoney(s.cash_refunds_sum)))}
${row('Napközbeni befizetések (+):', colored(GREEN, `+${formatMoney(s.cash_in_sum)}`))}
${row('Napközbeni kifizetések (-):', colored(RED, minusMoney(s.cash_out_sum)))}
${row('Számított elvárt készpénz a fiókban:', formatMoney(s.expected_cash_in_drawer), true)}
${counted !== null && counted !== undefined
	? [
			row('Megszámolt fizikai készpénz záráskor:', formatMoney(counted), true),
			row('Kasszaeltérés (Többlet / Hiány):', reportDifference(s), true)
		]
	: ''}
</div>`;
}

function movementSection(s: ShiftSummary): SafeHtml {
	const rows = s.movements.length
		? s.movements.map((m) => {
				const isIn = m.movement_type === 'cash_in';
				const who = m.performed_by ? ` (${m.performed_by})` : '';
				return html`<tr><td>${formatTime(m.created_at)}</td><td>${isIn ? 'Készpénz Befizetés' : 'Készpénz Kifizetés'}</td><td style="text-align:left">${m.reason}${who}</td><td>${colored(isIn ? GREEN : RED, isIn ? `+${formatMoney(m.amount)}` : minusMoney(m.amount))}</td></tr>`;
			})
		: html`<tr><td colspan="4" style="text-align:center">Nem történt napközbeni készpénzmozgás.</td></tr>`;
	return html`<h2><span>4. Napközbeni Készpénzmozgások (Kassza kiadás / befizetés)</span></h2>
<table>
<thead><tr><th>Időpont</th><th>Típus</th><th style="text-align:left">Indoklás &amp; Megjegyzés</th><th>Összeg</th></tr></thead>
<tbody>${rows}</tbody>
</table>`;
}

function terminalSection(s: ShiftSummary): SafeHtml | string {
	const terminal = s.shift.card_terminal_total;
	if (terminal === null || terminal === undefined) return '';
	const diff = terminalDifferenceShown(terminal, s.expected_card_total);
	return html`<h2><span>5. Bankkártyás Terminál Egyeztetés</span></h2>
<div class="box">
${row('POS Rendszer szerinti elvárt kártyás összeg:', formatMoney(s.expected_card_total))}
${row('Bankkártya terminál napi záróösszege:', formatMoney(terminal))}
${row('Terminál differencia:', colored(diff.color, diff.text), true)}
</div>`;
}

export function buildShiftReportHtml(
	summary: ShiftSummary,
	kind: ReportKind = 'Z',
	now: Date = new Date()
): string {
	const s = summary;
	const shift = s.shift;
	const title =
		kind === 'Z'
			? 'NAPI KASSZA ÉS PÉNZTÁRGÉP ZÁRÁS (Z-JELENTÉS)'
			: 'KÖZTES KASSZA EGYENLEG (X-JELENTÉS)';
	const number = reportNumber(kind, shift.id);
	const isOpen = shift.status === 'open';
	const status = isOpen ? colored(X_BLUE, '🟢 NYITVA') : colored(GREEN, '🔴 LEZÁRVA');
	const closedAt = shift.closed_at
		? formatDateTimeSeconds(shift.closed_at)
		: 'Folyamatban (Nyitott műszak)';
	const doc = html`<!DOCTYPE html>
<html lang="hu">
<head>
<meta charset="UTF-8">
<title>${title} - ${number}</title>
<style>${STYLE}</style>
</head>
<body>
<div class="header">
<div class="logo"><span class="bolt">⚡</span><div><div class="brand">Dorvo POS</div><div class="subtitle">Értékesítési pont</div></div></div>
<div class="title"><h1 style="color:${kind === 'Z' ? Z_RED : X_BLUE}">${title}</h1><div class="number">${number}</div></div>
</div>
<div class="info">
<div><div class="label">Pénztáros / Kezelő</div><div class="value">${shift.cashier_name || 'Kasszás'}</div></div>
<div><div class="label">Műszak Státusza</div><div class="value">${status}</div></div>
<div><div class="label">Nyitás Időpontja</div><div class="value">${formatDateTimeSeconds(shift.opened_at)}</div></div>
<div><div class="label">Zárás Időpontja</div><div class="value">${closedAt}</div></div>
</div>
${salesSection(s)}
${vatSection(s)}
${cashSection(s)}
${movementSection(s)}
${terminalSection(s)}
${shift.notes ? html`<div class="box notes"><strong>Megjegyzés a műszakhoz:</strong><br>${shift.notes}</div>` : ''}
<div class="signatures">
<div class="signature">${shift.cashier_name || 'Pénztáros'} aláírása</div>
<div class="signature">Üzletvezető / Ellenőr aláírása</div>
</div>
<div class="footer">Készült a Dorvo POS rendszerével • Sorszám: ${number} • ${formatNowSeconds(now)}</div>
${AUTO_PRINT}
</body>
</html>`;
	return doc.text;
}
