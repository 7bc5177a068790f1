import { describe, expect, it } from 'vitest';
import { sanitizeLogoSvg } from './svgSanitizer';

const LOGO = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><defs><linearGradient id="g"><stop offset="0" stop-color="#f00"/></linearGradient></defs><rect width="10" height="10" fill="url(#g)"/><circle cx="5" cy="5" r="2" style="fill:#fff"/></svg>';

describe('sanitizeLogoSvg', () => {
	it('keeps the drawing of a plain logo, its own gradient references included', () => {
		const clean = sanitizeLogoSvg(LOGO);
		const doc = new DOMParser().parseFromString(clean, 'image/svg+xml');
		expect(doc.querySelector('rect')?.getAttribute('fill')).toBe('url(#g)');
		expect(doc.querySelector('circle')?.getAttribute('style')).toBe('fill:#fff');
		expect(doc.querySelector('stop')).not.toBeNull();
	});

	// Each hostile logo names what must not survive, and the drawing that must.
	it.each([
		['a script element', '<svg><script>alert(1)</script><rect width="1" height="1"/></svg>', /script|alert/i],
		['an event handler', '<svg onload="alert(1)"><rect width="1" height="1" onclick="steal()"/></svg>', /onload|onclick|alert|steal/i],
		['a javascript link', '<svg><a href="javascript:alert(1)"><rect width="1" height="1"/></a></svg>', /javascript|href/i],
		['a foreign image', '<svg><image href="http://evil.example/x.png" width="1" height="1"/><rect width="1" height="1"/></svg>', /evil|image/i],
		['an external use', '<svg><use xlink:href="http://evil.example/s.svg#a"/><rect width="1" height="1"/></svg>', /evil|use/i],
		['a foreign fill', '<svg><rect width="1" height="1" fill="url(http://evil.example/p.svg#x)"/></svg>', /evil/i],
		['a style sheet', '<svg><style>@import url(http://evil.example/a.css); body{display:none}</style><rect width="1" height="1"/></svg>', /evil|style|display/i],
		['a style attribute loading a file', '<svg><rect width="1" height="1" style="fill:url(https://evil.example/x)"/></svg>', /evil/i],
		['foreign HTML', '<svg><foreignObject><iframe src="http://evil.example"></iframe><img src=x onerror="alert(1)"></foreignObject><rect width="1" height="1"/></svg>', /evil|iframe|onerror|alert|foreignObject/i],
		['an animation that sets a link', '<svg><a><animate attributeName="href" to="javascript:alert(1)"/><rect width="1" height="1"/></a></svg>', /javascript|animate/i]
	])('drops %s', (_what, markup, forbidden) => {
		const clean = sanitizeLogoSvg(markup);
		expect(clean).not.toMatch(forbidden);
		expect(clean).toMatch(/^<svg[\s>]/);
		expect(clean).toContain('<rect');
	});

	it.each([
		['', ''],
		['   ', ''],
		['<img src=x onerror="alert(1)">', ''],
		['plain text', '']
	])('answers empty text for %j, which is no SVG', (markup, expected) => {
		expect(sanitizeLogoSvg(markup)).toBe(expected);
	});
});
