// What the page shows of a label says what the print says: the preview's heading, and the
// printer card's paper size for the template chosen.
import { afterEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { takeDown } from '$lib/testing/takeDown';
import { buildLabelHtml, defaultSettings, labelTemplates, type LabelPrintSettings, type LabelQueueItem } from './labelDocument';
import { LabelsPage } from './labelsPage.svelte';
import LabelPreview from './LabelPreview.svelte';
import LabelPrinterCard from './LabelPrinterCard.svelte';

const entry: LabelQueueItem = { id: 'p1', name: 'Szilikon tok', sku: 'TOK-KEK', price: 2990, brand: 'Prémium', quantity: 1 };

let mounted: ReturnType<typeof mount> | null = null;
afterEach(() => {
	mounted = takeDown(mounted, unmount);
});

const texts = (parent: Element | null) => [...(parent?.children ?? [])].map((e) => e.textContent?.trim());

function settingsFor(templateId: string, change: Partial<LabelPrintSettings> = {}): LabelPrintSettings {
	const t = labelTemplates.find((x) => x.id === templateId)!;
	return { ...defaultSettings(), templateId, widthMm: t.widthMm, heightMm: t.heightMm, isShelfTag: templateId === '70x35', ...change };
}

describe('the preview’s heading', () => {
	it.each([
		['50x30', {}],
		['60x40', {}],
		['50x30', { showStoreName: false }],
		['50x30', { isShelfTag: true }],
		['70x35', {}],
		['70x35', { showStoreName: false }]
	])('on %s with %j is the printed one, in its case', (templateId, change) => {
		const s = settingsFor(templateId, change);
		mounted = mount(LabelPreview, { target: document.body, props: { item: entry, settings: s } });
		flushSync();
		const printed = new DOMParser().parseFromString(buildLabelHtml([entry], s), 'text/html');
		const printedHeading = printed.querySelector('.label-top-row, .shelf-header');
		const shown = document.querySelector('[data-testid="preview-heading"]');
		expect(texts(shown)).toEqual(texts(printedHeading));
		expect(texts(shown)).toContain('Prémium');
		// The standard label's heading is set in capitals, the shelf tag's as written.
		expect(shown?.classList.contains('upper')).toBe(printedHeading?.classList.contains('label-top-row'));
	});
});

describe('the printer card', () => {
	it.each([
		['50x30', 'Custom.50x30mm', '1.97×1.18"'],
		['60x40', 'Custom.60x40mm', '2.36×1.57"'],
		['40x20', 'Custom.40x20mm', '1.57×0.79"'],
		['70x35', 'Custom.70x35mm', '2.76×1.38"']
	])('on %s names the paper %s, or %s', (templateId, custom, inches) => {
		const labels = new LabelsPage();
		labels.chooseTemplate(templateId);
		mounted = mount(LabelPrinterCard, { target: document.body, props: { labels, printer: undefined } });
		flushSync();
		const guide = document.querySelector('.guide')!.textContent!;
		expect(guide).toContain(`Papírméret: ${custom} (vagy ${inches})`);
	});
});
