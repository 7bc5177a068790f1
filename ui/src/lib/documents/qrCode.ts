// QR codes for printed documents, drawn as SVG from the encoder's module matrix.
import QRCode from 'qrcode';
import { trusted, type SafeHtml, escapeHtml } from './html';

const QUIET_ZONE = 4;

/** Black modules on white, `sizePx` square, with the standard quiet zone. */
export function qrCodeSvg(text: string, sizePx: number, label = ''): SafeHtml {
	const { modules } = QRCode.create(text, { errorCorrectionLevel: 'M' });
	const n = modules.size;
	const full = n + 2 * QUIET_ZONE;
	let path = '';
	for (let y = 0; y < n; y++) {
		for (let x = 0; x < n; x++) {
			if (modules.get(y, x)) path += `M${x + QUIET_ZONE} ${y + QUIET_ZONE}h1v1h-1z`;
		}
	}
	return trusted(
		`<svg xmlns="http://www.w3.org/2000/svg" class="qr" role="img" aria-label="${escapeHtml(label)}" width="${sizePx}" height="${sizePx}" viewBox="0 0 ${full} ${full}" shape-rendering="crispEdges">` +
			`<rect width="${full}" height="${full}" fill="#fff"/><path fill="#000" d="${path}"/></svg>`
	);
}
