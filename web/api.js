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

// Polls go through a worker (poll.js), which leaves out replies equal to the one before: the
// state is then unchanged and nothing needs drawing. Resolves with the new state, or null.
const poller = new Worker(new URL('./poll.js', import.meta.url), { type: 'module' });
let polled = null;
poller.onmessage = ({ data }) => {
  const settle = polled;
  polled = null;
  settle(data);
};
async function poll(path) {
  const data = await new Promise((resolve) => {
    polled = resolve;
    poller.postMessage({ path, headers: headers() });
  });
  if (data.same) return null;
  if (data.text !== undefined) return JSON.parse(data.text);
  throw new Error(data.timeout ? TIMEOUT : data.error || DISCONNECTED);
}

function accept(reply) {
  s = reply;
  if (reply.Config) cfg = reply.Config;
  drawState();
}

async function pump() {
  if (busy || stopped) return;
  busy = true;
  const job = queue.shift();
  try {
    let reply;
    if (job) {
      const message = typeof job.message === 'function' ? job.message() : job.message;
      reply = await request('api', message);
    } else {
      reply = await poll('state?rev=' + (s ? s.Rev : 0));
    }
    if (reply) accept(reply);
    if (job && job.after) job.after(reply);
  } catch (e) {
    if (s) s.Rev = 0; // the next poll fetches the whole show again
    if (job) {
      queue = [];
      notice(e.message);
    } else {
      disconnected();
    }
    if (!(e instanceof Error) || !e.message) console.error(e);
  }
  busy = false;
  if (queue.length) pump();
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
  pump();
  timers.poll = setInterval(pump, 90);
  timers.scan = setInterval(scan, 5000);
}

// Stops every request for good: the program has quit.
export function halt() {
  stopped = true;
  queue = [];
  clearInterval(timers.poll);
  clearInterval(timers.scan);
}
