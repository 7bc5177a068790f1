import { describe, expect, it } from 'vitest';
import { cssColor } from './cssColor';

describe('cssColor', () => {
	it.each([
		['#10b981', '#10b981'],
		['#FFF', '#FFF'],
		[' #0ea5e9 ', '#0ea5e9'],
		['red', 'red'],
		['RebeccaPurple', 'rebeccapurple'],
		['red;background:url(http://evil.example/x.png);width:9999px', '#default'],
		['url(http://evil.example/x.png)', '#default'],
		['#12345', '#default'],
		['#1234567', '#default'],
		['#ggg', '#default'],
		['rgb(1,2,3)', '#default'],
		['notacolour', '#default'],
		['constructor', '#default'],
		['', '#default'],
		[null, '#default'],
		[undefined, '#default'],
		[42, '#default']
	])('%j gives %s', (value, expected) => {
		expect(cssColor(value, '#default')).toBe(expected);
	});
});
