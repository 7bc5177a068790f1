// The print button's script of the printed documents. Plain JavaScript so that the page
// build can admit it by its hash (svelte.config.js): a document shown in a frame of the page
// runs under the page's content policy.
export const PRINT_BUTTON_SCRIPT = `(function () {
var print = document.getElementById('pos-doc-print');
var close = document.getElementById('pos-doc-close');
if (print) print.addEventListener('click', function () {
if (window.parent && window.parent !== window) window.parent.postMessage({ type: 'POS_TRIGGER_PRINT' }, '*');
else window.print();
});
if (close) close.addEventListener('click', function () { window.close(); });
})();`;
