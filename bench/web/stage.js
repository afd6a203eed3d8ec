// Stage and polling figures of the dashboard in Debian's chromium against the real program:
//   scripts/isolated node bench/web/stage.js build/kr570-vedad [--quick] [--idle]
// (--quick: shorter runs; --idle: the idle polls alone; --chase: the running effects alone)
// (scripts/isolated: the program holds its fixed port; tests/web's npm packages must be
// installed, scripts/setup --test does it.) Prints
// - one stage drawing, median and 90th percentile of 100, with 16 lit fixtures whose lamps
//   change on every drawing, at pixel ratio 1 and 2, at the stage's size in a 1440 × 900
//   window and full screen;
// - the renderer's CPU over 60 s of running effects on 16 fixtures at ratio 2, and the
//   longest main-thread task during it and during the page load;
// - main-thread time per idle poll with the example show (median of 200 polls).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const h = require('../../tests/web/harness');

const exe = process.argv[2];
const quick = process.argv.includes('--quick');
const idleOnly = process.argv.includes('--idle');
const chaseOnly = process.argv.includes('--chase');
if (!exe) {
  console.error('usage: node bench/web/stage.js <path-to-kr570-vedad> [--quick]');
  process.exit(2);
}
process.env.VEDAD_EXE = path.resolve(exe);

const median = (xs, q = 0.5) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];
const ms = (x) => x.toFixed(1).padStart(6);

// Counts long tasks from the first moment of the page on.
const LONG_TASKS = `
  window.__longTasks = [];
  new PerformanceObserver((l) => { for (const e of l.getEntries()) window.__longTasks.push([e.startTime, e.duration]); })
    .observe({ type: 'longtask', buffered: true });
`;

async function openAt(browser, ratio) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, deviceScaleFactor: ratio });
  await context.addInitScript(LONG_TASKS);
  const page = await context.newPage();
  await page.goto(h.URL);
  await page.waitForFunction(() => document.body.classList.contains('ready'));
  return page;
}

// 100 drawings of 16 lit fixtures, each with other lamps than the one before. The page gets
// no states meanwhile. Returns [median, 90th percentile] in ms.
async function drawings(page, full) {
  await page.route(/\/state/, () => {});
  return page.evaluate(async (fullscreen) => {
    const canvas = document.querySelector('canvas');
    if (fullscreen) for (const c of document.querySelectorAll('#stage canvas, #stage .shade')) Object.assign(c.style, { position: 'fixed', left: '0', top: '0', width: '1440px', height: '900px', zIndex: 100 });
    const lamps = (k) => Array.from({ length: 16 }, (_, i) => ({ R: ((i + k) % 5) / 4, G: ((i * 3 + k) % 7) / 6, B: 1 - ((i + k) % 3) / 2, W: i === 3 ? 0.3 : 0, Dim: 0.3 + 0.7 * (((i + k) % 10) / 9) }));
    const times = [];
    for (let k = 0; k < 110; k++) {
      let t;
      if (__vedadTest.stageTiming) {
        t = await __vedadTest.stageTiming(lamps(k));
      } else {
        // A renderer on the main thread: its drawing is done once the canvas has been read.
        const start = performance.now();
        __vedadTest.renderStage(lamps(k));
        canvas.getContext('2d').getImageData(0, 0, 1, 1);
        t = performance.now() - start;
      }
      if (k >= 10) times.push(t);
      await new Promise((r) => setTimeout(r, 20));
    }
    return times;
  }, full);
}

// A show of 16 fixtures in two groups, lit in full: one runs a colour loop, so every lamp of
// it changes on every poll, the other a chase.
async function chaseShow(page) {
  await h.changeShow(page, (show) => {
    show.Fixtures = Array.from({ length: 16 }, (_, i) => ({ Name: `PAR ${i + 1}`, Address: 1 + 8 * i, Layout: 'DRGBW---', Group: i % 2 }));
    show.Looks.forEach((look, g) => Object.assign(look, { FX: g ? 'chase' : 'rainbow', Level: 100, Muted: false }));
    show.Master = 100;
  });
}

// CPU seconds of the renderer and GPU processes, and of each renderer thread by name (from
// /proc, where there is one).
async function cpuOfRenderers(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  const sum = (type) => processInfo.filter((p) => p.type === type).reduce((a, p) => a + p.cpuTime, 0);
  const threads = {};
  for (const p of processInfo.filter((x) => x.type === 'renderer')) {
    let tasks = [];
    try {
      tasks = fs.readdirSync(`/proc/${p.id}/task`);
    } catch {}
    for (const t of tasks) {
      try {
        const stat = fs.readFileSync(`/proc/${p.id}/task/${t}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')).replace(/\d+$/, '');
        const [utime, stime] = stat.slice(stat.lastIndexOf(')') + 2).split(' ').slice(11, 13).map(Number);
        threads[name] = (threads[name] || 0) + (utime + stime) / 100;
      } catch {}
    }
  }
  return { renderer: sum('renderer'), gpu: sum('GPU'), threads };
}

// Main-thread time between one poll and the next, from a trace of 200 idle polls.
async function idlePolls(browser) {
  const page = await h.open(browser);
  await h.sleep(1000);
  const polls = quick ? 60 : 200;
  // Only the light categories: the task durations and the requests' start.
  await browser.startTracing(page, { categories: ['toplevel', 'devtools.timeline'] });
  await h.sleep(polls * 95 + 500);
  const trace = JSON.parse(await browser.stopTracing());
  const events = trace.traceEvents;
  const main = events.find((e) => e.ph === 'M' && e.name === 'thread_name' && e.args.name === 'CrRendererMain' &&
    events.some((x) => x.pid === e.pid && x.name === 'ResourceSendRequest'));
  const sends = events.filter((e) => e.pid === main.pid && e.name === 'ResourceSendRequest' && /\/state\?/.test(e.args.data.url)).map((e) => e.ts).sort((a, b) => a - b);
  const tasks = events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === 'X' && e.name === 'ThreadControllerImpl::RunTask');
  const per = [];
  for (let k = 0; k + 1 < sends.length; k++) {
    let t = 0;
    for (const e of tasks) if (e.ts >= sends[k] && e.ts < sends[k + 1]) t += e.dur;
    per.push(t / 1000);
  }
  await page.context().close();
  const mean = per.reduce((a, b) => a + b, 0) / per.length;
  return { median: median(per), p90: median(per, 0.9), mean, polls: per.length };
}

(async () => {
  let program = await h.start();
  const browser = await h.launch();
  let cdp;
  try {
    if (!idleOnly && !chaseOnly) {
      // The first page of a fresh browser also pays for starting its GPU process and caches.
      const warm = await openAt(browser, 1);
      await drawings(warm, false);
      await warm.context().close();
    }
    for (const ratio of idleOnly || chaseOnly ? [] : [1, 2]) {
      for (const full of [false, true]) {
        const page = await openAt(browser, ratio);
        const size = await page.evaluate((f) => (f ? '1440 × 900' : `${document.querySelector('canvas').clientWidth} × ${document.querySelector('canvas').clientHeight}`), full);
        const times = await drawings(page, full);
        const load = await page.evaluate(() => Math.max(0, ...window.__longTasks.map(([, d]) => d)));
        console.log(`ratio ${ratio}, stage ${size.padEnd(10)}: one drawing median ${ms(median(times))} ms, 90% ${ms(median(times, 0.9))} ms; longest task at load ${ms(load)} ms`);
        await page.context().close();
      }
    }

    const page = await openAt(browser, 2);
    if (!idleOnly) await chaseShow(page);
    await h.sleep(1000);
    const seconds = idleOnly ? 1 : quick ? 15 : 60;
    await page.evaluate(() => (window.__longTasks = []));
    // Only now: an open DevTools session slows the drawings timed above.
    cdp = await browser.newBrowserCDPSession();
    const before = await cpuOfRenderers(cdp);
    const drawsBefore = await page.evaluate(() => __vedadTest.renderStage.draws);
    await h.sleep(seconds * 1000);
    const afterCpu = await cpuOfRenderers(cdp);
    const draws = (await page.evaluate(() => __vedadTest.renderStage.draws)) - drawsBefore;
    const longest = await page.evaluate(() => Math.max(0, ...window.__longTasks.map(([, d]) => d)));
    const polls = await page.evaluate(async () => {
      const seen = new Set();
      for (let k = 0; k < 20; k++) {
        seen.add(JSON.stringify(__vedadTest.state.Lamps));
        await new Promise((r) => setTimeout(r, 95));
      }
      return seen.size;
    });
    console.log(`effects on 16 fixtures at ratio 2 for ${seconds} s: ${(draws / seconds).toFixed(1)} drawings/s (${polls} lamp sets in 20 polls); ` +
      `renderer ${(100 * (afterCpu.renderer - before.renderer) / seconds).toFixed(1)} % of a core, GPU process ${(100 * (afterCpu.gpu - before.gpu) / seconds).toFixed(1)} %; longest main-thread task ${ms(longest)} ms`);
    const busy = Object.entries(afterCpu.threads).map(([name, t]) => [name, (100 * (t - (before.threads[name] || 0))) / seconds]).filter(([, p]) => p >= 0.5);
    if (busy.length) console.log(`  renderer threads: ${busy.sort((a, b) => b[1] - a[1]).map(([name, p]) => `${name} ${p.toFixed(1)} %`).join(', ')}`);
    await page.context().close();

    if (chaseOnly) return;
    // The example show again: a fresh program.
    await program.stop();
    program = await h.start();
    const idle = await idlePolls(browser);
    console.log(`idle polls with the example show: main-thread time per poll median ${idle.median.toFixed(2)} ms, 90% ${idle.p90.toFixed(2)} ms, mean ${idle.mean.toFixed(2)} ms (${idle.polls} polls)`);
  } finally {
    await browser.close();
    await program.stop();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
