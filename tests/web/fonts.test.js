// Korean is drawn with a real Korean font on the page and in the painted key pictures, not as
// missing-glyph boxes: a missing font draws every Hangul syllable as the same box.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const web = h.session();

test('the page draws its Korean labels with NanumGothic', async () => {
  const page = await h.open(web.browser);
  const label = await page.evaluate(() => {
    const hangul = /[\uac00-\ud7a3]/;
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const el = n.parentElement;
      if (hangul.test(n.data) && el.getClientRects().length) {
        el.dataset.fontProbe = '';
        return n.data.trim();
      }
    }
    return null;
  });
  assert.ok(label, 'the page shows Korean text');
  // The browser's own account of the fonts that drew the element's text.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('DOM.enable');
  await cdp.send('CSS.enable');
  const { root } = await cdp.send('DOM.getDocument');
  const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: '[data-font-probe]' });
  const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
  assert.ok(
    fonts.some((f) => /nanum/i.test(f.familyName + f.postScriptName) && f.glyphCount > 0),
    `${label}: ${JSON.stringify(fonts)}`,
  );
  await page.context().close();
});

test('a painted key picture draws Hangul glyphs from NanumGothic', async () => {
  const page = await h.open(web.browser);
  const result = await page.evaluate(() => {
    const fonts = new Set();
    const desc = Object.getOwnPropertyDescriptor(CanvasRenderingContext2D.prototype, 'font');
    Object.defineProperty(CanvasRenderingContext2D.prototype, 'font', {
      configurable: true,
      get: desc.get,
      set(v) {
        fonts.add(v);
        desc.set.call(this, v);
      },
    });
    const paint = (Name) => {
      const c = document.createElement('canvas');
      c.width = c.height = 85;
      const f = { Name, Icon: 'sun', A: '#4b82ff', B: '', Action: 'x', Number: 0 };
      __vedadTest.KeyArt.draw(c, __vedadTest.KeyArt.face(f), __vedadTest.KeyArt.number(f), false);
      return Array.from(c.getContext('2d').getImageData(0, 0, 85, 85).data).join();
    };
    const pictures = { jo: paint('조'), myeong: paint('명'), none: paint(''), both: paint('조명') };
    Object.defineProperty(CanvasRenderingContext2D.prototype, 'font', desc);
    return { fonts: [...fonts], pictures };
  });
  assert.ok(
    result.fonts.some((f) => f.includes('"NanumGothic"')),
    `the painter names NanumGothic: ${result.fonts}`,
  );
  const p = result.pictures;
  assert.notEqual(p.jo, p.none, 'the label leaves ink');
  assert.notEqual(p.jo, p.myeong, 'two syllables are two glyphs, not the same box');
  assert.notEqual(p.both, p.jo);
  await page.context().close();
});
