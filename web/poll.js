// Fetches the state for the page's polls off the page's thread, and answers only {same: true}
// when it is the reply before, so that an idle poll costs the page next to nothing.
// Message in: {path, headers}; out: {same: true}, {text} or {error, timeout}.
let previous = null;

self.onmessage = async ({ data }) => {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), 5000);
  try {
    const reply = await fetch('/' + data.path, { headers: data.headers, signal: abort.signal, cache: 'no-store' });
    const text = await reply.text();
    if (!reply.ok) {
      previous = null;
      self.postMessage({ error: text.trim() || `HTTP ${reply.status}` });
    } else if (text === previous) {
      self.postMessage({ same: true });
    } else {
      previous = text;
      self.postMessage({ text });
    }
  } catch (e) {
    previous = null;
    self.postMessage({ error: '', timeout: e.name === 'AbortError' });
  } finally {
    clearTimeout(timer);
  }
};
