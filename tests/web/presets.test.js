// The preset list and editor, the level dialog and the cue list against the real program.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const web = h.session();

const changeShow = h.changeShowDrawn;

async function page() {
  const p = await h.open(web.browser);
  p.on('dialog', (d) => d.accept());
  return p;
}
const errorLine = (p) => p.evaluate(() => (document.getElementById('error').hidden ? null : document.getElementById('error').textContent));
const call = (p, message) => h.call(p, 'api', message);

const timing = (show) => show.Groups.map(() => ({ Beats: 0, AutoBPM: 0 }));
function presets(names) {
  return (show) => {
    show.Presets = names.map((Name, k) => ({ Name, Looks: show.Scenes[k % show.Scenes.length].Looks, Timing: timing(show) }));
  };
}

// Captures the live rig as a new preset through the editor.
async function capture(p, name) {
  await p.evaluate(() => document.getElementById('modal').open && document.getElementById('modal').close());
  await p.click('#presets');
  await p.click('#presetNew');
  await p.fill('#presetName', name);
  await p.click('#presetSave');
  await h.until(p, (n) => (__vedadTest.show.Presets || []).some((q) => q.Name === n) && document.getElementById('presetList'), name);
  return p.evaluate((n) => __vedadTest.show.Presets.find((q) => q.Name === n), name);
}

test('a captured preset stores a held-dark group as off, a full blackout not at all', async () => {
  const p = await page();
  await changeShow(p, (show) => {
    show.Presets = null;
    show.Cues = null;
    show.Looks.forEach((l) => (l.Muted = false));
  });
  // Group 2 as the target, then the dock's blackout key holds it dark.
  await call(p, { Op: 'target', Index: 2 });
  await call(p, { Op: 'pad', Index: 10 });
  await h.until(p, () => __vedadTest.state.Panel.Dark[1] && !__vedadTest.state.Black);
  const held = await capture(p, '그룹 2 암전');
  assert.deepEqual(held.Looks.map((l) => l.Muted), [false, true]);
  assert.equal(held.Timing.length, 2);
  await h.shot(p, 'presets-list');

  await call(p, { Op: 'trigger', Key: 'restore' });
  await call(p, { Op: 'trigger', Key: 'black' });
  await h.until(p, () => __vedadTest.state.Black);
  const black = await capture(p, '전체 암전');
  assert.deepEqual(black.Looks.map((l) => l.Muted), [false, false]);
  await call(p, { Op: 'trigger', Key: 'restore' });
});

test('the preset editor: empty name, sources, scene auto and its limits', async () => {
  const p = await page();
  await changeShow(p, presets(['하나']));
  await p.click('#presets');
  await p.click('[data-edit="0"]');
  assert.equal(await p.textContent('#modalTitle'), '프리셋 01 편집');
  await p.fill('#presetName', '  ');
  await p.click('#presetSave');
  assert.equal(await errorLine(p), '프리셋 이름을 입력하세요');
  await p.fill('#presetName', ' 둘 ');

  // A fixed colour resets effect, white and mute; scene auto sets its own timing.
  await p.selectOption('[data-block="0"] [data-f="source"]', 'c#ff0000');
  assert.equal(await p.inputValue('[data-block="0"] [data-f="source"]'), '');
  await p.selectOption('[data-block="1"] [data-f="fx"]', 'auto');
  assert.equal(await p.inputValue('[data-block="1"] [data-f="bpm"]'), '120');
  assert.equal(await p.getAttribute('[data-block="1"] [data-f="bpm"]', 'min'), '30');
  assert.ok(await p.$eval('[data-block="1"] [data-f="Beats"] option[value="0"]', (el) => el.disabled));
  assert.ok(await p.isDisabled('[data-block="0"] [data-f="bpm"]'), 'no tempo for a still colour');
  await p.fill('[data-block="1"] [data-f="bpm"]', '20');
  const sent = h.recordApi(p);
  await p.click('#presetSave');
  assert.ok(await p.$eval('[data-block="1"] [data-f="bpm"]', (el) => el.matches(':invalid')));
  await h.sleep(200);
  assert.equal(sent.length, 0, 'an invalid BPM saves nothing');
  // Clearing the field before typing keeps it the scene auto tempo.
  await p.fill('[data-block="1"] [data-f="bpm"]', '');
  await p.fill('[data-block="1"] [data-f="bpm"]', '90');
  await h.shot(p, 'preset-editor');
  await p.click('#presetSave');
  await h.until(p, () => __vedadTest.show.Presets[0].Name === '둘');
  const saved = await p.evaluate(() => __vedadTest.show.Presets[0]);
  assert.deepEqual([saved.Looks[0].Color, saved.Looks[0].FX, saved.Looks[0].White, saved.Looks[0].Muted], ['#ff0000', 'none', 0, false]);
  assert.deepEqual(saved.Timing, [{ Beats: 0, AutoBPM: 0 }, { Beats: 1, AutoBPM: 90 }]);
});

test('deleting presets: refused while a cue uses it, later cues renumbered', async () => {
  const p = await page();
  await changeShow(p, (show) => {
    presets(['하나', '둘', '셋'])(show);
    show.Cues = [
      { Name: '첫 큐', Preset: 1, Fade: 0 },
      { Name: '둘째 큐', Preset: 3, Fade: 0 },
    ];
  });
  await p.click('#presets');
  await p.click('[data-edit="0"]');
  await p.click('#presetDelete');
  await h.until(p, () => !document.getElementById('error').hidden);
  assert.equal(await errorLine(p), '큐 리스트에서 이 프리셋을 사용하는 큐를 먼저 변경해 주세요.');
  assert.equal(await p.evaluate(() => __vedadTest.show.Presets.length), 3);

  await p.click('#presetBack');
  await p.click('[data-edit="1"]');
  await p.click('#presetDelete');
  await h.until(p, () => __vedadTest.show.Presets.length === 2 && document.getElementById('presetList'));
  assert.deepEqual(await p.evaluate(() => [__vedadTest.show.Presets.map((q) => q.Name), __vedadTest.show.Cues.map((q) => q.Preset)]), [['하나', '셋'], [1, 2]]);
});

test('the cue editor stores fades in milliseconds and refuses empty fields', async () => {
  const p = await page();
  await changeShow(p, (show) => {
    presets(['하나', '둘'])(show);
    show.Cues = null;
  });
  await p.click('#cues');
  assert.equal(await p.textContent('#modalTitle'), '큐 리스트 편집');
  const row = '[data-row="0"]';
  assert.equal(await p.inputValue(`${row} [data-f="Name"]`), '하나');
  await p.selectOption(`${row} [data-f="Preset"]`, '2');
  assert.equal(await p.inputValue(`${row} [data-f="Name"]`), '둘', 'the name follows the preset');
  await p.fill(`${row} [data-f="fade"]`, '');
  const sent = h.recordApi(p);
  await p.click('#cueSave');
  assert.equal(await errorLine(p), '큐 이름과 전환 시간을 입력하세요');
  assert.equal(sent.length, 0);
  await p.fill(`${row} [data-f="fade"]`, '1.25');
  await p.click('#cueAddRow');
  await p.fill('[data-row="1"] [data-f="Name"]', ' 마지막 ');
  await h.shot(p, 'cue-editor');
  await p.click('#cueSave');
  await h.until(p, () => (__vedadTest.show.Cues || []).length === 2 && document.getElementById('cueList'));
  assert.deepEqual(await p.evaluate(() => __vedadTest.show.Cues), [
    { Name: '둘', Preset: 2, Fade: 1250 },
    { Name: '마지막', Preset: 1, Fade: 0 },
  ]);
});

test('the cue list follows the standby cue to the end of the list', async () => {
  const p = await page();
  await changeShow(p, (show) => {
    presets(['하나', '둘'])(show);
    show.Cues = [
      { Name: '오프닝', Preset: 1, Fade: 0 },
      { Name: '엔딩', Preset: 2, Fade: 1500 },
    ];
  });
  await p.click('#cues');
  assert.equal(await p.textContent('#cueStandby'), '01 오프닝');
  assert.ok(await p.isDisabled('#cuePrev'));
  await p.click('[data-cue="2"]');
  await h.until(p, () => __vedadTest.state.Panel.NextCue === 2 && document.getElementById('cueNext').disabled);
  assert.ok(!(await p.isDisabled('#cueGo')));
  assert.match(await p.textContent('[data-cue="2"]'), /1\.5초/);
  await h.shot(p, 'cue-list');
  await p.click('#cueGo');
  await h.until(p, () => __vedadTest.state.Panel.NextCue === 0 && document.getElementById('cueGo').disabled);
  assert.equal(await p.textContent('#cueStandby'), '목록 끝');
  assert.equal(await p.textContent('#cueLast'), '02 엔딩');
});

test('the level dialog: steps, state words, and only the newest slider value once the last request returned', async () => {
  const p = await page();
  await p.click('#levels');
  assert.equal(await p.textContent('#modalTitle'), '밝기 조절');
  await p.selectOption('#levelTarget', '0');
  await p.click('[data-level="50"]');
  await h.until(p, () => __vedadTest.show.Master === 50 && document.getElementById('levelValue').textContent === '50%');
  assert.equal(await p.textContent('#levelState'), '마스터 밝기');
  assert.ok(await p.$eval('[data-level="50"]', (b) => b.classList.contains('selected')));
  await h.shot(p, 'levels');

  const sent = h.recordApi(p);
  const gate = await h.hold(p, (b) => b.Op === 'brightness');
  await p.evaluate(async () => {
    // The first step must find no poll in flight, or it waits and is replaced as well.
    while (__vedadTest.busy || __vedadTest.queue.length) await new Promise((r) => setTimeout(r, 1));
    const slider = document.getElementById('levelSlider');
    for (const v of [10, 20, 30, 40, 60]) {
      slider.value = v;
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    }
  });
  await h.until(p, () => __vedadTest.queue.length === 1);
  gate.release();
  await h.until(p, () => __vedadTest.show.Master === 60);
  assert.deepEqual(sent.filter((b) => b.Op === 'brightness').map((b) => b.Key), ['level:10', 'level:60']);

  await p.selectOption('#levelTarget', '1');
  await call(p, { Op: 'trigger', Key: 'black' });
  await h.until(p, () => document.getElementById('levelState').textContent === '암전 중');
  await call(p, { Op: 'trigger', Key: 'restore' });
});
