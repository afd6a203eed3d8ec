// Fixed lamp sets drawn on the stage at fixed sizes and pixel ratios, as the page shows them.
// Run as a script (tests/web/run build/kr570-vedad ./stage-refs.js) it writes the pictures into
// stage-refs/; the committed ones are the reference the stage drawing is compared with, so
// write them again only when the picture is meant to change.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');

const DIR = path.join(__dirname, 'stage-refs');
const lamp = (R, G, B, Dim, W = 0) => ({ R, G, B, W, Dim });

const sets = {
  blackout: Array.from({ length: 16 }, (_, i) => lamp(i % 3 === 0 ? 1 : 0, 0.4, 1, 0)),
  two: [lamp(1, 0.2, 0.1, 0.81), lamp(0.1, 0.4, 1, 0.36)],
  sixteen: Array.from({ length: 16 }, (_, i) => lamp((i * 5 % 16) / 15, (i * 11 % 16) / 15, 1 - i / 15, [1, 0.6, 0.25, 0.9][i % 4], i === 7 ? 0.5 : 0)),
  white: [lamp(1, 0, 0, 1, 1), lamp(1, 0, 0, 1, 0.5), lamp(1, 1, 1, 0.7), lamp(0, 0, 1, 0.5, 0.3)],
};
// [css width, css height, pixel ratio]
const sizes = [[400, 155, 1], [400, 155, 2]];
const file = (name, [w, hh, d]) => path.join(DIR, `${name}-${w}x${hh}@${d}.png`);

// A page at the given pixel ratio whose stage canvas sits alone at the top left at w × h and
// gets no more states, so only the lamps given to `draw` reach it.
async function stagePage(browser, [w, hh, d], prepare = async () => {}) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, deviceScaleFactor: d });
  await prepare(context);
  const page = await context.newPage();
  await page.goto(h.URL);
  await page.waitForFunction(() => document.body.classList.contains('ready'));
  // Never answered: once the next poll is held here, the one that was in flight has come back
  // and no state can reach the stage any more (on a slow machine its reply may come late).
  let held;
  const blocked = new Promise((r) => (held = r));
  await page.route(/\/state/, () => held());
  await blocked;
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.evaluate(([cw, ch]) => {
    for (const canvas of document.querySelectorAll('#stage canvas, #stage .shade')) Object.assign(canvas.style, { position: 'fixed', left: '0', top: '0', width: cw + 'px', height: ch + 'px', zIndex: 100 });
  }, [w, hh]);
  return {
    page,
    // The stage as shown, in device pixels, as PNG.
    async draw(lamps) {
      await page.evaluate((ls) => __vedadTest.renderStage(ls), lamps);
      return page.screenshot({ clip: { x: 0, y: 0, width: w, height: hh }, animations: 'disabled' });
    },
    close: () => context.close(),
  };
}

// Compares two PNGs of the same size in the page: the largest difference of any channel of
// any pixel, and the share of pixels whose largest channel difference exceeds `limit`.
async function compare(page, a, b, limit) {
  return page.evaluate(async ([x, y, lim]) => {
    const decode = async (b64) => {
      const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], { type: 'image/png' }));
      const c = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d', { willReadFrequently: true });
      c.drawImage(bitmap, 0, 0);
      return c.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const [p, q] = await Promise.all([decode(x), decode(y)]);
    if (p.width !== q.width || p.height !== q.height) return { size: [p.width, p.height, q.width, q.height] };
    let max = 0;
    let over = 0;
    for (let k = 0; k < p.data.length; k += 4) {
      const d = Math.max(Math.abs(p.data[k] - q.data[k]), Math.abs(p.data[k + 1] - q.data[k + 1]), Math.abs(p.data[k + 2] - q.data[k + 2]));
      if (d > max) max = d;
      if (d > lim) over++;
    }
    return { max, share: over / (p.width * p.height) };
  }, [a.toString('base64'), b.toString('base64'), limit]);
}

module.exports = { sets, sizes, file, stagePage, compare };

if (require.main === module) {
  (async () => {
    const program = await h.start();
    const browser = await h.launch();
    fs.mkdirSync(DIR, { recursive: true });
    for (const size of sizes) {
      const p = await stagePage(browser, size);
      for (const [name, lamps] of Object.entries(sets)) fs.writeFileSync(file(name, size), await p.draw(lamps));
      await p.close();
    }
    await browser.close();
    await program.stop();
  })().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}
