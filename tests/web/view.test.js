// The main view against the real program: the first state, the scene pads, the master slider,
// the group controls and the keyboard.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const web = h.session();

test('the first state draws the view with the example show', async () => {
  const page = await h.open(web.browser);
  assert.equal(await page.title(), 'KR570 Vedad · DMX512');
  assert.equal(await page.locator('#pads .tile').count(), 15);
  assert.equal(await page.textContent('#count'), '15');
  assert.equal(await page.textContent('#title'), '오로라');
  assert.equal(await page.textContent('#sceneID'), 'SCENE  01');
  assert.equal(await page.textContent('#output'), '미리보기');
  assert.equal(await page.textContent('#pct'), '80%');
  assert.deepEqual(await page.$$eval('#target option', (o) => o.map((x) => x.textContent)),
    ['전체 조명', 'A001 · 왼쪽 조명', 'A009 · 오른쪽 조명']);
  assert.deepEqual(await page.$$eval('#fade option', (o) => o.map((x) => x.textContent)),
    ['즉시', '0.3초', '0.5초', '0.8초', '1초', '1.5초', '2초', '3초', '5초', '10초']);
  assert.equal(await page.inputValue('#fade'), '800');
  assert.equal(await page.locator('#controls .group').count(), 2);
  assert.match(await page.textContent('#controls .group >> nth=0'), /왼쪽 조명.*A001/);
  assert.match(await page.textContent('#device'), /USB (미연결|포트 \d+개)/);
  assert.equal(await page.textContent('#connect'), '출력 연결');
  assert.equal(await page.locator('#pads .tile.selected').count(), 1);
  // Every data-ico element got its icon, and the sprite holds each one used.
  const ids = await page.$$eval('[data-ico]', (els) => els.map((e) => e.querySelector('svg use').getAttribute('href')));
  assert.ok(ids.length > 5 && ids.every((x) => x.startsWith('i.svg#')));
  assert.deepEqual(page.errors, []);
  await h.shot(page, 'main-1440');
  await page.setViewportSize({ width: 390, height: 844 });
  await h.shot(page, 'main-390');
  await page.context().close();
});

test('a scene pad runs its scene and the DMX of the state follows', async () => {
  const page = await h.open(web.browser);
  const before = await page.evaluate(() => __vedadTest.state.DMX.slice(0, 16));
  await page.click('#pads .tile[data-scene="1"]');
  await h.until(page, () => __vedadTest.state.Panel.Active === 2 && document.querySelector('#pads .tile[data-scene="1"]').classList.contains('selected'));
  assert.equal(await page.textContent('#title'), '선셋');
  assert.equal(await page.textContent('#sceneID'), 'SCENE  02');
  // The fade runs for 800 ms; afterwards fixture 1's red channel (A002) carries the new scene.
  await h.until(page, (old) => __vedadTest.state.DMX[1] !== old[1] && __vedadTest.state.DMX[1] > old[1], before);
  assert.equal(await page.locator('#pads .tile.selected').count(), 1);
  await page.context().close();
});

test('dragging the master slider behind a request in flight leaves one config with the newest value', async () => {
  const page = await h.open(web.browser);
  const sent = h.recordApi(page);
  const gate = await h.hold(page, (b) => b.Op === 'config');
  const box = await page.locator('#master').boundingBox();
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + 2, y);
  await page.mouse.down();
  for (let k = 1; k <= 30; k++) await page.mouse.move(box.x + 2 + ((box.width - 4) * k) / 30, y);
  const waiting = await page.evaluate(() => __vedadTest.queue.filter((j) => j.tag === 'master').length);
  assert.equal(waiting, 1, 'one master step waits behind the one in flight');
  assert.equal(gate.held.length, 1);
  await page.mouse.up();
  const first = gate.held[0];
  gate.release();
  await h.until(page, () => !__vedadTest.busy && __vedadTest.queue.length === 0 && __vedadTest.state.Config === null && __vedadTest.show.Master === 100);
  const configs = sent.filter((b) => b.Op === 'config');
  assert.equal(configs.length, 2);
  assert.equal(configs[1].Config.Master, 100);
  assert.ok(first.Config.Master < 100);
  // The waiting step was built when it was sent: on the revision the first one returned.
  assert.equal(configs[1].Rev, first.Rev + 1);
  assert.equal(await page.textContent('#pct'), '100%');
  await page.context().close();
});

test('two quick white changes of different groups both arrive', async () => {
  const page = await h.open(web.browser);
  const sent = h.recordApi(page);
  const setWhite = async (group, value) => {
    await page.click(`[data-group="${group}"] [data-act=details]`);
    await page.$eval('#white', (el, v) => {
      el.value = v;
      el.dispatchEvent(new Event('input', { bubbles: true }));
    }, value);
    await page.click('#ok');
  };
  const gate = await h.hold(page, (b) => b.Op === 'config');
  await setWhite(0, 40);
  await setWhite(1, 60);
  gate.release();
  await h.until(page, () => __vedadTest.show.Looks[0].White === 40 && __vedadTest.show.Looks[1].White === 60);
  const configs = sent.filter((b) => b.Op === 'config');
  assert.equal(configs.length, 2);
  assert.equal(configs[1].Rev, configs[0].Rev + 1);
  await page.context().close();
});

test('group controls send their requests and a switched-off group is dimmed', async () => {
  const page = await h.open(web.browser);
  const sent = h.recordApi(page);
  await page.click('[data-group="1"] [data-act=color][data-value="#ff4b56"]');
  await page.selectOption('[data-group="0"] [data-act=fx]', 'pulse');
  await page.click('[data-group="0"] [data-act=switch]');
  await h.until(page, () => __vedadTest.show.Looks[0].Muted && __vedadTest.show.Looks[0].FX === 'pulse' && __vedadTest.show.Looks[1].Color === '#ff4b56');
  assert.deepEqual(sent.slice(0, 2), [{ Op: 'group', Index: 2, Key: '#ff4b56' }, { Op: 'group', Index: 1, Key: 'fx:pulse' }]);
  assert.equal(sent[2].Op, 'config');
  assert.equal(sent[2].Config.Active, 0);
  assert.equal(await page.locator('[data-group="0"].lit').count(), 0);
  await page.click('[data-group="0"] [data-act=switch]');
  await h.until(page, () => !__vedadTest.show.Looks[0].Muted);
  assert.deepEqual(sent[3], { Op: 'group', Index: 1, Key: 'on' });
  // Linked, a colour goes to all groups at once.
  await page.click('#link');
  assert.equal(await page.textContent('#link'), '동시 조절 중');
  await page.click('[data-group="0"] [data-act=color][data-value="#4ded8b"]');
  await h.until(page, () => __vedadTest.show.Looks.every((l) => l.Color === '#4ded8b'));
  assert.deepEqual(sent[4], { Op: 'group', Index: 0, Key: '#4ded8b' });
  await page.context().close();
});

test('keyboard: T taps, B toggles the blackout, digits run scenes', async () => {
  const page = await h.open(web.browser);
  const sent = h.recordApi(page);
  await page.keyboard.press('t');
  // The counted tap shows on the tap button, which keeps its icon.
  await h.until(page, () => document.getElementById('tap').textContent === 'TAP · 1/4');
  assert.equal(await page.locator('#tap > svg.i').count(), 1);
  await page.keyboard.press('b');
  await h.until(page, () => __vedadTest.state.Black && document.querySelector('#title').textContent === '블랙아웃');
  assert.match(await page.textContent('#black'), /^블랙아웃 해제/);
  assert.equal(await page.textContent('#sceneID'), 'BLACKOUT');
  await page.keyboard.press('b');
  await h.until(page, () => !__vedadTest.state.Black);
  await page.keyboard.press('3');
  await h.until(page, () => __vedadTest.state.Panel.Active === 3);
  await page.keyboard.press('0');
  await h.until(page, () => __vedadTest.state.Panel.Active === 10);
  // Ignored in a text field and with a modifier.
  await page.keyboard.press('Control+4');
  await page.focus('#fade');
  await page.keyboard.press('5');
  await page.evaluate(() => document.activeElement.blur());
  // With a dialog open B blacks out and digits do nothing.
  await page.click('#monitor');
  await page.keyboard.press('7');
  await page.keyboard.press('b');
  await h.until(page, () => __vedadTest.state.Black);
  const keys = sent.filter((b) => b.Op === 'trigger').map((b) => b.Key);
  assert.deepEqual(keys, ['tap', 'toggle', 'toggle', '3', '10', 'black']);
  await page.context().close();
});

test('the fault banner shows Fault, else SaveError, else the input error', async () => {
  const page = await h.open(web.browser);
  const cases = [
    [{ Fault: 'F', SaveError: 'S', Input: { Error: 'E' } }, 'F'],
    [{ Fault: '', SaveError: 'S', Input: { Error: 'E' } }, 'S'],
    [{ Fault: '', SaveError: '', Input: { Error: 'E' } }, 'E'],
    [{ Fault: '', SaveError: '', Input: { Error: '' } }, null],
  ];
  for (const [fields, shown] of cases) {
    await page.unroute(/\/(state|api)(\?|$)/);
    await h.patchState(page, fields);
    if (shown) await h.until(page, (t) => !document.getElementById('fault').hidden && document.getElementById('fault').textContent === t, shown);
    else await h.until(page, () => document.getElementById('fault').hidden);
  }
  await page.context().close();
});

test('idle polling asks with the held revision about every 90 ms and changes nothing in the page', async () => {
  const page = await h.open(web.browser);
  await h.sleep(300);
  const polls = [];
  const from = Date.now();
  page.on('request', (r) => r.url().includes('/state') && polls.push(r.url()));
  const mutations = await page.evaluate(async () => {
    const seen = [];
    const watch = new MutationObserver((list) => list.forEach((m) => seen.push(`${m.target.id || m.target.nodeName} ${m.type} ${m.attributeName || ''}`)));
    watch.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    await new Promise((r) => setTimeout(r, 1500));
    watch.disconnect();
    return seen;
  });
  assert.deepEqual(mutations, []);
  // A slow machine polls less often, never more often.
  assert.ok(await h.eventually(() => polls.length >= 3), `${polls.length} polls`);
  const took = Date.now() - from;
  assert.ok(polls.length <= took / 80 + 2, `${polls.length} polls in ${took} ms`);
  const rev = await page.evaluate(() => __vedadTest.state.Rev);
  assert.ok(polls.every((u) => u.endsWith(`/state?rev=${rev}`)));
  assert.equal(await page.evaluate(() => __vedadTest.state.Config), null, 'a poll with the current revision carries no show');
  await page.context().close();
});

test('a slider being dragged is not redrawn from the state', async () => {
  const page = await h.open(web.browser);
  const box = await page.locator('#master').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await h.until(page, () => !__vedadTest.busy && __vedadTest.queue.length === 0 && __vedadTest.show.Master !== 80);
  const dragged = await page.inputValue('#master');
  await h.changeShow(page, (show) => (show.Master = 10));
  await h.until(page, () => __vedadTest.show.Master === 10);
  await h.sleep(200);
  assert.equal(await page.inputValue('#master'), dragged);
  await page.mouse.up();
  await h.until(page, () => document.getElementById('master').value === '10' && document.getElementById('pct').textContent === '10%');
  await page.context().close();
});
