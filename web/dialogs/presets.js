// The preset list and its editor, shown in the page's dialog. The editor works on
// a copy; only "프리셋 저장" and "삭제" change the show, never the output.
import { $, clone, dialog, esc, notice, opt, pad, svg } from '../page.js';
import { cfg, s, send, update } from '../api.js';
import { effects, groupLabel } from '../labels.js';

const presetColours = [
  ['#ffe0ad', '웜화이트'],
  ['#ffffff', '화이트'],
  ['#ffbf73', '전구색'],
  ['#e1f1ff', '주광색'],
  ['#b2d7ff', '쿨화이트'],
  ['#ff0000', '레드'],
  ['#ffff00', '옐로우'],
  ['#00ff00', '그린'],
  ['#0000ff', '블루'],
  ['#9500ff', '퍼플'],
];

// The live rig as a preset: a group held dark is stored as off, but a full
// blackout is temporary and not captured.
function presetSnapshot() {
  const dark = (s.Panel && s.Panel.Dark) || [];
  const looks = clone(cfg.Looks || []).map((look, g) => ({ ...look, Muted: look.Muted || (!s.Black && !!dark[g]) }));
  const timing = (cfg.Groups || []).map((_, g) => clone(((s.Panel && s.Panel.Timing) || [])[g] || { Beats: 0, AutoBPM: 0 }));
  return { Looks: looks, Timing: timing };
}

let presetView = null; // what the open preset dialog shows and was opened with

export function presetList() {
  const list = cfg.Presets || [];
  const rows = list
    .map((p, i) => {
      const groups = (cfg.Groups || [])
        .map((name, g) => {
          const look = (p.Looks || [])[g] || {};
          const timing = (p.Timing || [])[g] || {};
          const state = look.Muted ? '꺼짐' : timing.AutoBPM ? '씬 자동' : effects[look.FX] || look.FX;
          const colour = look.Muted ? '#484952' : look.Color;
          return `<span class="preset-group"><span class="dot" style="background:${esc(colour)}"></span>${esc(name)} <small>${esc(state)}</small></span>`;
        })
        .join(' ');
      return `<div class="preset-row" data-i="${i}" style="display:flex;gap:10px;align-items:center;padding:8px 0;border-bottom:1px solid var(--edge)">
        <b class="mono">${pad(i + 1)}</b>
        <div style="flex:1"><div><b class="preset-name">${esc(p.Name)}</b>${i === 0 ? ' <small class="tag">시작 기본값</small>' : ''}</div><div class="preset-groups">${groups}</div></div>
        <button data-edit="${i}">${svg('pencil')}편집</button>
        <button class="solid" data-apply="${i}">${svg('play')}적용</button></div>`;
    })
    .join('');
  const empty = `<div class="empty"><p><b>저장한 프리셋이 없습니다</b></p><p>새 프리셋을 눌러 그룹별 색상, 씬, 효과를 조합하세요.</p></div>`;
  const html = `<div id="presetList">
    <p class="note">USB 연결 후 처음 암전을 해제하면 프리셋 01을 적용합니다. MiraBox 첫 화면의 13번 키에서도 조합을 선택할 수 있습니다.</p>
    ${list.length ? rows : empty}
    <p class="note">프리셋 적용 시 모든 그룹의 암전이 해제됩니다. 꺼짐으로 저장한 그룹은 꺼진 상태를 유지합니다.</p>
    <div class="actions"><button id="presetNew" class="solid" ${list.length >= 64 ? 'disabled' : ''}>${svg('plus')}새 프리셋</button></div></div>`;
  dialog('프리셋', html, true);
  presetView = { list: true, key: JSON.stringify([cfg.Groups, cfg.Presets, cfg.Fixtures]) };
  const root = $('presetList');
  $('presetNew').onclick = () => presetEditor(list.length);
  root.addEventListener('click', (e) => {
    const edit = e.target.closest('[data-edit]');
    const apply = e.target.closest('[data-apply]');
    if (edit) presetEditor(Number(edit.dataset.edit));
    if (apply) send({ Op: 'trigger', Key: 'preset:' + (Number(apply.dataset.apply) + 1) }, () => $('modal').close());
  });
}

export function presetEditor(i) {
  const stored = (cfg.Presets || [])[i];
  const draft = stored ? clone(stored) : { Name: '', ...presetSnapshot() };
  presetView = { i, draft, groups: JSON.stringify(cfg.Groups), stored: JSON.stringify(stored || null) };
  const blocks = (cfg.Groups || []).map((_, g) => `<div class="preset-block" data-block="${g}"></div>`).join('');
  const html = `<div id="presetEditor">
    <label>프리셋 이름 <input id="presetName" maxlength="36" value="${esc(draft.Name)}"></label>
    <button id="presetCapture">${svg('download')}현재 조명 가져오기</button>
    <p class="note">편집과 저장 중에는 실제 출력이 바뀌지 않습니다. 씬을 선택하면 해당 그룹의 설정을 복사합니다.</p>
    <div id="presetBlocks">${blocks}</div>
    <div class="actions" style="display:flex;gap:8px;justify-content:flex-end">
      <button id="presetBack">목록</button>
      ${stored ? `<button id="presetDelete">${svg('trash-2')}삭제</button>` : ''}
      <button id="presetSave" class="solid">${svg('check')}프리셋 저장</button></div></div>`;
  dialog('프리셋 ' + pad(i + 1) + (stored ? ' 편집' : ' 만들기'), html, true);
  (cfg.Groups || []).forEach((_, g) => presetBlock(g));
  const root = $('presetEditor');
  $('presetName').oninput = (e) => (draft.Name = e.target.value);
  $('presetCapture').onclick = () => {
    Object.assign(draft, presetSnapshot());
    (cfg.Groups || []).forEach((_, g) => presetBlock(g));
  };
  $('presetBack').onclick = presetList;
  $('presetSave').onclick = () => presetSave(root);
  if (stored) $('presetDelete').onclick = presetDelete;
  root.addEventListener('input', (e) => presetField(e.target, false));
  root.addEventListener('change', (e) => presetField(e.target, true));
  root.addEventListener('click', (e) => {
    const toggle = e.target.closest('[data-toggle]');
    if (!toggle) return;
    const g = Number(toggle.dataset.toggle);
    draft.Looks[g].Muted = !draft.Looks[g].Muted;
    presetBlock(g);
  });
}

function presetBlock(g) {
  const { draft } = presetView;
  const look = draft.Looks[g];
  const timing = draft.Timing[g];
  const auto = timing.AutoBPM > 0;
  const still = look.FX === 'none' && !auto;
  const sources =
    '<option value="">색상 · 씬 가져오기</option>' +
    presetColours.map(([c, name]) => `<option value="c${c}">${esc(name)}</option>`).join('') +
    (cfg.Scenes || []).map((sc, n) => `<option value="s${n}">${pad(n + 1)} ${esc(sc.Name)}</option>`).join('');
  const fx = Object.entries(effects).map(([name, label]) => opt(name, label, auto ? 'auto' : look.FX)).join('') + opt('auto', '씬 자동', auto ? 'auto' : look.FX);
  const beats = [0, 1, 2, 4, 8]
    .map((b) => `<option value="${b}" ${b === timing.Beats ? 'selected' : ''} ${b === 0 && auto ? 'disabled' : ''}>${b ? b + '박' : '연속'}</option>`)
    .join('');
  const field = (label, f, value, min, max, disabled) =>
    `<label>${label} <input type="number" data-g="${g}" data-f="${f}" min="${min}" max="${max}" step="1" required value="${value}" ${disabled ? 'disabled' : ''} ${f === 'bpm' && auto ? 'data-auto' : ''}></label>`;
  const block = document.querySelector(`[data-block="${g}"]`);
  block.innerHTML = `<div style="display:flex;gap:8px;align-items:center;margin-top:12px">
      <span class="dot" style="background:${esc(look.Muted ? '#484952' : look.Color)}"></span><b>${esc(groupLabel(g))}</b>
      <select data-g="${g}" data-f="source" title="색상 · 씬 가져오기">${sources}</select>
      <button class="toggle ${look.Muted ? '' : 'on'}" data-toggle="${g}" title="켜기/끄기"></button></div>
    <div style="display:flex;flex-wrap:wrap;gap:8px;align-items:end">
      <label>색상 <input type="color" data-g="${g}" data-f="Color" value="${esc(look.Color)}"></label>
      ${field('밝기 %', 'Level', look.Level, 0, 100)}
      ${field('화이트 %', 'White', look.White, 0, 100)}
      <label>트레이서 <select data-g="${g}" data-f="fx">${fx}</select></label>
      ${field('BPM', 'bpm', auto ? timing.AutoBPM : look.Speed, auto ? 30 : 1, 240, still)}
      <label>전환 간격 <select data-g="${g}" data-f="Beats" ${still ? 'disabled' : ''}>${beats}</select></label></div>`;
}

// One edited control of the preset editor; `done` is a committed change.
function presetField(el, done) {
  if (!presetView || !presetView.draft || el.dataset.g === undefined) return;
  const g = Number(el.dataset.g);
  const look = presetView.draft.Looks[g];
  const timing = presetView.draft.Timing[g];
  const f = el.dataset.f;
  if (f === 'Level' || f === 'White') look[f] = el.value === '' ? el.value : Number(el.value);
  else if (f === 'bpm') {
    // The field's own mode decides, so an emptied field stays the scene auto tempo.
    const v = el.value === '' ? el.value : Number(el.value);
    if (el.dataset.auto !== undefined) timing.AutoBPM = v;
    else look.Speed = v;
  } else if (f === 'Color') look.Color = el.value;
  if (!done) return;
  if (f === 'source' && el.value) {
    if (el.value[0] === 'c') Object.assign(look, { Color: el.value.slice(1), FX: 'none', White: 0, Muted: false });
    else presetView.draft.Looks[g] = clone(cfg.Scenes[Number(el.value.slice(1))].Looks[g]);
    presetView.draft.Timing[g] = { Beats: 0, AutoBPM: 0 };
  } else if (f === 'fx') {
    if (el.value === 'auto') {
      look.FX = 'none';
      presetView.draft.Timing[g] = { Beats: 1, AutoBPM: 120 };
    } else {
      look.FX = el.value;
      presetView.draft.Timing[g] = { Beats: 0, AutoBPM: 0 };
    }
  } else if (f === 'Beats') timing.Beats = Number(el.value);
  else if (f === 'Color') return;
  else if (f !== 'source') return;
  presetBlock(g);
}

// Refuses to write over a show whose groups or this preset changed since opening.
function presetConflict(c) {
  const { i, groups, stored } = presetView;
  if (JSON.stringify(c.Groups) !== groups || JSON.stringify((c.Presets || [])[i] || null) !== stored) throw new Error('그룹 또는 프리셋이 변경됐습니다. 목록에서 다시 열어 주세요.');
}

function presetSave(root) {
  const view = presetView;
  const draft = clone(view.draft);
  draft.Name = draft.Name.trim();
  if (!draft.Name) return notice('프리셋 이름을 입력하세요');
  for (const input of root.querySelectorAll('input')) {
    if (!input.checkValidity()) return input.reportValidity();
  }
  if ((cfg.Scenes || []).length < 2 && draft.Timing.some((t) => t.AutoBPM > 0)) return notice('씬 자동은 씬이 두 개 이상 필요합니다');
  update(
    (c) => {
      presetConflict(c);
      c.Presets = c.Presets || [];
      c.Presets[view.i] = draft;
    },
    presetList,
  );
}

function presetDelete() {
  if (!confirm('이 프리셋을 삭제할까요?')) return;
  const n = presetView.i + 1;
  update(
    (c) => {
      presetConflict(c);
      const cues = c.Cues || [];
      if (cues.some((q) => q.Preset === n)) throw new Error('큐 리스트에서 이 프리셋을 사용하는 큐를 먼저 변경해 주세요.');
      c.Presets.splice(n - 1, 1);
      for (const q of cues) if (q.Preset > n) q.Preset -= 1;
    },
    presetList,
  );
}

// Called after every state while a dialog is open: keeps the open preset list in step with
// the show.
export function drawPresets() {
  if (!presetView || !presetView.list || !$('presetList')) return;
  if (presetView.key !== JSON.stringify([cfg.Groups, cfg.Presets, cfg.Fixtures])) presetList();
}
