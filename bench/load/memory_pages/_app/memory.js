// The window's side of pos_memory: waits for "memory_bench_go"; given a word to warm with, makes
// the catalog's first two searches (the second builds the index) and says so in
// "memory_bench_warmed"; given the run, makes the catalog's heavy reads from several concurrent
// callers through the window's channel, as the pages do, and leaves what happened in
// "memory_bench_done".
const shell = window.__DORVO_SHELL__;
const tick = (ms) => new Promise((r) => setTimeout(r, ms));

async function run() {
  let go = null;
  let warmed = false;
  while (!go || !go.clients) {
    const text = await shell.invoke('get_setting', { key: 'memory_bench_go' }).catch(() => null);
    go = text ? JSON.parse(text) : null;
    if (go && go.warm && !warmed) {
      for (let k = 0; k < 2; k++) await shell.invoke('search_products', { query: go.warm }).catch(() => null);
      await shell.invoke('save_setting', { key: 'memory_bench_warmed', value: '1' });
      warmed = true;
    }
    if (!go || !go.clients) await tick(100);
  }
  const { clients, calls, terms } = go;
  let next = 0;
  let failed = 0;
  let error = '';
  const t0 = performance.now();
  const caller = async () => {
    for (let i; (i = next++) < 2 * calls; ) {
      const call = i % 2 === 0
        ? shell.invoke('get_products', {})
        : shell.invoke('search_products', { query: terms[Math.floor(i / 2) % terms.length] });
      // Dropped at once, as a page drops an answer it has drawn.
      await call.then(() => undefined, (e) => { failed++; error = error || String(e); });
    }
  };
  await Promise.all(Array.from({ length: clients }, caller));
  const seconds = (performance.now() - t0) / 1000;
  document.getElementById('status').textContent = 'done';
  await shell.invoke('save_setting', { key: 'memory_bench_done', value: JSON.stringify({ seconds, failed, error }) });
}

run();
