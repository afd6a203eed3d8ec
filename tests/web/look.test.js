// The look of the page against the real program: Korean lines break between words on a
// phone, every text is readable against its background, and the stage's full-screen button
// shows what it does next.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const web = h.session();

// The main view, then each dialog, opened by its button.
const DIALOGS = ['#presets', '#cues', '#patch', '#mapping', '#connect', '#settings', '#monitor', '#levels', '#new',
  '[data-group="0"] [data-act=details]'];

async function eachView(page, check) {
  const found = [];
  found.push(...(await check('main')));
  for (const open of DIALOGS) {
    await page.click(open);
    await h.until(page, () => document.getElementById('modal').open);
    await h.sleep(100);
    found.push(...(await check(open)));
    await page.click('#close');
  }
  return found;
}

test('at 390 × 844 no line of a label ends inside a word', async () => {
  const page = await h.open(web.browser, { width: 390, height: 844 });
  const broken = await eachView(page, (view) => page.evaluate((v) => {
    const out = [];
    const root = document.getElementById('modal').open ? document.getElementById('modal') : document.body;
    const walk = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walk.nextNode(); node; node = walk.nextNode()) {
      const el = node.parentElement;
      if (!el.getClientRects().length || el.closest('dialog:not([open]), option, script, style')) continue;
      for (const m of node.data.matchAll(/\S+/g)) {
        const range = document.createRange();
        range.setStart(node, m.index);
        range.setEnd(node, m.index + m[0].length);
        // A word on two lines has boxes at two heights.
        const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
        if (tops.size > 1) out.push(`${v}: "${m[0]}" in "${node.data.trim()}"`);
      }
    }
    return out;
  }, view));
  assert.deepEqual(broken, []);
  await page.context().close();
});

test('every text has a contrast of 4.5:1 (3:1 when large), but controls dimmed on purpose', async () => {
  const page = await h.open(web.browser);
  const low = await eachView(page, (view) => page.evaluate((v) => {
    const parse = (c) => {
      let m = c.match(/rgba?\(([\d.]+),? ([\d.]+),? ([\d.]+)(?:,? \/? ?([\d.]+))?\)/);
      if (m) return [+m[1], +m[2], +m[3], m[4] === undefined ? 1 : +m[4]];
      m = c.match(/color\(srgb ([\d.e-]+) ([\d.e-]+) ([\d.e-]+)(?: \/ ([\d.]+))?\)/);
      if (m) return [255 * m[1], 255 * m[2], 255 * m[3], m[4] === undefined ? 1 : +m[4]];
      return null;
    };
    const over = ([r, g, b, a], [R, G, B]) => [r * a + R * (1 - a), g * a + G * (1 - a), b * a + B * (1 - a)];
    const lum = (rgb) => {
      const [r, g, b] = rgb.map((x) => {
        const c = x / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const ratio = (a, b) => (Math.max(lum(a), lum(b)) + 0.05) / (Math.min(lum(a), lum(b)) + 0.05);
    // The backgrounds behind an element, nearest last: each a list of colours (a gradient is
    // judged by each of its colours). The stage's canvas counts as its dark back wall.
    const backgrounds = (el) => {
      const layers = [];
      for (let e = el; e; e = e.parentElement) {
        const st = getComputedStyle(e);
        const colours = [...st.backgroundImage.matchAll(/(rgba?\([^)]*\)|color\(srgb[^)]*\))/g)].map((m) => parse(m[1]));
        const own = parse(st.backgroundColor);
        if (colours.length) layers.push(colours);
        else if (own && own[3] > 0) layers.push([own]);
        if (e.id === 'stage') layers.push([[6, 7, 13, 1]]);
        if ((own && own[3] === 1 && !colours.length) || e.id === 'stage') break;
        if (e.tagName === 'DIALOG') break;
      }
      return layers;
    };
    const out = [];
    const root = document.getElementById('modal').open ? document.getElementById('modal') : document.body;
    const walk = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walk.nextNode(); node; node = walk.nextNode()) {
      const el = node.parentElement;
      if (!node.data.trim() || !el.getClientRects().length || el.closest('option, script, style, [hidden]')) continue;
      // Dimmed on purpose: unavailable buttons and the controls of a dark group.
      if (el.closest('button:disabled, .group:not(.lit) > :not(:first-child)')) continue;
      const st = getComputedStyle(el);
      if (st.visibility === 'hidden') continue;
      let opacity = 1;
      for (let e = el; e; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
      const fg = parse(st.color);
      fg[3] *= opacity;
      // Flatten the backgrounds from the farthest, trying every colour of a gradient.
      let behind = [[14, 15, 18]];
      for (const layer of backgrounds(el).reverse()) behind = behind.flatMap((b) => layer.map((c) => over(c, b)));
      const size = parseFloat(st.fontSize);
      const bold = Number(st.fontWeight) >= 700;
      const need = size >= 24 || (bold && size >= 18.66) ? 3 : 4.5;
      const worst = Math.min(...behind.map((b) => ratio(over(fg, b), b)));
      if (worst < need) out.push(`${v}: "${node.data.trim().slice(0, 30)}" ${worst.toFixed(2)}:1 (${st.color} at ${size}px)`);
    }
    return out;
  }, view));
  assert.deepEqual(low, []);
  await page.context().close();
});

test('the full-screen button shows the shrink icon and says so while the stage is expanded', async () => {
  const page = await h.open(web.browser);
  const button = () => page.evaluate(() => [document.querySelector('#expand use').getAttribute('href'), document.getElementById('expand').title]);
  assert.deepEqual(await button(), ['i.svg#maximize-2', '무대 확대']);
  await page.click('#expand');
  await h.until(page, () => document.fullscreenElement && document.querySelector('#expand use').getAttribute('href').endsWith('shrink'));
  assert.deepEqual(await button(), ['i.svg#shrink', '무대 축소']);
  // The picture for the eye: the stage drawn at its full-screen size.
  await page.evaluate(() => __vedadTest.stageTiming(__vedadTest.state.Lamps));
  await h.shot(page, 'stage-expanded');
  await page.click('#expand');
  await h.until(page, () => !document.fullscreenElement && document.querySelector('#expand use').getAttribute('href').endsWith('maximize-2'));
  assert.deepEqual(await button(), ['i.svg#maximize-2', '무대 확대']);
  await page.context().close();
});
