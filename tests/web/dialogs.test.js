// The dialogs against the real program: patch, scenes, button mapping, settings and import,
// output connection, DMX monitor; with screenshots of each.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const web = h.session();

async function page() {
  const p = await h.open(web.browser);
  p.on('dialog', (d) => d.accept());
  return p;
}
const errorLine = (p) => p.evaluate(() => (document.getElementById('error').hidden ? null : document.getElementById('error').textContent));

test('patch dialog: group rules, a new fixture, saving, the stale revision and the refusal while live', async () => {
  const p = await page();
  await p.click('#patch');
  assert.equal(await p.textContent('#modalTitle'), '조명 패치');
  // A group that still has fixtures cannot go.
  await p.click('#groupRows [data-delete-group="1"]');
  assert.equal(await errorLine(p), '그룹을 하나 이상 남기고 소속 조명을 먼저 옮겨 주세요');
  await p.click('#addGroup');
  assert.equal(await p.inputValue('#groupRows [data-group="2"]'), '그룹 3');
  await p.click('#addFixture');
  const row = '[data-fixture="2"]';
  assert.equal(await p.inputValue(`${row} [data-key=Name]`), 'PAR 03');
  assert.equal(await p.inputValue(`${row} [data-key=Address]`), '17');
  assert.equal(await p.inputValue(`${row} [data-key=Layout]`), 'DRGBW---');
  assert.equal(await p.inputValue(`${row} [data-key=Group]`), '2');
  await p.fill(`${row} [data-key=Layout]`, 'r g b');
  await p.fill('#groupRows [data-group="2"]', '무대 뒤');
  assert.equal(await p.textContent(`${row} [data-key=Group] option[value="2"]`), '무대 뒤');
  await h.shot(p, 'patch-1440');
  // Without room for the heading row, every field shows its column's name.
  const captions = () => p.$$eval(`${row} .cap`, (caps) => caps.filter((c) => c.getBoundingClientRect().height > 0).map((c) => c.textContent));
  assert.deepEqual(await captions(), []);
  await p.setViewportSize({ width: 390, height: 844 });
  assert.deepEqual(await captions(), ['조명 이름', '시작 주소', '채널 순서', '그룹']);
  await h.shot(p, 'patch-390');
  await p.setViewportSize({ width: 1440, height: 900 });
  await p.click('#ok');
  await h.until(p, () => !document.getElementById('modal').open && __vedadTest.show.Groups.length === 3);
  const show = await p.evaluate(() => __vedadTest.show);
  assert.deepEqual(show.Fixtures[2], { Name: 'PAR 03', Address: 17, Layout: 'RGB', Group: 2 });
  assert.equal(show.Groups[2], '무대 뒤');
  assert.deepEqual([show.Looks[2].Level, show.Looks[2].Muted], [0, true]);
  assert.ok(show.Scenes.every((sc) => sc.Looks.length === 3 && sc.Looks[2].Muted && sc.Looks[2].Level === 0));
  assert.equal(await p.textContent('#toast'), '저장했습니다');

  // A group without fixtures goes; the only group cannot.
  await p.click('#patch');
  await p.click(`[data-fixture="2"] [data-delete-fixture="2"]`);
  await p.click('#groupRows [data-delete-group="2"]');
  assert.equal(await p.locator('#groupRows [data-group]').count(), 2);
  // Anyone changing the show after the dialog opened makes the program refuse the patch.
  await h.call(p, 'api', { Op: 'trigger', Key: '4' });
  await p.click('#ok');
  await h.until(p, () => !document.getElementById('error').hidden);
  assert.equal(await errorLine(p), '설정이 변경되어 새로 불러왔습니다. 다시 시도하세요');
  await p.click('#close');
  await h.until(p, () => __vedadTest.show.Groups.length === 3 && __vedadTest.state.Panel.Active === 4);

  await h.patchState(p, { Port: 'COM9', Mode: 'open' });
  await h.until(p, () => __vedadTest.state.Port === 'COM9');
  await p.click('#patch');
  assert.equal(await p.evaluate(() => document.getElementById('modal').open), false);
  assert.equal(await p.textContent('#toast'), '출력을 중지한 뒤 패치를 변경하세요');
  await p.context().close();
});

test('deleting scene 3 of 5 renumbers the keys and the active scene', async () => {
  const p = await page();
  await h.changeShow(p, (show) => {
    show.Scenes = show.Scenes.slice(0, 5);
    show.Keys = show.Keys.map(() => '');
    show.Keys.splice(0, 3, '3', '4', 'black');
    show.Keys[15] = '5';
    show.Active = 4;
  });
  await h.until(p, () => __vedadTest.show.Scenes.length === 5 && document.querySelectorAll('#pads .tile').length === 5);
  await p.click('#pads .tile[data-scene="2"]', { button: 'right' });
  assert.equal(await p.textContent('#modalTitle'), '씬 03 편집');
  await h.shot(p, 'scene-1440');
  await p.click('#deleteScene');
  await h.until(p, () => __vedadTest.show.Scenes.length === 4);
  const show = await p.evaluate(() => __vedadTest.show);
  assert.deepEqual(show.Keys.slice(0, 3), ['', '3', 'black']);
  assert.equal(show.Keys[15], '4');
  assert.equal(show.Active, 3);
  assert.deepEqual(show.Scenes.map((sc) => sc.Name), ['오로라', '선셋', '로즈', '포레스트']);
  await p.context().close();
});

test('a new scene stores the live looks and becomes active; edit mode opens the dialog', async () => {
  const p = await page();
  await p.click('[data-group="0"] [data-act=color][data-value="#ffde55"]');
  await h.until(p, () => __vedadTest.show.Looks[0].Color === '#ffde55');
  const count = await p.evaluate(() => __vedadTest.show.Scenes.length);
  await p.click('#new');
  assert.equal(await p.textContent('#modalTitle'), '현재 조명으로 씬 저장');
  assert.equal(await p.inputValue('#sceneName'), '새 씬');
  await p.fill('#sceneName', '  노랑  ');
  await p.click('[data-icon="flame"]');
  await p.click('#ok');
  await h.until(p, (n) => __vedadTest.show.Scenes.length === n + 1 && !document.getElementById('modal').open, count);
  const show = await p.evaluate(() => __vedadTest.show);
  const made = show.Scenes[count];
  assert.deepEqual([made.Name, made.Icon, made.Looks[0].Color, show.Active], ['노랑', 'flame', '#ffde55', count + 1]);
  await p.click('#edit');
  await p.click('#pads .tile[data-scene="0"]');
  assert.equal(await p.textContent('#modalTitle'), '씬 01 편집');
  await p.context().close();
});

test('the mapping dialog saves Keys, StandardDock and BackgroundLogo', async () => {
  const p = await page();
  await p.click('#mapping');
  assert.equal(await p.textContent('#modalTitle'), '버튼 매핑');
  assert.equal(await p.locator('#keypad > button').count(), 15);
  assert.equal(await p.locator('#keypad .brand-strip canvas').count(), 3);
  assert.equal(await p.locator('select[data-entry]').count(), 47);
  assert.equal(await p.textContent('#panelStatus'), '화면 시뮬레이션');
  assert.equal(await p.textContent('#panelTitle'), '대상 선택');
  assert.match(await p.textContent('#padHead'), /^MDBT50Q-RX · 8C 무선 버튼 {2}\/ {2}미연결$/);
  // The two spaces around the slash show as two, not collapsed into one.
  assert.equal(await p.evaluate(() => document.getElementById('padHead').innerText), 'MDBT50Q-RX · 8C 무선 버튼  /  미연결');
  assert.equal(await p.textContent('#lastPress'), '입력 대기 중');
  // The home page's keys: tooltips, blank keys idle and disabled.
  const keys = await p.$$eval('#keypad > button', (b) => b.map((x) => [x.title, x.disabled, x.classList.contains('idle')]));
  assert.deepEqual(keys[0], ['전체 조명', false, false]);
  assert.deepEqual(keys[1], ['A001 · 왼쪽 조명', false, false]);
  assert.deepEqual(keys[5], ['빈 키', true, true]);
  assert.deepEqual(keys[10], ['전체 · 블랙아웃', false, false]);
  assert.match(await p.textContent('#tabTip'), /^대상 선택: .*15번 밝기 키를 사용합니다\.$/);
  // Cue words only on pad buttons.
  assert.equal(await p.locator('select[data-entry="0"] option[value="cue-go"]').count(), 0);
  assert.equal(await p.locator('select[data-entry="15"] option[value="cue-go"]').count(), 1);
  assert.equal(await p.textContent('select[data-entry="0"] option[value="2"]'), '02 선셋');
  assert.equal(await p.textContent('label:has(select[data-entry="20"]) span'), '패드 2 · 초록');
  await p.selectOption('#bgMode', '1');
  assert.equal(await p.evaluate(() => document.getElementById('keypad').classList.contains('integrated')), true);
  await h.shot(p, 'mapping-1440');
  await p.setViewportSize({ width: 390, height: 844 });
  await h.shot(p, 'mapping-390');
  await p.setViewportSize({ width: 1440, height: 900 });
  const second = await p.inputValue('select[data-entry="1"]');
  await p.selectOption('select[data-entry="0"]', 'black');
  await p.selectOption('select[data-entry="15"]', 'cue-go');
  await p.selectOption('#inputMode', '0');
  await p.click('#ok');
  await h.until(p, () => !document.getElementById('modal').open && __vedadTest.show.Keys[0] === 'black');
  const state = await h.call(p, 'state');
  assert.equal(state.Config.Keys[15], 'cue-go');
  assert.equal(state.Config.Keys[1], second);
  assert.equal(state.Config.StandardDock, true);
  assert.equal(state.Config.BackgroundLogo, true);
  assert.equal(state.Legacy, false);
  // A click on a simulated key presses it on the program.
  await p.click('#mapping');
  const sent = h.recordApi(p);
  await p.click('#keypad > button[data-pad="0"]');
  await h.until(p, () => !__vedadTest.busy);
  assert.deepEqual(sent[0], { Op: 'pad', Index: 0 });
  await p.context().close();
});

test('settings: an import without Keys is refused, a good one replaces the show', async () => {
  const p = await page();
  const sent = h.recordApi(p);
  await p.click('#settings');
  assert.equal(await p.textContent('#modalTitle'), '설정 및 종료');
  await h.shot(p, 'settings-1440');
  const show = (await h.call(p, 'state')).Config;
  const file = (obj) => ({ name: 'show.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(obj)) });
  const { Keys, ...withoutKeys } = show;
  for (const bad of [withoutKeys, { ...show, Scenes: null }, 'not json']) {
    await p.evaluate(() => (document.getElementById('error').hidden = true));
    await p.setInputFiles('#importFile', typeof bad === 'string'
      ? { name: 'x.json', mimeType: 'application/json', buffer: Buffer.from(bad) } : file(bad));
    await h.until(p, () => !document.getElementById('error').hidden);
    assert.equal(await errorLine(p), 'KR570 Vedad JSON 파일을 확인하세요');
  }
  assert.equal(sent.length, 0, 'nothing is sent');
  const [download] = await Promise.all([p.waitForEvent('download'), p.click('#export')]);
  assert.equal(download.suggestedFilename(), 'KR570-Vedad.json');
  const exported = require('node:fs').readFileSync(await download.path(), 'utf8');
  assert.deepEqual(JSON.parse(exported), await p.evaluate(() => __vedadTest.show));
  assert.match(exported, /^\{\n  "StandardDock"/);
  await p.setInputFiles('#importFile', file({ ...show, Groups: show.Groups.map((g, k) => `그룹 ${k + 1}`), Master: 33 }));
  await h.until(p, () => !document.getElementById('modal').open && __vedadTest.show.Master === 33);
  assert.equal(await p.evaluate(() => __vedadTest.show.Groups[1]), '그룹 2');
  assert.equal(sent[0].Op, 'config');
  // The copy of the show it replaced says what made it.
  await p.click('#settings');
  await h.until(p, () => document.querySelector('#backupList tbody tr'));
  assert.equal(await p.$eval('#backupList tbody tr', (tr) => tr.cells[2].textContent), '불러오기 전');
  await p.context().close();
});

test('output dialog: the port row hides for qlc, connect needs a port', async () => {
  const p = await page();
  await p.route('**/ports', (r) => r.fulfill({ json: null }));
  await p.click('#connect');
  await h.until(p, () => document.getElementById('modal').open); // after the port scan
  assert.equal(await p.textContent('#modalTitle'), '출력 연결');
  assert.equal(await p.textContent('#port'), 'USB 시리얼 포트 없음');
  assert.equal(await p.isDisabled('#ok'), true);
  await p.selectOption('#mode', 'qlc');
  assert.equal(await p.evaluate(() => document.getElementById('portRow').classList.contains('omit')), true);
  assert.equal(await p.isVisible('#port'), false);
  assert.equal(await p.isDisabled('#ok'), false);
  assert.match(await p.textContent('#modeHelp'), /^QLC\+ 5를 -w 옵션으로/);
  await h.shot(p, 'connect-1440');
  await p.selectOption('#mode', 'pro');
  assert.equal(await p.evaluate(() => document.getElementById('portRow').classList.contains('omit')), false);
  assert.equal(await p.textContent('#modeHelp'), 'ENTTEC DMX USB Pro 호환 어댑터 전용 · Label 6');
  // A remembered port that is gone comes first, then the ports found.
  await p.unroute('**/ports');
  await p.route('**/ports', (r) => r.fulfill({ json: ['COM4'] }));
  await h.patchState(p, { Panel: { LastOutput: { Port: 'COM3', Mode: 'pro' } } });
  await h.until(p, () => __vedadTest.state.Panel.LastOutput.Port === 'COM3');
  await p.click('#rescan');
  await h.until(p, () => document.getElementById('port').options.length === 2);
  assert.deepEqual(await p.$$eval('#port option', (o) => o.map((x) => [x.value, x.textContent])),
    [['', 'COM3 미연결 · 포트 선택'], ['COM4', 'COM4']]);
  assert.equal(await p.inputValue('#mode'), 'pro');
  assert.equal(await p.isDisabled('#ok'), true);
  await p.selectOption('#port', 'COM4');
  assert.equal(await p.isDisabled('#ok'), false);
  await p.context().close();
});

test('output dialog: OLA takes a universe, remembered from the last start', async () => {
  const p = await page();
  const sent = h.recordApi(p);
  await h.patchState(p, { Panel: { LastOutput: { Port: 'OLA 12', Mode: 'ola', Universe: 12 } } });
  await h.until(p, () => __vedadTest.state.Panel.LastOutput.Universe === 12);
  await p.click('#connect');
  await h.until(p, () => document.getElementById('modal').open);
  assert.equal(await p.inputValue('#mode'), 'ola');
  assert.equal(await p.inputValue('#universe'), '12');
  assert.equal(await p.isVisible('#port'), false);
  assert.match(await p.textContent('#modeHelp'), /^OLA 데몬\(olad\)을/);
  for (const [value, disabled] of [['0', true], ['32768', true], ['1.5', true], ['32767', false], ['3', false]]) {
    await p.fill('#universe', value);
    assert.equal(await p.isDisabled('#ok'), disabled, value);
  }
  await p.selectOption('#mode', 'open');
  assert.equal(await p.isVisible('#universe'), false);
  await p.selectOption('#mode', 'ola');
  await p.click('#ok');
  // No olad runs beside the program here: the refusal names it and the dialog stays.
  await h.until(p, () => document.getElementById('error').textContent.startsWith('olad 응답 없음'));
  assert.equal(await p.evaluate(() => document.getElementById('modal').open), true);
  assert.deepEqual(sent.find((r) => r.Op === 'start'), { Op: 'start', Port: 'OLA', Mode: 'ola', Universe: 3 });
  await p.context().close();
});

test('DMX monitor shows the state banks of 32 channels', async () => {
  const p = await page();
  await p.click('#monitor');
  assert.equal(await p.textContent('#modalTitle'), 'DMX 모니터');
  assert.equal(await p.textContent('#monitorLine'), '미리보기 값 · Universe 1');
  assert.equal(await p.locator('#bank option').count(), 16);
  assert.equal(await p.textContent('#bank option:last-child'), 'A481 – A512');
  const cells = () => p.$$eval('#channels > div', (d) => d.map((x) => [x.firstElementChild.textContent, Number(x.lastElementChild.textContent)]));
  let shown = await cells();
  let dmx = await p.evaluate(() => __vedadTest.state.DMX);
  assert.equal(shown.length, 32);
  assert.deepEqual(shown[0], ['A001', dmx[0]]);
  assert.deepEqual(shown.map((c) => c[1]), dmx.slice(0, 32));
  await h.shot(p, 'monitor-1440');
  await p.setViewportSize({ width: 390, height: 844 });
  await h.shot(p, 'monitor-390');
  await p.selectOption('#bank', '481');
  shown = await cells();
  assert.deepEqual([shown[0][0], shown[31][0]], ['A481', 'A512']);
  await p.context().close();
});

test('screenshots of the remaining dialogs at both sizes', async () => {
  const p = await page();
  for (const [open, name] of [['#connect', 'connect'], ['#settings', 'settings'], ['[data-group="0"] [data-act=details]', 'details'],
    ['#new', 'scene-new'], ['#music', 'music']]) {
    for (const [w, hgt] of [[1440, 900], [390, 844]]) {
      await p.setViewportSize({ width: w, height: hgt });
      await p.click(open);
      await h.until(p, () => document.getElementById('modal').open);
      await h.shot(p, `${name}-${w}`);
      await p.click('#close');
    }
  }
  assert.deepEqual(p.errors, []);
  await p.context().close();
});
