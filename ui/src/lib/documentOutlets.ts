// The three ways a page hands out a document it builds from a record, under one file-name prefix.
import { openHtmlDocument, printDocument } from '$lib/printService';
import { downloadHtml } from '$lib/documents/download';

export function documentOutlets<T>(html: (item: T) => string, prefix: (item: T) => string) {
	return {
		print: (item: T): Promise<void> => printDocument(html(item)),
		/** Where the browser's copy was saved, or null. */
		open: (item: T): Promise<string | null> => openHtmlDocument(html(item), prefix(item)),
		download: (item: T): void => downloadHtml(html(item), `${prefix(item)}.html`)
	};
}
