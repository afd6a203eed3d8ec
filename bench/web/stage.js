// Stage and polling figures of the dashboard in Debian's chromium against the real program,
// as the user's browser pays them:
//   scripts/isolated node bench/web/stage.js build/kr570-vedad [--quick] [--idle] [--chase]
// (--quick: shorter runs; --idle: the idle polls alone; --chase: the running effects alone;
// --draw: the drawings alone; --web DIR: the pages' scripts from DIR instead of the program's
// own copy, to measure a change to web/ without building the program again)
// (scripts/isolated: the program holds its fixed port; tests/web's npm packages must be
// installed, scripts/setup --test does it.) On a shared machine run it on a few cores of its
// own (taskset -c 8-11 ...) and compare figures only from the same conditions. Prints
// - one stage drawing, median and 95th percentile of 100, with 16 lit fixtures whose lamps
//   change on every drawing, at pixel ratio 1 and 2, at the stage's size in a 1440 × 900
//   window and full screen: from a trace, all the stage worker's tasks of a drawing, the
//   drawing and the frame task after it that rasterises and commits the picture;
// - the renderer's and the GPU process's CPU over 60 s of running effects on 16 fixtures, in
//   a browser started without DevTools in a 1440 × 900 window at a device pixel ratio of 2,
//   from /proc of the browser's child processes (by their --type=);
// - main-thread time per idle poll with the example show (median of 200 polls).
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const { spawn } = require('node:child_process');
const path = require('node:path');
const h = require('../../tests/web/harness');

const exe = process.argv[2];
const quick = process.argv.includes('--quick');
const idleOnly = process.argv.includes('--idle');
const chaseOnly = process.argv.includes('--chase');
const drawOnly = process.argv.includes('--draw');
const webDir = process.argv.includes('--web') ? path.resolve(process.argv[process.argv.indexOf('--web') + 1]) : null;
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
  if (webDir) {
    await context.route(/\/[\w-]+\.js$/, (route) => {
      const file = path.join(webDir, path.basename(new URL(route.request().url()).pathname));
      if (!fs.existsSync(file)) return route.continue();
      return route.fulfill({ contentType: 'text/javascript', body: fs.readFileSync(file) });
    });
  }
  const page = await context.newPage();
  await page.goto(h.URL);
  await page.waitForFunction(() => document.body.classList.contains('ready'));
  return page;
}

// 100 drawings of 16 lit fixtures, each with other lamps than the one before, 60 ms apart.
// The page gets no states meanwhile. Returns each drawing's time in ms: the stage worker's
// tasks from a trace, the drawing and the frame task that follows it.
async function drawings(page, full) {
  await page.route(/\/state/, () => {});
  const browser = page.context().browser();
  await browser.startTracing(page, { categories: ['toplevel'] });
  const count = await page.evaluate(async (fullscreen) => {
    if (fullscreen) for (const c of document.querySelectorAll('#stage canvas, #stage .shade')) Object.assign(c.style, { position: 'fixed', left: '0', top: '0', width: '1440px', height: '900px', zIndex: 100 });
    const lamps = (k) => Array.from({ length: 16 }, (_, i) => ({ R: ((i + k) % 5) / 4, G: ((i * 3 + k) % 7) / 6, B: 1 - ((i + k) % 3) / 2, W: i === 3 ? 0.3 : 0, Dim: 0.3 + 0.7 * (((i + k) % 10) / 9) }));
    for (let k = 0; k < 110; k++) {
      await __vedadTest.renderStage(lamps(k));
      await new Promise((r) => setTimeout(r, 60));
    }
    return 110;
  }, full);
  const events = JSON.parse(await browser.stopTracing()).traceEvents;
  const workers = new Set(events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && /Worker/.test(e.args.name)).map((e) => `${e.pid}:${e.tid}`));
  const tasks = events.filter((e) => e.ph === 'X' && e.name === 'ThreadControllerImpl::RunTask' && workers.has(`${e.pid}:${e.tid}`)).sort((a, b) => a.ts - b.ts);
  // A drawing's tasks lie within 40 ms of its first; the next drawing starts 60 ms later.
  // The first task is the drawing, the rest the frame task after it.
  const per = [];
  for (const e of tasks) {
    const last = per[per.length - 1];
    if (last && e.ts - last.start < 40000) {
      last.ms += e.dur / 1000;
      last.frame += e.dur / 1000;
    } else if (e.dur > 300) per.push({ start: e.ts, ms: e.dur / 1000, frame: 0 });
  }
  const kept = per.slice(-Math.min(per.length, count - 10));
  return { all: kept.map((d) => d.ms), drawing: kept.map((d) => d.ms - d.frame), frame: kept.map((d) => d.frame) };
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

// CPU seconds of a browser's child processes by their --type= (renderer, gpu-process), and of
// each renderer thread by name, from /proc.
function cpuOfChildren(root) {
  const tick = 100; // USER_HZ on Linux
  const out = { renderer: 0, 'gpu-process': 0, threads: {} };
  const parent = new Map();
  for (const pid of fs.readdirSync('/proc').filter((x) => /^\d+$/.test(x))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      parent.set(Number(pid), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {}
  }
  const within = (pid) => {
    for (let p = pid; p > 1; p = parent.get(p)) if (p === root) return true;
    return false;
  };
  for (const pid of [...parent.keys()].filter(within)) {
    let args;
    try {
      // Chromium's children rewrite their command line as one string.
      args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ');
    } catch {
      continue;
    }
    const type = (args.match(/--type=(\S+)/) || [])[1];
    if (!(type in out)) continue;
    let tasks = [];
    try {
      tasks = fs.readdirSync(`/proc/${pid}/task`);
    } catch {}
    for (const t of tasks) {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/task/${t}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')).replace(/\d+$/, '');
        const [utime, stime] = stat.slice(stat.lastIndexOf(')') + 2).split(' ').slice(11, 13).map(Number);
        const sec = (utime + stime) / tick;
        out[type] += sec;
        if (type === 'renderer') out.threads[name] = (out.threads[name] || 0) + sec;
      } catch {}
    }
  }
  return out;
}

// The running effects in a browser of its own, started as a user starts it (no DevTools, a
// 1440 × 900 window at a device pixel ratio of 2), for `seconds`.
async function chaseWithoutDevTools(seconds) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vedad-bench-'));
  const browser = spawn(h.chromiumPath(), ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run',
    '--force-device-scale-factor=2', '--window-size=1440,900', '--lang=ko-KR', `--user-data-dir=${profile}`, h.URL], { stdio: 'ignore', detached: true });
  try {
    // The page loads and draws its first pictures.
    await h.sleep(5000);
    const before = cpuOfChildren(browser.pid);
    await h.sleep(seconds * 1000);
    const after = cpuOfChildren(browser.pid);
    const pc = (k) => (100 * (after[k] - before[k])) / seconds;
    const threads = Object.entries(after.threads).map(([name, t]) => [name, (100 * (t - (before.threads[name] || 0))) / seconds]).filter(([, p]) => p >= 0.5);
    return { renderer: pc('renderer'), gpu: pc('gpu-process'), threads };
  } finally {
    // The whole group: Debian's chromium is a script that waits for the browser.
    const exited = new Promise((r) => browser.once('exit', r));
    process.kill(-browser.pid, 'SIGTERM');
    await exited;
    fs.rmSync(profile, { recursive: true, force: true });
  }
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
        const { all: times, drawing, frame } = await drawings(page, full);
        const load = await page.evaluate(() => Math.max(0, ...window.__longTasks.map(([, d]) => d)));
        console.log(`ratio ${ratio}, stage ${size.padEnd(10)}: one drawing median ${ms(median(times))} ms ` +
          `(drawing ${median(drawing).toFixed(1)} + frame ${median(frame).toFixed(1)}), 95% ${ms(median(times, 0.95))} ms (${times.length}); longest task at load ${ms(load)} ms`);
        await page.context().close();
      }
    }

    if (drawOnly) return;
    if (!idleOnly) {
      const page = await h.open(browser);
      await chaseShow(page);
      await page.context().close();
      const seconds = quick ? 15 : 60;
      const cpu = await chaseWithoutDevTools(seconds);
      console.log(`effects on 16 fixtures for ${seconds} s, no DevTools, 1440 × 900 window at ratio 2: ` +
        `renderer ${cpu.renderer.toFixed(1)} % of a core, GPU process ${cpu.gpu.toFixed(1)} %, together ${(cpu.renderer + cpu.gpu).toFixed(1)} %`);
      if (cpu.threads.length) console.log(`  renderer threads: ${cpu.threads.sort((x, y) => y[1] - x[1]).map(([name, p]) => `${name} ${p.toFixed(1)} %`).join(', ')}`);
    }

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
