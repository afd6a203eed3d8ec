// The tempo bar under the scene pads: tap, the rate, the beat division and scene auto.
import { $, esc, setHTML, setText, svg } from '../page.js';
import { s, trigger } from '../api.js';
import { effects } from '../labels.js';

export function drawTempo() {
  const panel = s.Panel;
  const tempo = panel.Tempo;
  const fx = panel.LiveFX ? effects[panel.LiveFX] || panel.LiveFX : '';
  const tapTip = fx ? `${fx} · TAP 네 번으로 박자 입력 · T` : '네 번 이상 두드려 씬 자동 시작 · T';
  if ($('tap').title !== tapTip) $('tap').title = tapTip;
  // Written with its icon, which a plain text write would drop.
  const tapText = tempo.Taps > 0 ? `TAP · ${tempo.Taps}/4` : fx ? `TAP · ${fx}` : 'TAP · 비트 입력';
  if ($('tap').textContent !== tapText) setHTML($('tap'), svg('audio-lines') + esc(tapText));
  setText($('rate'), `${tempo.BPM} BPM`);
  setText($('division'), `${tempo.Beats}박마다`);
  setText($('run'), tempo.Running ? '■ 자동 정지' : '▶ 씬 자동');
  $('run').classList.toggle('running', !!tempo.Running);
}

export function wireTempo() {
  $('tap').onclick = () => trigger('tap');
  $('division').onclick = () => trigger('division');
  $('run').onclick = () => trigger('run');
}
