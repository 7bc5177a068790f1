// A shop logo arrives from the backend as SVG markup and goes into printed documents as
// markup. Only drawing survives: no script, no event handler, no style sheet (it would restyle
// the whole document) and no reference outside the logo itself.
import createDOMPurify, { type DOMPurify } from 'dompurify';

let purifier: DOMPurify | null = null;

const LINK_ATTRIBUTES = new Set(['href', 'xlink:href', 'src']);
// url(#gradient) points inside the logo; any other url(...) would load something.
const FOREIGN_URL = /url\s*\(\s*(?!['"]?#)/i;
const CSS_ESCAPES = /@import|expression\s*\(|\\/i;

function instance(): DOMPurify {
	if (purifier) return purifier;
	purifier = createDOMPurify(window);
	purifier.addHook('uponSanitizeAttribute', (_node, data) => {
		const name = data.attrName.toLowerCase();
		const value = data.attrValue.trim();
		if (LINK_ATTRIBUTES.has(name) && !value.startsWith('#')) data.keepAttr = false;
		if (FOREIGN_URL.test(value)) data.keepAttr = false;
		if (name === 'style' && CSS_ESCAPES.test(value)) data.keepAttr = false;
	});
	return purifier;
}

/** The logo's drawing alone; empty text when nothing that is an SVG remains. */
export function sanitizeLogoSvg(markup: string | null | undefined): string {
	if (!markup || !markup.trim()) return '';
	const clean = instance().sanitize(markup, {
		USE_PROFILES: { svg: true, svgFilters: true },
		FORBID_TAGS: ['style', 'script', 'foreignObject', 'image', 'use', 'a', 'animate', 'set', 'animateMotion', 'animateTransform', 'feImage'],
		// A logo never needs these, and each can carry a reference or a handler.
		FORBID_ATTR: ['xmlns:xlink']
	});
	const text = typeof clean === 'string' ? clean.trim() : '';
	return /^<svg[\s>]/i.test(text) ? text : '';
}
