// Tests only: reads a drawn QR code back with an independent decoder.
import jsQR from 'jsqr';

/** Reads the drawn code back: the SVG's modules become pixels for an independent decoder. */
export function decodeQrSvg(svg: string): string | null {
	const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
	const size = Number(doc.documentElement.getAttribute('viewBox')!.split(' ')[2]);
	const scale = 4;
	const px = size * scale;
	const data = new Uint8ClampedArray(px * px * 4).fill(255);
	const d = doc.querySelector('path')!.getAttribute('d')!;
	for (const m of d.matchAll(/M(\d+) (\d+)h1v1h-1z/g)) {
		const [x, y] = [Number(m[1]), Number(m[2])];
		for (let dy = 0; dy < scale; dy++) {
			for (let dx = 0; dx < scale; dx++) {
				const i = ((y * scale + dy) * px + x * scale + dx) * 4;
				data[i] = data[i + 1] = data[i + 2] = 0;
			}
		}
	}
	return jsQR(data, px, px)?.data ?? null;
}
