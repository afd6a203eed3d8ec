// The key-art painter in the page against the real program: faces and numbers, fixed
// geometry checked in pixels, the whole catalog painted and encoded, and its upload.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const web = h.session();

const changeShow = h.changeShowDrawn;

const F = (Icon, Number = 0, extra = {}) => ({ Name: '이름', Icon, A: '#4b82ff', B: '', Action: 'x', Number, ...extra });

// Every text the painter writes for one face, in order.
function texts(p, face, lit = false) {
  return p.evaluate(
    ([f, l]) => {
      const seen = [];
      const fill = CanvasRenderingContext2D.prototype.fillText;
      CanvasRenderingContext2D.prototype.fillText = function (t, ...rest) {
        seen.push(t);
        return fill.call(this, t, ...rest);
      };
      const c = document.createElement('canvas');
      c.width = c.height = 85;
      try {
        __vedadTest.KeyArt.draw(c, __vedadTest.KeyArt.face(f), __vedadTest.KeyArt.number(f), l);
      } finally {
        CanvasRenderingContext2D.prototype.fillText = fill;
      }
      return seen;
    },
    [face, lit],
  );
}

// The RGBA pixels of a face drawn on an 85 × 85 canvas at the given points.
function pixels(p, face, points, lit = false) {
  return p.evaluate(
    ([f, pts, l]) => {
      const c = document.createElement('canvas');
      c.width = c.height = 85;
      const ctx = c.getContext('2d');
      ctx.fillStyle = '#123456';
      ctx.fillRect(0, 0, 85, 85);
      __vedadTest.KeyArt.draw(c, __vedadTest.KeyArt.face(f), __vedadTest.KeyArt.number(f), l);
      return pts.map(([x, y]) => [...ctx.getImageData(x, y, 1, 1).data]);
    },
    [face, points, lit],
  );
}

const near = (got, want, tolerance, what) =>
  assert.ok(want.every((v, i) => Math.abs(got[i] - v) <= tolerance), `${what}: ${got} is not near ${want}`);

test('faces and numbers: command table, addresses, positions and values', async () => {
  const p = await h.open(web.browser);
  const cases = await p.evaluate(() => {
    const f = (Icon, Number, Action = '', B = '') => ({ Name: 'n', Icon, A: '#112233', B, Action, Number });
    return {
      down: __vedadTest.KeyArt.face(f('command', 4, 'down')),
      leftdown: __vedadTest.KeyArt.face(f('command', 4, 'leftdown')).label,
      unknown: __vedadTest.KeyArt.face(f('command', 4, 'nothing')),
      plain: __vedadTest.KeyArt.face(f('orbit', 1, '1', '')),
      two: __vedadTest.KeyArt.face(f('orbit', 1, '1', '#445566')).last,
      numbers: [
        __vedadTest.KeyArt.number(f('group', 17)),
        __vedadTest.KeyArt.number(f('dark-group', -3)),
        __vedadTest.KeyArt.number(f('back', 0)),
        __vedadTest.KeyArt.number(f('blackout', 9)),
        __vedadTest.KeyArt.number(f('orbit', 1)),
        __vedadTest.KeyArt.number(f('orbit', 0)),
        __vedadTest.KeyArt.number(f('tap', 2)),
        __vedadTest.KeyArt.number(f('percent', 0)),
        __vedadTest.KeyArt.number(f('cue-name', 5)),
      ],
    };
  });
  assert.deepEqual(cases.down, { label: '전체 \u22125%', icon: 'down', first: '#bafa57', last: '#bafa57' });
  assert.equal(cases.leftdown, '그룹1 \u22125%');
  assert.deepEqual(cases.unknown, { label: '미지정', icon: 'empty', first: '#62687d', last: '#62687d' });
  assert.deepEqual(cases.plain, { label: 'n', icon: 'orbit', first: '#112233', last: '#112233' });
  assert.equal(cases.two, '#445566');
  assert.deepEqual(cases.numbers, ['A017', 'G03', '전체', 'A009', 0, -1, -3, -1, 4]);

  // Badges, cue headers, the output key and the label cut.
  assert.deepEqual((await texts(p, F('orbit', 1))).slice(0, 1), ['01']);
  assert.deepEqual(await texts(p, F('orbit', 0)), ['이름']);
  assert.deepEqual(await texts(p, F('group', 17)), ['A017', '이름']);
  assert.equal((await texts(p, F('cue-current', 5), true))[0], '05 현재·대기');
  assert.equal((await texts(p, F('cue-name', 5)))[0], '05 ');
  assert.equal((await texts(p, F('cue-name', 0)))[0], '큐 리스트');
  assert.deepEqual(await texts(p, F('dmx', 0, { Name: 'DMX 대기 · 연결', A: '#ff3049' })), ['DMX', '대기', '연결']);
  const long = await texts(p, F('orbit', 1, { Name: '아주 긴 이름을 가진 무대 조명 장면 하나' }));
  assert.ok(long[1].endsWith('…'), long[1]);
  const card = await texts(p, F('cue-name', 3, { Name: '가'.repeat(200) }));
  assert.ok(card.length > 2 && card.at(-1).endsWith('…') && card.slice(1, -1).every((l) => !l.includes(' ')), card.join('|'));
  // At 13 px a card holds floor(58 / 14) = 4 lines: the header, then all four, the last cut.
  assert.equal(card.length, 5, card.join('|'));
});

test('fixed geometry in pixels: tap dots, the colour gradient, blank keys', async () => {
  const p = await h.open(web.browser);
  const dots = await pixels(p, F('tap', 2, { A: '#ffad32', Name: '120 BPM' }), [[21, 47], [35, 47], [49, 47], [63, 47]]);
  near(dots[0], [0xbc, 0xff, 0x57, 255], 24, 'first dot');
  near(dots[1], [0xbc, 0xff, 0x57, 255], 24, 'second dot');
  near(dots[2], [0x18, 0x15, 0x0d, 255], 12, 'third dot');
  near(dots[3], [0x18, 0x15, 0x0d, 255], 12, 'fourth dot');
  // While the music leads, the tap key says so and lights all four dots whatever was tapped.
  const music = F('music', 0, { A: '#ffad32', Name: '128 BPM' });
  assert.deepEqual(await texts(p, music), ['\u266a MUSIC', '128 BPM']);
  for (const [k, d] of (await pixels(p, music, [[21, 47], [35, 47], [49, 47], [63, 47]])).entries()) near(d, [0x35, 0xd5, 0xfc, 255], 24, `music dot ${k}`);

  // "#4b82ff" runs from 30 % toward white at the top through itself at mid height.
  const colour = await pixels(p, F('color', 6, { A: '#4b82ff' }), [[42, 10], [42, 25], [42, 40]]);
  const top = [0x4b, 0x82, 0xff].map((v) => v * 0.7 + 255 * 0.3);
  const expect = (y) => top.map((v, i) => v + (([0x4b, 0x82, 0xff][i] - v) * (y + 0.5)) / 42.5);
  for (const [k, y] of [10, 25, 40].entries()) near(colour[k].slice(0, 3), expect(y), 5, `colour at y ${y}`);

  const blank = await p.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = c.height = 255;
    const ctx = c.getContext('2d');
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, 255, 255);
    __vedadTest.KeyArt.draw(c, __vedadTest.KeyArt.face({ Name: '', Icon: 'blank', A: '#10121a', B: '', Action: '', Number: 3 }), 2, true);
    return ctx.getImageData(0, 0, 255, 255).data.every((v) => v === 0);
  });
  assert.ok(blank, 'a blank key is fully transparent');
});

// A show at every limit: 64 groups, scenes, presets and cues.
function largeShow(show) {
  const look = (k) => ({ Color: ['#ff4b56', '#4ded8b', '#4b82ff', '#ffde55'][k % 4], Level: 80, White: 0, FX: 'none', Speed: 30, Muted: false });
  const icons = ['orbit', 'sunset', 'waves', 'flower-2', 'trees', 'sun', 'moon-star', 'party-popper', 'flame', 'snowflake', 'gem', 'activity', 'rainbow', 'repeat-2', 'lightbulb'];
  const looks = () => Array.from({ length: 64 }, (_, g) => look(g));
  show.Groups = Array.from({ length: 64 }, (_, g) => `그룹 ${g + 1}`);
  show.Looks = looks();
  show.Scenes = Array.from({ length: 64 }, (_, n) => ({ Name: `씬 ${n + 1} 이름이 조금 긴 장면`, Icon: icons[n % icons.length], Looks: looks() }));
  show.Presets = Array.from({ length: 64 }, (_, n) => ({ Name: `프리셋 ${n + 1}`, Looks: looks(), Timing: show.Groups.map(() => ({ Beats: 0, AutoBPM: 0 })) }));
  show.Cues = Array.from({ length: 64 }, (_, n) => ({ Name: `큐 ${n + 1} 오프닝`, Preset: n + 1, Fade: n * 250 }));
  show.Active = 0;
}

// Paints the catalog through the page's own sync and returns what was sent and how long it took.
function paintCatalog(p) {
  return p.evaluate(async () => {
    const long = [];
    const watch = new PerformanceObserver((list) => list.getEntries().forEach((e) => long.push(e.duration)));
    watch.observe({ type: 'longtask' });
    const faces = (await __vedadTest.request('art')).Faces;
    // The upload is caught on its way out; its body is read once the clock has stopped.
    const send = window.fetch;
    let upload = null;
    let painted = 0;
    const start = performance.now();
    window.fetch = async (url, init) => {
      if (init && typeof init.body === 'string' && init.body.startsWith('{"Op":"panelArtV7"')) {
        painted = performance.now() - start;
        upload = init.body;
      }
      return send(url, init);
    };
    try {
      await __vedadTest.syncArt(true);
    } finally {
      window.fetch = send;
    }
    await new Promise((r) => setTimeout(r, 50));
    watch.disconnect();
    const images = JSON.parse(upload).Images;
    const sizes = [];
    for (const data of images) {
      if (!data) {
        sizes.push(0);
        continue;
      }
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/jpeg' }));
      sizes.push(bitmap.width === bitmap.height ? bitmap.width : -1);
    }
    const bytes = images.reduce((n, d) => n + d.length, 0);
    return { faces, sizes, painted, longest: Math.max(0, ...long), bytes, error: document.getElementById('error').hidden ? document.getElementById('toast').textContent : document.getElementById('error').textContent };
  });
}

function checkCatalog(result) {
  const { faces, sizes } = result;
  assert.equal(sizes.length, faces.length * 2);
  faces.forEach((f, i) => {
    const want = f.Icon === 'blank' ? [0, 0] : f.Icon === 'tap' ? [85, 0] : f.Icon === 'brand' ? [80, 80] : [85, 85];
    assert.deepEqual([sizes[2 * i], sizes[2 * i + 1]], want, `face ${i} ${f.Icon} ${f.Name}`);
  });
}

test('the catalog of the example show paints, encodes and uploads; the panel turns ready', async () => {
  const p = await h.open(web.browser);
  const result = await paintCatalog(p);
  checkCatalog(result);
  assert.equal(result.error, '키 디자인을 갱신했습니다');
  await h.until(p, () => __vedadTest.state.Panel.Ready);
  console.log(`example show: ${result.faces.length} faces painted in ${result.painted.toFixed(0)} ms, longest task ${result.longest.toFixed(0)} ms, ${result.bytes} Base64 bytes`);
});

test('an upload for an old generation is marked failed and not retried by itself', async () => {
  const p = await h.open(web.browser);
  // A renamed group makes the stored pictures stale.
  await changeShow(p, (show) => (show.Groups[0] = '새 이름'));
  await h.until(p, () => !__vedadTest.state.Panel.Ready);
  // A catalog answered for an older generation, with a dock present.
  await p.route('**/art', async (route) => {
    const reply = await route.fetch();
    const art = await reply.json();
    await route.fulfill({ response: reply, json: { ...art, ID: art.ID - 1 } });
  });
  const sent = h.recordApi(p);
  await h.patchState(p, { Input: { Dock: true, Error: '' } });
  await h.until(p, () => __vedadTest.artSync.failedArt !== 0);
  const [failed, art, message] = await p.evaluate(() => [__vedadTest.artSync.failedArt, __vedadTest.state.Panel.Art, document.getElementById('toast').textContent]);
  assert.equal(failed, art);
  assert.equal(message, '구성이 변경되었습니다');
  await h.sleep(1000);
  assert.equal(sent.filter((b) => b.Op === 'panelArtV7').length, 1, 'no automatic retry for the same generation');
});

// Unchanged polls draw nothing, so the end of a failed upload itself must start the one for
// the generation that came meanwhile.
test('an upload that fails after the generation moved on is followed by one for the new generation', async () => {
  const p = await h.open(web.browser);
  await changeShow(p, (show) => (show.Groups[0] = '새 이름'));
  await h.until(p, () => !__vedadTest.state.Panel.Ready);
  const first = await p.evaluate(() => __vedadTest.state.Panel.Art);
  // The first catalog is held until the show has changed again, and then answered as the
  // generation the sync started for, which the program refuses.
  let moved;
  const changed = new Promise((r) => (moved = r));
  let catalogs = 0;
  await p.route('**/art', async (route) => {
    if (catalogs++ > 0) return route.fallback();
    await changed;
    const reply = await route.fetch();
    await route.fulfill({ response: reply, json: { ...(await reply.json()), ID: first } });
  });
  const sent = h.recordApi(p);
  await h.patchState(p, { Input: { Dock: true, Error: '' } });
  await h.until(p, () => __vedadTest.artSync.syncing);
  await changeShow(p, (show) => (show.Groups[0] = '또 다른 이름'));
  await h.until(p, (art) => __vedadTest.state.Panel.Art > art, first);
  moved();
  await h.until(p, (art) => __vedadTest.artSync.failedArt === art, first);
  await h.until(p, () => __vedadTest.state.Panel.Ready);
  assert.equal(sent.filter((b) => b.Op === 'panelArtV7').length, 2);
  assert.equal(await p.evaluate(() => __vedadTest.artSync.failedArt), 0);
});

test('the catalog of a show at every limit paints, encodes and fits one upload', async () => {
  const p = await h.open(web.browser);
  await changeShow(p, largeShow);
  await h.until(p, () => __vedadTest.show.Cues && __vedadTest.show.Cues.length === 64);
  const result = await paintCatalog(p);
  checkCatalog(result);
  assert.equal(result.error, '키 디자인을 갱신했습니다', 'the upload fits the request limit');
  await h.until(p, () => __vedadTest.state.Panel.Ready);
  console.log(`large show: ${result.faces.length} faces painted in ${result.painted.toFixed(0)} ms, longest task ${result.longest.toFixed(0)} ms, ${result.bytes} Base64 bytes, upload: ${result.error}`);
});
