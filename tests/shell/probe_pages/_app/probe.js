// Checks what a page can see of its host, the same in the window and over loopback HTTP,
// and leaves the list of failed expectations in the setting "shell_probe".
import { marker } from './dep.js';

const shell = window.__DORVO_SHELL__;
const inWindow = location.protocol === 'dorvo:';
const failures = [];
const expect = (name, ok, detail) => {
  if (!ok) failures.push(detail === undefined ? name : name + ': ' + JSON.stringify(detail));
};
// A coded refusal comes as an Error holding its code; it is compared by its text and code.
const settle = (p) =>
  p.then((ok) => ({ ok }), (err) => (err instanceof Error ? { err: err.message, code: err.code, text: String(err) } : { err }));
const tick = (ms) => new Promise((r) => setTimeout(r, ms));
const refusal = (key, cmd, reason) => 'invalid args `' + key + '` for command `' + cmd + '`: ' + reason;

async function probe() {
  expect('module import', marker === 'probe-dep');
  expect('hashed inline script ran', window.__hashedInlineRan === true);
  expect('shell object', shell && typeof shell.invoke === 'function');
  try { window.__DORVO_SHELL__ = null; } catch (e) { /* non-writable */ }
  expect('shell object cannot be replaced', window.__DORVO_SHELL__ === shell);

  const calls = [
    ['round trip', ['get_setting', { key: 'tax_rate' }], { ok: '27' }],
    ['unknown command', ['no_such_command', {}],
      { err: 'Command no_such_command not found', code: 'command_not_found', text: 'Command no_such_command not found' }],
    ['name is exact', ['Get_setting', { key: 'tax_rate' }],
      { err: 'Command Get_setting not found', code: 'command_not_found', text: 'Command Get_setting not found' }],
    ['missing key', ['get_setting', {}], { err: refusal('key', 'get_setting', 'command get_setting missing required key key') }],
    ['undefined is left out', ['get_setting', { key: undefined }], { err: refusal('key', 'get_setting', 'command get_setting missing required key key') }],
    ['null answer', ['save_setting', { key: 'probe_text', value: 'árvíztűrő "tükör" \\ ✓\n' }], { ok: null }],
    ['text survives both ways', ['get_setting', { key: 'probe_text' }], { ok: 'árvíztűrő "tükör" \\ ✓\n' }],
  ];
  for (const [name, args, want] of calls) {
    const got = await settle(shell.invoke(...args));
    expect(name, JSON.stringify(got) === JSON.stringify(want), got);
  }
  const wrongKind = await settle(shell.invoke('get_setting', { key: 12 }));
  expect('wrong kind', typeof wrongKind.err === 'string' && wrongKind.err.startsWith(refusal('key', 'get_setting', '')), wrongKind);
  const noArgs = await settle(shell.invoke('get_settings'));
  expect('arguments default to an empty object', Array.isArray(noArgs.ok), noArgs);

  const many = await Promise.all(Array.from({ length: 40 }, (_, i) =>
    settle(shell.invoke(i % 2 ? 'get_setting' : 'nope_' + i, { key: 'currency' }))));
  expect('concurrent calls each answered',
    many.every((r, i) => (i % 2 ? r.ok === 'HUF' : r.err === 'Command nope_' + i + ' not found')), many);

  // Large answers (the window sends them apart from the reply) come back whole, each to its
  // own caller, and a name once read is gone.
  const big = (i) => 'árvíztűrő "tükör" ✓ ' + String(i) + ' ' + 'ő\\\n'.repeat(30000);
  await Promise.all([0, 1, 2].map((i) => shell.invoke('save_setting', { key: 'probe_big_' + i, value: big(i) })));
  const bigs = await Promise.all([0, 1, 2, 0].map((i) => settle(shell.invoke('get_setting', { key: 'probe_big_' + i }))));
  expect('large answers whole and each to its caller', bigs.every((r, k) => r.ok === big([0, 1, 2, 0][k])),
    bigs.map((r) => (r.ok ? r.ok.length : r)));
  const stale = await fetch('/__dorvo__/answer/00000000-0000-4000-8000-000000000000').catch(() => null);
  expect('an unknown answer name gives no answer', !stale || !stale.ok || !(await stale.text()).startsWith('{'),
    stale && stale.status);

  const res = await fetch('/no/such/route');
  const text = await res.text();
  expect('unknown path answers the entry page', res.ok && text.includes('dorvo-probe-entry'), res.status);
  const csp = res.headers.get('content-security-policy') || '';
  expect('policy sent with the page', csp.startsWith("default-src 'self'; script-src 'self' 'sha256-") &&
    csp.endsWith("connect-src 'self' http: https: ws: wss:; img-src 'self' data: http: https:; style-src 'self' 'unsafe-inline'"), csp);

  const injected = document.createElement('script');
  injected.textContent = 'window.__injectedRan = true;';
  document.head.appendChild(injected);
  await fetch('https://example.invalid/').catch(() => {});
  await tick(300);
  const v = window.__violations;
  expect('own style sheet applies', getComputedStyle(document.body).backgroundColor === 'rgb(1, 2, 3)');
  expect('external style sheet refused', v.some((x) => x.startsWith('style-src') && x.includes('fonts.example.com')), v);
  expect('foreign inline script refused', !window.__injectedRan && v.some((x) => x.startsWith('script-src')), v);
  expect('https reachable', !v.some((x) => x.startsWith('connect-src')), v);
  if (inWindow) {
    expect('notifications granted', window.Notification && Notification.permission === 'granted');
    // The window leaves its own pages for nothing: a page that could, would end this probe
    // before it reports.
    expect('no new windows', window.open('https://example.invalid/') === null);
    location.assign('file:///etc/hostname');
    location.assign('https://example.invalid/');
    await tick(500);
    expect('still on the own pages', location.href === 'dorvo://app/', location.href);
    // The label window is the test's to measure; it stays open, so a second one is refused.
    const label = { html: '<html><body>label</body></html>', labelWidthMm: 50, labelHeightMm: 30 };
    const first = await settle(shell.invoke('print_label_html', label));
    expect('label window opens', JSON.stringify(first) === '{"ok":null}', first);
    const second = await settle(shell.invoke('print_label_html', label));
    expect('one label window at a time', second.err ===
      'Failed to open label print window: a window with label `label-print` already exists', second);
  } else {
    const print = await settle(shell.invoke('print_window', {}));
    expect('no window to print', print.err === "print_window needs the till's window; this host has none", print);
    const label = await settle(shell.invoke('print_label_html', { html: 'x', labelWidthMm: 50, labelHeightMm: 30 }));
    expect('no label window', label.err === 'Failed to open label print window: this host has no windows', label);
  }
}

// The test asks for a window print through a setting (a new value each time), once the Edit
// shortcuts are done, and then answers the print dialog itself.
async function printOnRequest() {
  let done = null;
  for (;;) {
    await tick(300);
    const go = await shell.invoke('get_setting', { key: 'print_probe_go' });
    if (go === null || go === done) continue;
    done = go;
    const got = await settle(shell.invoke('print_window', {}));
    await shell.invoke('save_setting', { key: 'print_probe', value: go + ' ' + JSON.stringify(got) });
  }
}

// The Edit menu acts on the focused field: the test types its shortcuts into this one and
// reads back the field's values, one entry per change.
function editField() {
  const field = document.createElement('input');
  field.value = 'ab';
  document.body.appendChild(field);
  field.focus();
  field.select();
  const seen = ['ab'];
  field.addEventListener('input', () => {
    if (seen[seen.length - 1] === field.value) return;
    seen.push(field.value);
    shell.invoke('save_setting', { key: 'edit_probe', value: JSON.stringify(seen) });
  });
}

probe()
  .catch((e) => failures.push('probe stopped: ' + String(e && e.stack ? e.stack : e)))
  .then(() => {
    if (inWindow) {
      editField();
      printOnRequest();
    }
    document.getElementById('status').textContent = failures.length ? 'FAILED' : 'PASSED';
    // The window takes the title a page sets after its load, too.
    document.title = 'dorvo-probe ' + (failures.length ? 'failed' : 'passed');
    return shell.invoke('save_setting', {
      key: 'shell_probe',
      value: JSON.stringify({ host: inWindow ? 'window' : 'loopback', failures }),
    });
  });
