// The stage picture in the page against the real program: the drawing against reference
// pictures of fixed lamp sets, blackout, the fixture limit, white, the pixel-ratio cap and the
// skipped redraws.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness');
const refs = require('./stage-refs');

const web = h.session();

const lamp = (R, G, B, Dim, W = 0) => ({ R, G, B, W, Dim });
const rig = (n, dim) => Array.from({ length: n }, (_, i) => lamp(i % 2, 0.5, 1 - (i % 2), dim));

// The light is drawn on layers at their own resolutions and added in another order than the
// reference picture was: 8-bit rounding of the half-strength lens glows and of the masks moves
// most pixels by a level or two, and the bilinear steps move the edges of the cones and the
// lenses by a few more: at most 26 levels, and under 3 % of the pixels beyond 4. A wrong shape,
// colour, strength or place moves pixels by far more (the pale pool missing: 66 levels; red
// and green swapped: 200, and 44 % of the pixels beyond 16), so: no channel of any pixel more
// than 32 levels off, and at most 4 % of the pixels more than 4.
const WORST = 32;
const NEAR = 4;
const SHARE = 0.04;

test('the drawing matches the reference pictures of fixed lamp sets at both pixel ratios', async () => {
  for (const size of refs.sizes) {
    const p = await refs.stagePage(web.browser, size);
    for (const [name, lamps] of Object.entries(refs.sets)) {
      const png = await p.draw(lamps);
      const ref = fs.readFileSync(refs.file(name, size));
      const worst = await refs.compare(p.page, png, ref, WORST);
      const near = await refs.compare(p.page, png, ref, NEAR);
      const what = `${name} at ${size.join(' × ')}: ${worst.max} levels at most, ${(100 * near.share).toFixed(2)} % beyond ${NEAR}`;
      assert.equal(worst.size, undefined, `${name}: the picture has the reference's size`);
      assert.ok(worst.max <= WORST && near.share <= SHARE, what);
    }
    await p.close();
  }
});

test('the same haze on every load; blackout ignores the colours; at most 16 fixtures; white lightens', async () => {
  const size = refs.sizes[1];
  const first = await refs.stagePage(web.browser, size);
  const second = await refs.stagePage(web.browser, size);
  const dark = rig(2, 0);
  assert.ok((await first.draw(dark)).equals(await second.draw(dark)), 'haze and dust are the same on two loads');
  assert.ok((await first.draw([lamp(1, 0, 0, 0), lamp(0, 0, 1, 0)])).equals(await second.draw(dark)), 'no light in blackout');
  assert.ok((await first.draw(rig(20, 0.8))).equals(await second.draw(rig(16, 0.8))), 'only the first 16 lamps are drawn');
  // Pink (255, 128, 128) is the same picture as red with half white.
  assert.ok((await first.draw([lamp(1, 0.5, 0.5, 1)])).equals(await second.draw([lamp(1, 0, 0, 1, 0.5)])));
  const lit = await first.draw(rig(2, 1));
  const diff = await refs.compare(first.page, lit, await first.draw(dark), 40);
  assert.ok(diff.share > 0.05, `lit lamps light the stage: ${diff.share}`);
  await first.close();
  await second.close();
});

test('the pixel ratio is capped at 2', async () => {
  const context = await web.browser.newContext({ viewport: { width: 1000, height: 700 }, deviceScaleFactor: 3 });
  const dense = await context.newPage();
  await dense.goto(h.URL);
  await dense.waitForFunction(() => document.body.classList.contains('ready'));
  const drawn = await dense.evaluate(() => __vedadTest.renderStage([{ R: 1, G: 0, B: 0, W: 0, Dim: 0.3 }]));
  const css = await dense.evaluate(() => [document.querySelector('canvas').clientWidth, document.querySelector('canvas').clientHeight]);
  assert.deepEqual([drawn.width, drawn.height], css.map((v) => Math.round(v * 2)));
  await context.close();
});

test('two identical polls draw once; a resize draws again', async () => {
  const p = await h.open(web.browser);
  await h.until(p, () => __vedadTest.renderStage.draws > 0);
  const before = await p.evaluate(() => __vedadTest.renderStage.draws);
  let polls = 0;
  p.on('request', (r) => r.url().includes('/state?') && polls++);
  assert.ok(await h.eventually(() => polls >= 3), `several polls arrived (${polls})`);
  assert.equal(await p.evaluate(() => __vedadTest.renderStage.draws), before);
  await p.setViewportSize({ width: 1200, height: 800 });
  await h.until(p, (n) => __vedadTest.renderStage.draws > n, before);
  await h.shot(p, 'stage-1200');
  assert.deepEqual(p.errors, []);
});
