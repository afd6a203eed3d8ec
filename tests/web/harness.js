// Starts the real program headless with a fresh data folder and drives Debian's chromium
// against it. Test files run one at a time (the program holds a fixed port). Code run in the
// page reaches the page's own state and functions only through window.__vedadTest.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const URL = 'http://127.0.0.1:45120/';
// The page's marker for X-Talvik, read from the page so that it is written down once.
const MARKER = fs.readFileSync(path.join(__dirname, '../../web/api.js'), 'utf8').match(/'X-Talvik': '(.)'/)[1];
const OUT = path.join(__dirname, 'out');

const running = new Set();
process.on('exit', () => running.forEach((p) => p.kill('SIGKILL')));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits are generous, for a slow and loaded machine; they end as soon as the condition holds.
const EVENTUALLY = 30000;

// Waits until check() (on this side, not in the page) is true; false after the time-out.
async function eventually(check, timeout = EVENTUALLY) {
  const deadline = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > deadline) return false;
    await sleep(20);
  }
  return true;
}

// Resolves with the HTTP status of GET /, or rejects when nothing answers.
function probe() {
  return new Promise((resolve, reject) => {
    const req = require('node:http').get(URL, { timeout: 500 }, (res) => {
      res.resume();
      resolve(res.statusCode);
    });
    req.on('timeout', () => req.destroy(new Error('timeout')));
    req.on('error', reject);
  });
}

// A running program. `show` (an object) is written as the show file before the start;
// `dir` reuses the data folder of an earlier start.
async function start({ show, dir } = {}) {
  const exe = process.env.VEDAD_EXE;
  if (!exe) throw new Error('VEDAD_EXE is not set: run the tests through tests/web/run');
  dir = dir || fs.mkdtempSync(path.join(os.tmpdir(), 'vedad-web-'));
  if (show) {
    fs.mkdirSync(path.join(dir, 'Talvik'), { recursive: true, mode: 0o700 });
    fs.writeFileSync(path.join(dir, 'Talvik', 'show.json'), JSON.stringify(show, null, 2), { mode: 0o600 });
  }
  const proc = spawn(exe, ['--headless'], {
    env: { ...process.env, TALVIK_DATA: dir },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  // A failed test must not leave the program running: it would hold the port and keep this
  // test file's process alive.
  proc.unref();
  proc.stderr.unref();
  running.add(proc);
  proc.once('exit', () => running.delete(proc));
  let log = '';
  proc.stderr.on('data', (d) => (log += d));
  const exited = new Promise((r) => proc.once('exit', (code, signal) => r({ code, signal })));
  const deadline = Date.now() + EVENTUALLY * 2;
  for (;;) {
    if (proc.exitCode !== null) throw new Error(`the program ended at start: ${log}`);
    try {
      if ((await probe()) === 200) break;
    } catch {}
    if (Date.now() > deadline) {
      proc.kill('SIGKILL');
      throw new Error(`the program does not serve the dashboard: ${log}`);
    }
    await sleep(50);
  }
  return {
    dir,
    proc,
    exited,
    log: () => log,
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
      return exited;
    },
  };
}

function chromiumPath() {
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

async function launch() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
}

// Opens the dashboard and waits for the first state to be drawn.
// With `clock`, the page's timers run only when the test moves the clock.
async function open(browser, { width = 1440, height = 900, clock = false } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, locale: 'ko-KR' });
  const page = await context.newPage();
  if (clock) await page.clock.install();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  page.on('console', (m) => m.type() === 'error' && errors.push(new Error(m.text())));
  page.errors = errors;
  await page.goto(URL);
  await page.waitForFunction(() => document.body.classList.contains('ready'), null, { timeout: EVENTUALLY });
  return page;
}

// Keeps a screenshot as a test artefact (tests/web/out/, not in the repository).
async function shot(page, name) {
  fs.mkdirSync(OUT, { recursive: true });
  await page.screenshot({ path: path.join(OUT, `${name}.png`) });
}

// Records every request the page sends to /api with its decoded body.
function recordApi(page) {
  const sent = [];
  page.on('request', (r) => {
    if (new globalThis.URL(r.url()).pathname === '/api') sent.push(JSON.parse(r.postData() || '{}'));
  });
  return sent;
}

// The page's own client: the reply of a request to the program, as the page sees it.
function call(page, path, body) {
  return page.evaluate(([p, b]) => __vedadTest.request(p, b), [path, body]);
}

// Waits until fn(state) is true for the page's latest state.
async function until(page, fn, arg, timeout = EVENTUALLY) {
  await page.waitForFunction(fn, arg, { timeout, polling: 20 });
}

// The program's show now, changed by `change` and sent back as a "config" request.
async function changeShow(page, change) {
  const state = await call(page, 'state');
  const show = state.Config;
  change(show);
  return call(page, 'api', { Op: 'config', Config: show, Rev: state.Rev });
}

// Changes the program's show and waits until the page has drawn the change.
async function changeShowDrawn(page, change) {
  const reply = await changeShow(page, change);
  await until(page, (rev) => __vedadTest.state && __vedadTest.state.Rev >= rev && __vedadTest.show, reply.Rev);
}

// Holds every /api request whose body matches `match` until release() is called.
async function hold(page, match = () => true) {
  let open;
  const gate = new Promise((r) => (open = r));
  const held = [];
  await page.route('**/api', async (route) => {
    const body = JSON.parse(route.request().postData() || '{}');
    if (match(body)) {
      held.push(body);
      await gate;
    }
    await route.fallback().catch(() => {});
  });
  return {
    held,
    // Lets the held requests and every later one through.
    release: () => open(),
  };
}

// Replaces fields of every state the page receives (to show states the rig cannot reach here).
async function patchState(page, fields) {
  await page.route(/\/(state|api)(\?|$)/, async (route) => {
    try {
      const reply = await route.fetch();
      if (reply.status() !== 200) return await route.fulfill({ response: reply }); // refusals pass unchanged
      const state = await reply.json();
      for (const [k, v] of Object.entries(fields)) {
        if (typeof v === 'object' && v && !Array.isArray(v)) Object.assign(state[k], v);
        else state[k] = v;
      }
      await route.fulfill({ response: reply, json: state });
    } catch {
      // the page closed while the request was on its way
    }
  });
}

// One program and one browser for a whole test file: started before its first test, stopped
// after its last. The tests open their pages on `.browser`.
function session() {
  const { before, after, afterEach } = require('node:test');
  const s = { program: null, browser: null };
  before(async () => {
    s.program = await start();
    s.browser = await launch();
  });
  // A test's pages go with it: one left open keeps polling, and on a slow machine its own
  // work (a key-art upload, say) lands in the middle of the next test.
  afterEach(async () => {
    for (const context of s.browser?.contexts() ?? []) await context.close();
  });
  after(async () => {
    await s.browser?.close();
    await s.program?.stop();
  });
  return s;
}

module.exports = { URL, MARKER, chromiumPath, changeShow, changeShowDrawn, hold, patchState, start, launch, session, open, shot, recordApi, call, until, sleep, eventually };
