// MIDI controllers: the ports (each can be switched off), learn ("배우기"), and the bindings
// with their controls' last values, live.
import { $, all, dialog, esc, opt, pad, setHTML, setText, svg } from '../page.js';
import { cfg, s, send } from '../api.js';
import { groupLabel } from '../labels.js';
import { cueWords, keyWords } from './mapping.js';

const levelTargets = [['master', '마스터 밝기'], ['target', '현재 대상의 밝기'], ['fade', '씬 페이드 시간'], ['bpm', 'BPM (노브)']];
let chosen = 'master';

function targets() {
  const groups = (cfg.Groups || []).map((_, g) => [`group:${g + 1}`, `그룹 밝기 · ${groupLabel(g)}`]);
  const scenes = cfg.Scenes.map((sc, n) => [String(n + 1), `${pad(n + 1)} ${sc.Name}`]);
  const words = [...cueWords, ...keyWords.filter(([w]) => w !== '')];
  return [...levelTargets, ...groups, ['tap', 'TAP · 비트 입력 (패드)'], ...words, ...scenes];
}

function targetLabel(word) {
  const found = targets().find(([w]) => w === word);
  return found ? found[1] : word;
}

function controlLabel(b) {
  const what = b.Kind === 'note' ? `노트 ${b.Number}` : b.Kind === 'bend' ? '피치 벤드' : `CC ${b.Number}`;
  return `채널 ${b.Channel} · ${what}`;
}

export function midiDialog() {
  dialog('MIDI',
    '<p id="midiSystem" class="note"></p><section><h3>포트</h3><div id="midiPorts"></div></section>' +
    '<section><h3>새 연결</h3><div class="row">' +
    `<select id="midiTarget" aria-label="조절할 대상">${targets().map(([w, l]) => opt(w, l, chosen)).join('')}</select>` +
    `<button id="midiLearn">${svg('radio')}배우기</button></div><p id="midiLearning" class="note"></p></section>` +
    '<section><h3>연결</h3><div id="midiBindings"></div>' +
    '<p class="note">페이더와 노브는 현재 값에 닿을 때까지 기다렸다가 이어받습니다 (다른 곳에서 바꾼 값이 튀지 않도록).</p></section>',
    true, 'midi');
  $('midiTarget').onchange = () => (chosen = $('midiTarget').value);
  $('midiLearn').onclick = () => {
    const learning = s.Midi.Learning;
    send({ Op: 'midiLearn', Key: learning ? '' : $('midiTarget').value });
  };
  $('midiPorts').onchange = (e) => {
    const box = e.target.closest('input[data-port]');
    if (box) send({ Op: 'midiPort', Port: box.dataset.port, Key: box.checked ? 'on' : 'off' });
  };
  $('midiBindings').onclick = (e) => {
    const button = e.target.closest('button[data-unbind]');
    if (button) send({ Op: 'midiUnbind', Index: Number(button.dataset.unbind) });
  };
  drawMidi();
}

function portsHTML(midi) {
  if (!midi.Ports.length) return '<p class="note">MIDI 입력 포트 없음 · 컨트롤러를 연결하면 2초 안에 나타납니다</p>';
  return midi.Ports.map((p) => {
    const state = p.Error ? p.Error : !p.On ? '꺼짐' : p.Open ? (p.Output ? `사용 중 · 조명 피드백 ${p.Profile}` : '사용 중') : '연결 중';
    return `<label class="slot midi-port"><input type="checkbox" data-port="${esc(p.Id)}"${p.On ? ' checked' : ''}>` +
      `<span>${esc(p.Id)}</span><small>${esc(state)}</small></label>`;
  }).join('');
}

function bindingsHTML(midi) {
  if (!midi.Bindings.length) return '<p class="note">연결 없음 · 대상을 고르고 배우기를 누른 뒤 컨트롤을 움직이세요</p>';
  return midi.Bindings.map((b, i) =>
    `<div class="slot midi-binding"><span>${esc(targetLabel(b.Target))}</span>` +
    `<small>${esc(b.Port)} · ${esc(controlLabel(b))}</small>` +
    `<b data-value="${i}">${b.Value < 0 ? '–' : b.Value + '%'}${b.Waiting ? ' · 대기' : ''}</b>` +
    `<button class="icon" data-unbind="${i}" title="연결 삭제" aria-label="연결 삭제">${svg('x')}</button></div>`).join('');
}

// Called after every state while the dialog is open.
export function drawMidi() {
  const midi = s.Midi;
  setText($('midiSystem'), (midi.System ? `MIDI 시스템 · ${midi.System}` : 'MIDI 시스템 없음') + (midi.Error ? ` · ${midi.Error}` : ''));
  setHTML($('midiPorts'), portsHTML(midi));
  // The list is drawn again only when its bindings change; the values change in place.
  const shape = midi.Bindings.map((b) => b.Port + b.Kind + b.Channel + b.Number + b.Target).join('|');
  const list = $('midiBindings');
  if (list.dataset.shape !== shape) {
    list.dataset.shape = shape;
    list.innerHTML = bindingsHTML(midi);
  }
  all('[data-value]', list).forEach((el) => {
    const b = midi.Bindings[Number(el.dataset.value)];
    if (b) setText(el, (b.Value < 0 ? '–' : b.Value + '%') + (b.Waiting ? ' · 대기' : ''));
  });
  setText($('midiLearning'), midi.Learning ? `${targetLabel(midi.Learning)} · 컨트롤을 움직이거나 누르세요` : (midi.Last ? `마지막 입력 · ${midi.Last}` : ''));
  setText($('midiLearn'), midi.Learning ? '취소' : '배우기');
}
