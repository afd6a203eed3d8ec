// The patch dialog's "라이브러리에서 추가": a definition from the user's QLC+ folder and from a
// picked file, the channel values shown and changed, and the fixture it patches.
'use strict';
const { test, before } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness');

const qxf = path.join(__dirname, '..', 'fixtures', 'qxf');
// The program looks in ~/.qlcplus/fixtures: a home of this test's own, made before the start.
before(() => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vedad-home-'));
  const own = path.join(home, '.qlcplus', 'fixtures');
  fs.mkdirSync(own, { recursive: true });
  fs.copyFileSync(path.join(qxf, 'Showtec-Mini-Max-LED-RGB.qxf'), path.join(own, 'Showtec-Mini-Max-LED-RGB.qxf'));
  process.env.HOME = home;
});
const web = h.session();

const errorLine = (p) => p.evaluate(() => (document.getElementById('error').hidden ? null : document.getElementById('error').textContent));

test('library: search, mode, channel values, and the fixture patched', async () => {
  const p = await h.open(web.browser);
  await p.click('#patch');
  await p.click('#fromLibrary');
  await p.waitForSelector('#libList');
  await p.fill('#libSearch', 'mini max led');
  // The user's folder is the second one searched.
  const own = await p.evaluate(() => [...document.querySelectorAll('#libList option')].map((o) => o.value).find((v) => v.startsWith('1/')));
  assert.equal(own, '1//Showtec-Mini-Max-LED-RGB.qxf');
  await p.selectOption('#libList', own);
  await p.waitForSelector('#libChannels');
  const rows = await p.$$eval('#libChannels .lrow', (r) => r.map((e) => [e.children[0].textContent, e.children[2].textContent, e.classList.contains('unknown')]));
  assert.equal(rows.length, 11);
  assert.deepEqual(rows[0], ['1 · -', '팬 (가운데)', false]);
  assert.deepEqual(rows[2], ['3 · -', '속도 · 알 수 없음', true]);
  assert.deepEqual(rows[7], ['8 · D', '밝기', false]);
  assert.equal(await p.inputValue('[data-channel="0"]'), '128');
  assert.equal(await p.locator('[data-channel="3"]').count(), 0, 'colour channels follow the look');
  assert.equal(await p.inputValue('#libAddress'), '17');
  await p.fill('[data-channel="8"]', '10');
  await p.fill('#libAddress', '30');
  await p.selectOption('#libGroup', '1');
  await h.shot(p, 'patch-library');
  await p.click('#libAdd');
  await p.waitForSelector('[data-fixture="2"]');
  assert.equal(await p.textContent('.forigin'), 'Showtec · Mini Max LED RGB · Mode 1 · 고정 값 1=128 2=128 9=10');
  await p.click('#ok');
  await h.until(p, () => !document.getElementById('modal').open && __vedadTest.show.Fixtures.length === 3);
  const show = await p.evaluate(() => __vedadTest.show);
  assert.deepEqual(show.Fixtures[2], {
    Name: 'Mini Max LED RGB', Address: 30, Layout: '---RGB-D---', Group: 1,
    Fixed: [{ Offset: 0, Value: 128 }, { Offset: 1, Value: 128 }, { Offset: 8, Value: 10 }],
    Maker: 'Showtec', Model: 'Mini Max LED RGB', Mode: 'Mode 1',
  });
  await p.close();
});

test('library: a picked file, its modes, a refused mode and a file that is no definition', async () => {
  const p = await h.open(web.browser);
  await p.click('#patch');
  await p.click('#fromLibrary');
  await p.setInputFiles('#libFile', path.join(qxf, 'American-DJ-Micro-Wash-RGBW.qxf'));
  await p.waitForSelector('#libChannels');
  // The first mode that can be patched is chosen; the one before it says why it cannot.
  assert.equal(await p.inputValue('#libMode'), '1');
  await p.selectOption('#libMode', '0');
  assert.equal(await p.textContent('#libRefused'), '이 모드는 추가할 수 없습니다: 밝기나 색 채널이 없어 밝기를 조절할 수 없습니다');
  assert.equal(await p.locator('#libAdd').count(), 0);
  await p.selectOption('#libMode', '5');
  assert.equal(await p.locator('#libChannels .lrow').count(), 8);
  await p.fill('[data-channel="5"]', '300');
  await p.click('#libAdd');
  assert.equal(await errorLine(p), '6번째 채널의 값은 0–255 사이로 입력하세요');

  const broken = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'vedad-qxf-')), '깨짐.qxf');
  fs.writeFileSync(broken, '<FixtureDefinition>');
  await p.setInputFiles('#libFile', broken);
  await h.until(p, () => document.getElementById('error').textContent.includes('XML'));
  assert.match(await errorLine(p), /^조명 정의 파일을 읽을 수 없습니다: 깨짐\.qxf · XML 오류: /);
  await p.close();
});
