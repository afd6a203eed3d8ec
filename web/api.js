// The client of the program's local API: one request in flight, a queue that coalesces by
// tag, polling for the state, and the port scan. It holds the latest state and show; the
// page registers what draws them.
import { $, clone, notice, setText } from './page.js';

export const DISCONNECTED = 'KR570 Vedad 연결이 끊겼습니다. 앱을 다시 실행하세요.';

export let s = null; // the last state
export let cfg = null; // the last show
export let queue = []; // jobs waiting: {message, after, tag}
export let busy = false;
export let stopped = false; // after quitting: nothing is sent again
export let ports = [];

let drawState = () => {};
const timers = {};

// Every API call carries the program's marker; a test checks it against the server's value.
const headers = () => ({ 'X-Talvik': '1' });
const TIMEOUT = '응답 시간이 초과되었습니다';

export async function request(path, body) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), body && body.Op === 'panelArtV7' ? 15000 : 5000);
  const init = { headers: headers(), signal: abort.signal, cache: 'no-store' };
  if (body !== undefined) {
    init.method = 'POST';
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  let reply;
  let textBody;
  try {
    reply = await fetch('/' + path, init);
    textBody = await reply.text();
  } catch (e) {
    throw new Error(e.name === 'AbortError' ? TIMEOUT : DISCONNECTED);
  } finally {
    clearTimeout(timer);
  }
  if (!reply.ok) throw new Error(textBody.trim() || `HTTP ${reply.status}`);
  return JSON.parse(textBody);
}

// Queues a request to /api. `message` is a Request or a function that builds one when the job
// is sent. A job with the tag of the last waiting job replaces it, so a slider leaves only its
// newest step waiting.
export function send(message, after, tag) {
  if (stopped) return;
  if (tag && queue.length && queue[queue.length - 1].tag === tag) queue.pop();
  queue.push({ message, after, tag });
  pump();
}

// Queues a show change. The change is applied when the job is sent, to a copy of the show of
// the latest reply, with that reply's revision; it may throw to cancel.
export function update(change, after, tag) {
  send(() => {
    const show = clone(cfg);
    change(show);
    return { Op: 'config', Config: show, Rev: s.Rev };
  }, after, tag);
}

export function trigger(key) {
  send({ Op: 'trigger', Key: String(key) });
}

// The state is polled by a worker (poll.js), which passes on only replies that differ from
// the one before: an idle poll costs this thread nothing. While jobs are sent it holds off,
// so only one request is ever in flight.
const poller = new Worker(new URL('./poll.js', import.meta.url), { type: 'module' });
let paused = null; // resolves once the poller holds off
let told = 0; // the revision the poller asks with
function tell(extra = {}) {
  told = s ? s.Rev : 0;
  poller.postMessage({ rev: told, ...extra });
}
poller.onmessage = ({ data }) => {
  if (data.held) {
    const resume = paused;
    paused = null;
    if (resume) resume();
    return;
  }
  if (stopped) return;
  try {
    if (data.failed) throw new Error(DISCONNECTED);
    accept(JSON.parse(data.text));
    if (s.Rev !== told) tell();
  } catch (e) {
    if (s) s.Rev = 0; // the next poll fetches the whole show again
    tell();
    disconnected();
    if (!(e instanceof Error) || !e.message) console.error(e);
  }
};

function accept(reply) {
  s = reply;
  if (reply.Config) cfg = reply.Config;
  drawState();
}

// Sends the waiting jobs one after another, the poller holding off meanwhile.
async function pump() {
  if (busy || stopped || !queue.length) return;
  busy = true;
  // Taken out of the queue at once: a job with its tag queued meanwhile waits behind it.
  let job = queue.shift();
  await new Promise((resume) => {
    paused = resume;
    poller.postMessage({ hold: true });
  });
  for (; job && !stopped; job = queue.shift()) {
    try {
      const message = typeof job.message === 'function' ? job.message() : job.message;
      const reply = await request('api', message);
      if (reply) accept(reply);
      if (job.after) job.after(reply);
    } catch (e) {
      if (s) s.Rev = 0; // the next poll fetches the whole show again
      queue = [];
      notice(e.message);
      if (!(e instanceof Error) || !e.message) console.error(e);
    }
  }
  busy = false;
  // A reply of the poller's equal to its last one may still be news after the jobs' replies.
  if (!stopped) tell({ hold: false, fresh: true });
}

function disconnected() {
  setText($('fault'), DISCONNECTED);
  $('fault').hidden = false;
}

export async function scan() {
  if (stopped) return;
  try {
    ports = (await request('ports')) || [];
  } catch {
    // the previous list stays
  }
}

// Draws the latest state again (after a change of the page's own).
export function redraw() {
  if (s) drawState();
}

// Starts polling: `draw` runs after every state received.
export function start(draw) {
  drawState = draw;
  scan();
  poller.postMessage({ start: true, rev: 0, headers: headers() });
  pump();
  timers.scan = setInterval(scan, 5000);
}

// Stops every request for good: the program has quit.
export function halt() {
  stopped = true;
  queue = [];
  poller.postMessage({ stop: true });
  clearInterval(timers.scan);
}
