/** Hands an HTML document to the web view's download under `fileName`. */
export function downloadHtml(html: string, fileName: string): void {
	const url = URL.createObjectURL(new Blob([html], { type: 'text/html;charset=utf-8' }));
	const link = document.createElement('a');
	link.href = url;
	link.download = fileName;
	document.body.appendChild(link);
	link.click();
	link.remove();
	URL.revokeObjectURL(url);
}
