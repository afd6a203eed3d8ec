// Polls the state for the page off the page's thread, about every 90 ms while the page lets
// it, and passes on only replies that differ from the one before, so that an idle poll costs
// the page's thread nothing at all.
// In: {start, rev, headers}; {rev} (the revision the page holds, `fresh` to pass on the next
// reply whatever it is); {hold: true}, answered with {held} once no poll is on its way (the
// page then sends its own requests); {hold: false}; {stop}. Out: {text} or {failed}.
let rev = 0;
let headers = {};
let previous = null;
let flying = false;
let held = false;
let stopped = false;
let timer = 0;

async function poll() {
  if (flying || held || stopped) return;
  flying = true;
  const abort = new AbortController();
  const timeout = setTimeout(() => abort.abort(), 5000);
  try {
    const reply = await fetch('/state?rev=' + rev, { headers, signal: abort.signal, cache: 'no-store' });
    const text = await reply.text();
    if (!reply.ok) throw new Error(text);
    if (text !== previous && !stopped) {
      previous = text;
      self.postMessage({ text });
    }
  } catch {
    previous = null;
    if (!stopped) self.postMessage({ failed: true });
  } finally {
    clearTimeout(timeout);
    flying = false;
    if (held) self.postMessage({ held: true });
  }
}

self.onmessage = ({ data }) => {
  if (data.stop) {
    stopped = true;
    clearInterval(timer);
    return;
  }
  if (data.rev !== undefined) rev = data.rev;
  if (data.headers) headers = data.headers;
  if (data.fresh) previous = null;
  if (data.hold === true) {
    held = true;
    if (!flying) self.postMessage({ held: true });
  } else if (data.hold === false) {
    held = false;
  }
  if (data.start && !timer) {
    timer = setInterval(poll, 90);
    poll();
  }
};
