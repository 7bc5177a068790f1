// Pages render only in the web view; the native window answers every path with index.html.
export const ssr = false;
export const prerender = false;
