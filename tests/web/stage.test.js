// The stage picture in the page against the real program: the drawing against reference
// pictures of fixed lamp sets, blackout, the fixture limit, white, the pixel-ratio cap, the
// skipped redraws, crossing beams, levels on a large rig, the light layer's size and the
// expanded stage on a phone.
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

// Counts over a PNG of the stage, decoded in the page: the sum of all channels, the pixels
// above the floor and the page's shade (the top 70 %) whose red and green are equal but not
// white, with less blue (light cut at white before the haze darkened it), and those that are
// warm (red over green over blue).
const survey = (page, png) => page.evaluate(async (b64) => {
  const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], { type: 'image/png' }));
  const { width, height } = bitmap;
  const c = new OffscreenCanvas(width, height).getContext('2d', { willReadFrequently: true });
  c.drawImage(bitmap, 0, 0);
  const px = c.getImageData(0, 0, width, height).data;
  const out = { pixels: width * height, sum: 0, flat: 0, warm: 0 };
  for (let k = 0; k < px.length; k += 4) {
    const [r, g, b] = [px[k], px[k + 1], px[k + 2]];
    out.sum += r + g + b;
    if (k / 4 >= 0.7 * height * width) continue;
    if (r >= 100 && r <= 235 && Math.abs(r - g) <= 3 && b < r - 20) out.flat++;
    if (r >= 100 && r > g + 8 && g > b + 8) out.warm++;
  }
  return out;
}, png.toString('base64'));

test('crossing warm-white beams stay warm light instead of a flat grey', async () => {
  const p = await refs.stagePage(web.browser, [800, 310, 1]);
  const warm = lamp(1, 0.82, 0.55, 1);
  const { pixels, flat, warm: warmLit } = await survey(p.page, await p.draw([warm, warm, warm, warm]));
  assert.ok(flat < 0.002 * pixels, `${flat} flat grey pixels`);
  assert.ok(warmLit > 0.05 * pixels, `${warmLit} warm pixels`);
  await p.close();
});

test('levels stay readable on 16 fixtures: the glows shrink with the level', async () => {
  const p = await refs.stagePage(web.browser, [800, 310, 1]);
  const brightness = async (dim) => (await survey(p.page, await p.draw(Array.from({ length: 16 }, () => lamp(1, 1, 1, dim))))).sum;
  const dark = await brightness(0);
  const full = (await brightness(1)) - dark;
  const share = {};
  for (const dim of [0.1, 0.25, 0.5]) share[dim] = ((await brightness(dim)) - dark) / full;
  const what = JSON.stringify(share);
  // (Drawn with the glows of full size: 51 % at 10 %, 71 % at 25 %.)
  assert.ok(share[0.1] <= 0.3 && share[0.25] <= 0.45, what);
  assert.ok(share[0.1] < share[0.25] - 0.1 && share[0.25] < share[0.5] - 0.1 && share[0.5] < 0.9, what);
  await p.close();
});

test('the light layer follows the canvas; expanded on a phone the stage keeps its width to height', async () => {
  const sized = async (w, hh, d) => {
    const p = await refs.stagePage(web.browser, [w, hh, d]);
    const drawn = await p.page.evaluate(() => __vedadTest.renderStage([{ R: 1, G: 0, B: 0, W: 0, Dim: 0.5 }]));
    await p.close();
    return drawn;
  };
  for (const d of [1, 2]) {
    const drawn = await sized(560, 216, d);
    assert.deepEqual([drawn.width, drawn.height, ...drawn.light], [560 * d, 216 * d, 560, 216], `a pixel per displayed pixel at ratio ${d}`);
  }
  const full = await sized(1440, 900, 2);
  assert.ok(full.light[0] * full.light[1] <= 144000 && Math.abs(full.light[0] / full.light[1] - 1.6) < 0.01, `fewer on a large canvas: ${full.light}`);

  const context = await web.browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  const phone = await context.newPage();
  await phone.goto(h.URL);
  await phone.waitForFunction(() => document.body.classList.contains('ready'));
  await phone.click('#expand');
  await phone.waitForFunction(() => document.fullscreenElement);
  await h.until(phone, () => document.querySelector('#stage canvas').clientHeight < 300);
  const box = await phone.evaluate(() => {
    const r = document.querySelector('#stage canvas').getBoundingClientRect();
    const stage = document.getElementById('stage').getBoundingClientRect();
    return [r.width, r.height, r.top + r.height / 2, stage.width, stage.top + stage.height / 2];
  });
  const [w, hh, middle, stageWidth, stageMiddle] = box;
  assert.ok(Math.abs(w - stageWidth) < 3 && Math.abs(hh - w * 9 / 16) < 1 && Math.abs(middle - stageMiddle) < 1, `the full width, 16:9, in the middle: ${box}`);
  await h.shot(phone, 'stage-expanded-390');
  await context.close();
});
