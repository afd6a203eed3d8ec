// The stage picture in the page against the real program: the same haze on every load,
// blackout, the fixture limit, the pixel-ratio cap and the skipped redraws.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

let program, browser;
before(async () => {
  program = await h.start();
  browser = await h.launch();
});
after(async () => {
  await browser?.close();
  await program?.stop();
});

// Draws the given lamps on the page's stage canvas and returns a hash of its pixels and
// the pixels at the given points, all in one task so no poll comes between.
function render(p, lamps, points = []) {
  return p.evaluate(
    ([ls, pts]) => {
      __vedadTest.renderStage(ls);
      const canvas = document.querySelector('canvas');
      const ctx = canvas.getContext('2d');
      const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
      let hash = 2166136261;
      for (let k = 0; k < data.length; k++) hash = Math.imul(hash ^ data[k], 16777619) >>> 0;
      return { hash, width: canvas.width, height: canvas.height, at: pts.map(([x, y]) => [...ctx.getImageData(x, y, 1, 1).data]) };
    },
    [lamps, points],
  );
}

const lamp = (R, G, B, Dim, W = 0) => ({ R, G, B, W, Dim });
const rig = (n, dim) => Array.from({ length: n }, (_, i) => lamp(i % 2, 0.5, 1 - (i % 2), dim));

test('the same haze on every load, blackout without beams, at most 16 fixtures', async () => {
  const dark = rig(2, 0);
  const first = await h.open(browser);
  const a = await render(first, dark);
  const second = await h.open(browser);
  const b = await render(second, dark);
  assert.equal(a.hash, b.hash, 'haze and dust are the same on two loads');

  // Blackout: the picture does not depend on the colours, so no beam is drawn; the
  // fixtures are still there.
  const size = await first.evaluate(() => [document.querySelector('canvas').clientWidth, document.querySelector('canvas').clientHeight]);
  const [w, hh] = size;
  const body = [Math.round(w / 4), Math.round(0.178 * hh + 8)];
  const beam = [Math.round(w * 0.4525), Math.round(0.491 * hh)]; // halfway along the first beam
  const coloured = await render(first, [lamp(1, 0, 0, 0), lamp(0, 0, 1, 0)], [body, beam]);
  assert.equal(coloured.hash, a.hash);
  const none = await render(first, [], [body, beam]);
  assert.notDeepEqual(none.at[0], coloured.at[0], 'a dark fixture is still drawn');
  assert.deepEqual(coloured.at[1], none.at[1], 'no beam in blackout');
  const lit = await render(first, [lamp(1, 0, 0, 1), lamp(0, 0, 1, 1)], [body, beam]);
  assert.ok(lit.at[1][0] > coloured.at[1][0] + 20, `a lit beam shows: ${lit.at[1]} against ${coloured.at[1]}`);

  const twenty = await render(first, rig(20, 0.8));
  const sixteen = await render(first, rig(16, 0.8));
  assert.equal(twenty.hash, sixteen.hash, 'only the first 16 lamps are drawn');
  await h.shot(first, 'stage-16');
});

test('white lightens every component, and the pixel ratio is capped at 2', async () => {
  const p = await h.open(browser, { width: 1440, height: 900 });
  const ctx = await browser.newContext({ viewport: { width: 1000, height: 700 }, deviceScaleFactor: 3 });
  const dense = await ctx.newPage();
  await dense.goto(h.URL);
  await dense.waitForFunction(() => document.body.classList.contains('ready'));
  const r = await render(dense, rig(2, 0.5));
  const css = await dense.evaluate(() => [document.querySelector('canvas').clientWidth, document.querySelector('canvas').clientHeight]);
  assert.deepEqual([r.width, r.height], css.map((v) => Math.round(v * 2)));
  await ctx.close();

  // Pink (255, 128, 128) is the same picture as red with half white.
  const pink = await render(p, [lamp(1, 0.5, 0.5, 1)]);
  const red = await render(p, [lamp(1, 0, 0, 1, 0.5)]);
  assert.equal(pink.hash, red.hash);
});

test('two identical polls draw once; a resize draws again', async () => {
  const p = await h.open(browser);
  await h.until(p, () => __vedadTest.renderStage.draws > 0);
  const before = await p.evaluate(() => __vedadTest.renderStage.draws);
  const polls = await p.evaluate(async () => {
    const seen = new Set();
    for (let k = 0; k < 20; k++) {
      seen.add(__vedadTest.state);
      await new Promise((r) => setTimeout(r, 30));
    }
    return seen.size;
  });
  assert.ok(polls >= 3, `several polls arrived (${polls})`);
  assert.equal(await p.evaluate(() => __vedadTest.renderStage.draws), before);
  await p.setViewportSize({ width: 1200, height: 800 });
  await h.until(p, (n) => __vedadTest.renderStage.draws > n, before);
});

// Times one drawing of the same scene at 1440 × 900 in the page's own canvas.
async function timeStage(p, rigs) {
  return p.evaluate((sets) => {
    const canvas = document.querySelector('canvas');
    Object.assign(canvas.style, { position: 'fixed', left: '0', top: '0', width: '1440px', height: '900px', zIndex: 10 });
    const ctx = canvas.getContext('2d');
    const out = [];
    for (const lamps of sets) {
      const t = [];
      for (let k = 0; k < 6; k++) {
        if (lamps[0].Dim > 0) lamps[0].Dim = 0.4 + k / 10;
        else lamps[0].R = k / 10;
        const start = performance.now();
        __vedadTest.renderStage(lamps);
        ctx.getImageData(0, 0, 1, 1);
        t.push(performance.now() - start);
      }
      out.push(t.slice(1).sort((x, y) => x - y)[2]);
    }
    return { out, haze: __vedadTest.renderStage.hazeTime };
  }, rigs);
}

test('stage drawing time with several scenes, at pixel ratio 1 and 2', async () => {
  const scenes = [rig(16, 1), rig(8, 0.6), Array.from({ length: 12 }, (_, i) => lamp(i / 12, 1 - i / 12, 0.3, (i % 4) / 3, i === 3 ? 0.5 : 0)), rig(16, 0)];
  for (const ratio of [1, 2]) {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, deviceScaleFactor: ratio });
    const p = await context.newPage();
    await p.goto(h.URL);
    await p.waitForFunction(() => document.body.classList.contains('ready'));
    const times = await timeStage(p, scenes);
    if (ratio === 1) await h.shot(p, 'stage-1440');
    console.log(`stage at 1440 × 900, pixel ratio ${ratio}: haze built in ${times.haze.toFixed(0)} ms; one drawing ${times.out.map((x) => x.toFixed(1)).join(' / ')} ms (16, 8, 12 lit fixtures, 16 dark)`);
    await context.close();
  }
});
