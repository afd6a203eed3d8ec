// The level dialog: the master or a group's level in steps, nudges and a slider. It follows
// the live state while open.
import { $, dialog, opt, range } from '../page.js';
import { cfg, s, send } from '../api.js';
import { groupLabel } from '../labels.js';

let levelView = null; // { target, dragging }

function levelValue(t) {
  return t === 0 ? cfg.Master : ((cfg.Looks || [])[t - 1] || {}).Level;
}

export function levelDialog() {
  levelView = { target: (s.Panel && s.Panel.Target) || 0, dragging: false };
  levelRender();
}

function levelRender() {
  const t = levelView.target;
  const targets = [opt(0, '전체 · 마스터', t)].concat((cfg.Groups || []).map((_, g) => opt(g + 1, groupLabel(g), t))).join('');
  const steps = [10, 25, 50, 75, 100].map((v) => `<button data-level="${v}">${v}%</button>`).join('');
  const nudges = [-10, -1, 1, 10].map((d) => `<button data-nudge="${d}">${d < 0 ? '\u2212' + -d : '+' + d}%</button>`).join('');
  const html = `<div id="levelDialog">
    <select id="levelTarget">${targets}</select>
    <div style="display:flex;align-items:baseline;gap:12px;margin:14px 0"><b id="levelValue" style="font-size:34px"></b><span id="levelState"></span></div>
    <div class="level-steps" style="display:flex;gap:6px;flex-wrap:wrap">${steps}</div>
    <div class="level-nudges" style="display:flex;gap:6px;flex-wrap:wrap;margin-top:8px">${nudges}</div>
    <input id="levelSlider" type="range" min="0" max="100" step="1" style="width:100%;margin-top:14px">
    <p class="note">전체는 마스터 밝기를 조절합니다. 그룹 밝기를 바꿔도 효과와 암전은 유지됩니다. 다음 씬이나 큐를 실행하면 저장된 그룹 밝기가 적용됩니다.</p></div>`;
  dialog('밝기 조절', html);
  const brightness = (key, tag) => send({ Op: 'brightness', Index: levelView.target, Key: key }, null, tag);
  $('levelTarget').onchange = (e) => {
    levelView.target = Number(e.target.value);
    levelShow();
  };
  $('levelDialog').addEventListener('click', (e) => {
    const step = e.target.closest('[data-level]');
    const nudge = e.target.closest('[data-nudge]');
    if (step) brightness('level:' + step.dataset.level);
    if (nudge) brightness('nudge:' + nudge.dataset.nudge);
  });
  const slider = $('levelSlider');
  slider.addEventListener('pointerdown', () => (levelView.dragging = true));
  slider.addEventListener('pointerup', () => (levelView.dragging = false));
  slider.addEventListener('change', () => (levelView.dragging = false));
  slider.addEventListener('input', () => brightness('level:' + slider.value, 'levelSlider'));
  levelShow();
}

function levelShow() {
  const t = levelView.target;
  const v = levelValue(t);
  const dark = s.Black || (t > 0 && !!((s.Panel && s.Panel.Dark) || [])[t - 1]);
  const muted = t > 0 && ((cfg.Looks || [])[t - 1] || {}).Muted;
  $('levelValue').textContent = v + '%';
  $('levelState').textContent = dark ? '암전 중' : muted ? '꺼짐' : t ? '그룹 밝기' : '마스터 밝기';
  for (const b of document.querySelectorAll('#levelDialog [data-level]')) {
    b.classList.toggle('selected', Number(b.dataset.level) === v);
    b.classList.toggle('solid', Number(b.dataset.level) === v);
  }
  const slider = $('levelSlider');
  if (!levelView.dragging) range(slider, v);
}

// Called after every state while a dialog is open.
export function drawLevels() {
  if (levelView && $('levelDialog')) {
    if (levelView.target > (cfg.Groups || []).length) {
      levelView.target = 0;
      levelRender();
    } else levelShow();
  }
}
