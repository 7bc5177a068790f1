import { describe, expect, it } from 'vitest';
import { decodeQrSvg } from '$lib/testing/qrDecode';
import { qrCodeSvg } from './qrCode';

describe('qrCodeSvg', () => {
	it.each([
		'https://fogyasztovedelem.kormany.hu/#/jotallaskotelestermekek',
		'JOT-2027-12345 árvíztűrő tükörfúrógép'
	])('decodes back to %j', (text) => {
		const svg = qrCodeSvg(text, 74).text;
		expect(svg).toMatch(/width="74" height="74"/);
		expect(decodeQrSvg(svg)).toBe(text);
	});
});
