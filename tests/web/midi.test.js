// The MIDI dialog against the real program: learn, the port switch and a binding's removal
// reach the program; ports and bindings it cannot have here (no MIDI system in the test's
// namespace) are put into the state.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const web = h.session();

test('MIDI dialog: no system, then ports and bindings with live values, learn, switch off, remove', async () => {
  const p = await h.open(web.browser);
  await p.click('#midi');
  assert.equal(await p.textContent('#modalTitle'), 'MIDI');
  await h.until(p, () => document.getElementById('midiSystem').textContent === 'MIDI 시스템 없음');
  assert.match(await p.textContent('#midiPorts'), /MIDI 입력 포트 없음/);

  // Learn: the program holds the target until a control moves; pressing again cancels.
  await p.selectOption('#midiTarget', 'group:1');
  await p.click('#midiLearn');
  await h.until(p, () => __vedadTest.state.Midi.Learning === 'group:1');
  assert.match(await p.textContent('#midiLearning'), /그룹 밝기 · .* 컨트롤을 움직이거나 누르세요/);
  assert.equal(await p.textContent('#midiLearn'), '취소');
  await p.click('#midiLearn');
  await h.until(p, () => __vedadTest.state.Midi.Learning === '');
  await p.close();

  const q = await h.open(web.browser);
  const midi = {
    System: 'JACK', Error: '', Learning: '', Last: '',
    Ports: [{ Id: 'ctl:out', Name: 'ctl:out', Output: 'ctl:in', Profile: '일반', Error: '', On: true, Open: true },
      { Id: 'busy', Name: 'busy', Output: '', Profile: '', Error: 'MIDI 포트를 열 수 없습니다. 다른 프로그램이 사용 중인지 확인하세요', On: true, Open: false }],
    Bindings: [{ Port: 'ctl:out', Kind: 'cc', Channel: 1, Number: 7, Target: 'master', Value: 40, Waiting: true },
      { Port: 'ctl:out', Kind: 'note', Channel: 10, Number: 36, Target: 'cue-go', Value: -1, Waiting: false }],
  };
  await h.patchState(q, { Midi: midi });
  const sent = h.recordApi(q);
  await q.click('#midi');
  await h.until(q, () => document.querySelectorAll('#midiBindings [data-unbind]').length === 2);
  assert.equal(await q.textContent('#midiSystem'), 'MIDI 시스템 · JACK');
  assert.match(await q.textContent('#midiPorts'), /사용 중 · 조명 피드백 일반/);
  assert.match(await q.textContent('#midiPorts'), /다른 프로그램이 사용 중/);
  const rows = await q.locator('#midiBindings .midi-binding').allTextContents();
  assert.match(rows[0], /마스터 밝기.*ctl:out · 채널 1 · CC 7.*40% · 대기/);
  assert.match(rows[1], /GO · 대기 큐 실행.*채널 10 · 노트 36.*–/);
  await h.shot(q, 'midi-1440');
  await q.uncheck('#midiPorts input[data-port="ctl:out"]');
  await q.click('#midiBindings [data-unbind="1"]');
  await h.sleep(200);
  assert.ok(sent.some((m) => m.Op === 'midiPort' && m.Port === 'ctl:out' && m.Key === 'off'));
  assert.ok(sent.some((m) => m.Op === 'midiUnbind' && m.Index === 1));
  await q.close();
});
