// The stage picture above the scene pads, drawn from the lamps of each state by a worker
// (stage-draw.js), so a drawing never holds up the page.

const canvas = document.querySelector('#stage canvas');
const worker = new Worker(new URL('./stage-draw.js', import.meta.url), { type: 'module' });
{
  const offscreen = canvas.transferControlToOffscreen();
  worker.postMessage({ canvas: offscreen }, [offscreen]);
}

let last = ''; // the inputs of the last drawing asked for
let busy = false; // a drawing is in the worker
let next = null; // the newest drawing asked for meanwhile
let id = 0;
const waiting = new Map(); // id → resolve

function post(job) {
  busy = true;
  worker.postMessage(job);
}

worker.onmessage = ({ data }) => {
  busy = false;
  for (const [k, resolve] of waiting) {
    if (k <= data.id) {
      waiting.delete(k);
      // The worker's frame reaches the screen with the page's next frames.
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(data)));
    }
  }
  if (next) {
    const job = next;
    next = null;
    post(job);
  }
};

// Asks for a drawing of the lamps unless the lamps and the canvas size are those of the last
// one. While the worker draws, only the newest request waits. Resolves once the worker has
// drawn it (or a later one) with {ms, width, height, light}: the drawing's time, the canvas
// size and the light layer's [width, height].
export function renderStage(lamps, timed = false) {
  const w = canvas.clientWidth;
  const h = canvas.clientHeight;
  const d = Math.min(window.devicePixelRatio || 1, 2);
  if (!w || !h) return Promise.resolve(null);
  lamps = lamps || [];
  shown = lamps;
  const key = JSON.stringify([w, h, d, lamps]);
  if (key === last && !timed) return Promise.resolve(null);
  last = key;
  renderStage.draws += 1;
  const job = { w, h, d, lamps, timed, id: ++id };
  const done = new Promise((resolve) => waiting.set(job.id, resolve));
  if (busy) next = job;
  else post(job);
  return done;
}

renderStage.draws = 0;

// A new size draws the last lamps again, also when no new state comes.
let shown = null;
new ResizeObserver(() => shown && renderStage(shown)).observe(canvas);
