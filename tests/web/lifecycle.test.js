// The page's life beside the program: losing and regaining it, and quitting it.
'use strict';
const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

let browser;
after(() => browser?.close());

test('a stopped program shows the disconnected banner; a restarted one clears it without a reload', async () => {
  browser = browser || (await h.launch());
  let program = await h.start();
  const page = await h.open(browser);
  await page.evaluate(() => (window.loaded = true));
  await program.stop();
  const lost = Date.now();
  await h.until(page, () => !document.getElementById('fault').hidden);
  // From the next refused poll, not after a request's time-out of 5 s.
  assert.ok(Date.now() - lost < 5000, `banner after ${Date.now() - lost} ms`);
  assert.equal(await page.textContent('#fault'), 'KR570 Vedad 연결이 끊겼습니다. 앱을 다시 실행하세요.');
  program = await h.start({ dir: program.dir });
  await h.until(page, () => document.getElementById('fault').hidden && __vedadTest.state.Rev > 0);
  assert.equal(await page.evaluate(() => window.loaded), true, 'the page was not reloaded');
  await page.click('#pads .tile[data-scene="4"]');
  await h.until(page, () => __vedadTest.state.Panel.Active === 5);
  await page.context().close();
  await program.stop();
});

test('quit shows the closing heading, removes the header and stops all requests', async () => {
  browser = browser || (await h.launch());
  const program = await h.start();
  const page = await h.open(browser);
  await page.click('#settings');
  const seen = [];
  page.on('request', (r) => seen.push(r.url()));
  await page.click('#quit');
  await h.until(page, () => document.querySelector('h1.closed') !== null);
  assert.equal(await page.textContent('main'), 'KR570 Vedad을 종료했습니다.');
  assert.equal(await page.locator('header, footer').count(), 0);
  assert.equal(await page.evaluate(() => document.getElementById('modal').open), false);
  const { code } = await program.exited;
  assert.equal(code, 0);
  const after = seen.length;
  await h.sleep(600);
  assert.equal(seen.length, after, 'no request after the quit reply');
  assert.equal(seen.filter((u) => u.endsWith('/api')).length, 1);
  await h.shot(page, 'closed-1440');
  await page.context().close();
});

test('a request gives up after 5 s, a key-art upload after 15 s; ports are scanned every 5 s', async () => {
  browser = browser || (await h.launch());
  const program = await h.start();
  const page = await h.open(browser, { clock: true });
  const scans = [];
  page.on('request', (r) => r.url().endsWith('/ports') && scans.push(r));
  // The page's clock runs on while the test asks for its time: paused a little ahead of it, or
  // further ahead when the machine is slow enough that the time has passed by the pause.
  for (const ahead of [50, 1000, 10000]) {
    const at = await page.evaluate((a) => Date.now() + a, ahead);
    const paused = await page.clock.pauseAt(at).then(() => true, (e) => {
      if (ahead === 10000 || !/past/.test(e.message)) throw e;
      return false;
    });
    if (paused) break;
  }
  await h.sleep(100);
  for (const expected of [1, 2]) {
    const before = scans.length;
    await page.clock.runFor(5000);
    await h.eventually(() => scans.length > before);
    await h.sleep(50);
    assert.equal(scans.length - before, 1, `scan ${expected}`);
  }
  // The program never answers these.
  await page.route('**/api', (route) => {
    const op = JSON.parse(route.request().postData()).Op;
    if (op !== 'hang' && op !== 'panelArtV7') route.fallback();
  });
  const outcome = (op) => page.evaluate((o) => {
    window.outcome = 'pending';
    __vedadTest.request('api', { Op: o }).then(() => (window.outcome = 'answered'), (e) => (window.outcome = e.message));
  }, op);
  // What the request came to once the clock moved on; a time-out reaches the page's handler
  // on real time, which a loaded machine may take a while for.
  const after = async (ms, settled = false) => {
    await page.clock.runFor(ms);
    if (settled) await h.eventually(() => page.evaluate(() => window.outcome !== 'pending'));
    else await h.sleep(50);
    return page.evaluate(() => window.outcome);
  };
  await outcome('hang');
  assert.equal(await after(4900), 'pending');
  assert.equal(await after(200, true), '응답 시간이 초과되었습니다');
  await outcome('panelArtV7');
  assert.equal(await after(14900), 'pending');
  assert.equal(await after(200, true), '응답 시간이 초과되었습니다');
  await page.context().close();
  await program.stop();
});
