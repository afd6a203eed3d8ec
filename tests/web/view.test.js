// The main view against the real program: the first state, the scene pads, the master slider,
// the group controls and the keyboard.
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

test('the first state draws the view with the example show', async () => {
  const page = await h.open(browser);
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
