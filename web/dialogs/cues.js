// The cue list with its editor. The list follows the live state while open.
import { $, closeSaved, dialog, esc, notice, opt, pad, svg } from '../page.js';
import { cfg, s, trigger, update } from '../api.js';
import { fadeLabel } from '../labels.js';
import { presetEditor } from './presets.js';

let cueView = null; // { key } of the list shown, or { rows, cues, presets } while editing

function cueName(n) {
  const q = (cfg.Cues || [])[n - 1];
  return q ? pad(n) + ' ' + q.Name : '';
}

export function cueList() {
  const presets = cfg.Presets || [];
  const cues = cfg.Cues || [];
  if (!presets.length) {
    cueView = { empty: true };
    dialog(
      '큐 리스트',
      `<div id="cueList"><div class="empty"><p><b>먼저 조명 조합을 저장하세요</b></p><p>프리셋을 만들면 같은 조합을 여러 큐에 사용할 수 있습니다.</p>
      <button id="cuePreset" class="solid">${svg('plus')}프리셋 만들기</button></div></div>`,
    );
    $('cuePreset').onclick = () => presetEditor(0);
    return;
  }
  if (!cues.length) return cueEditor();
  dialog('큐 리스트', '<div id="cueList"></div>', true);
  cueView = { key: null };
  $('cueList').addEventListener('click', cueClick);
  cueRender();
}

function cueKey() {
  return JSON.stringify([cfg.Cues, cfg.Presets, s.Panel.LastCue, s.Panel.NextCue, s.Black]);
}

function cueRender() {
  const cues = cfg.Cues || [];
  const presets = cfg.Presets || [];
  const { LastCue: last, NextCue: next } = s.Panel;
  cueView.key = cueKey();
  const rows = cues
    .map((q, i) => {
      const n = i + 1;
      const mark = (n === next ? '<small class="tag">대기</small>' : '') + (n === last ? '<small class="tag">최근 실행</small>' : '');
      return `<button class="cue-row ${n === next ? 'selected' : ''}" data-cue="${n}" style="display:flex;gap:10px;width:100%;text-align:left;margin-top:4px">
        <b class="mono">${pad(n)}</b><span style="flex:1">${esc(q.Name)} ${mark}</span>
        <span>${esc((presets[q.Preset - 1] || {}).Name || '')}</span><span>${fadeLabel(q.Fade)}</span></button>`;
    })
    .join('');
  $('cueList').innerHTML = `
    <div class="cue-console" style="display:flex;gap:18px;margin-bottom:10px">
      <div><small>최근 실행</small><div id="cueLast"><b>${last ? esc(cueName(last)) : '시작 전'}</b></div></div>
      <div><small>대기 큐</small><div id="cueStandby"><b>${next ? esc(cueName(next)) : '목록 끝'}</b></div></div></div>
    <div style="display:flex;gap:6px;flex-wrap:wrap">
      <button id="cueGo" class="solid" ${next ? '' : 'disabled'}>${svg('play')}GO</button>
      <button id="cueBlack" class="${s.Black ? 'active' : ''}">${s.Black ? '전체 암전 해제' : '전체 블랙아웃'}</button>
      <button id="cueFirst">처음으로</button>
      <button id="cuePrev" ${next === 1 ? 'disabled' : ''}>이전 큐</button>
      <button id="cueNext" ${!next || next === cues.length ? 'disabled' : ''}>다음 큐</button></div>
    <p class="note">아래에서 큐를 선택하고 GO를 누르면 전체 조명의 암전이 해제되고 프리셋이 실행됩니다.</p>
    <div class="cue-rows" style="max-height:50vh;overflow:auto">${rows}</div>
    <div class="actions" style="display:flex;gap:8px;justify-content:flex-end;margin-top:10px">
      <button id="cueEdit">${svg('square-pen')}목록 편집</button>
      <button id="cueAdd" ${cues.length >= 64 ? 'disabled' : ''}>${svg('plus')}큐 추가</button></div>`;
  const standby = document.querySelector(`#cueList [data-cue="${next}"]`);
  if (standby) standby.scrollIntoView({ block: 'nearest' });
}

function cueClick(e) {
  const b = e.target.closest('button');
  if (!b || b.disabled) return;
  if (b.dataset.cue) return trigger('cue-load:' + b.dataset.cue);
  const words = { cueGo: 'cue-go', cueFirst: 'cue-first', cuePrev: 'cue-prev', cueNext: 'cue-next' };
  if (words[b.id]) trigger(words[b.id]);
  else if (b.id === 'cueBlack') trigger(s.Black ? 'restore' : 'black');
  else if (b.id === 'cueEdit') cueEditor();
  else if (b.id === 'cueAdd') cueEditor(true);
}

function cueNewRow() {
  const first = (cfg.Presets || [])[0];
  return { Name: first ? first.Name : '', Preset: 1, fade: '0' };
}

function cueEditor(add = false) {
  const stored = cfg.Cues || [];
  const rows = stored.map((q) => ({ Name: q.Name, Preset: q.Preset, fade: String(q.Fade / 1000) }));
  if (add || !rows.length) rows.push(cueNewRow());
  cueView = { rows, cues: JSON.stringify(stored), presets: JSON.stringify(cfg.Presets || []) };
  dialog(
    '큐 리스트 편집',
    `<div id="cueEditor"><p class="note">행사 순서대로 프리셋과 전환 시간을 지정하세요. 0초는 즉시 전환입니다. 목록을 변경해 저장하면 첫 큐가 대기하고, 현재 조명은 그대로 유지됩니다.</p>
      <div id="cueRows"></div>
      <div class="actions" style="display:flex;gap:8px;justify-content:flex-end;margin-top:10px">
        <button id="cueAddRow">${svg('plus')}큐 추가</button><button id="cueCancel">취소</button>
        <button id="cueSave" class="solid">${svg('check')}목록 저장</button></div></div>`,
    true,
  );
  const root = $('cueEditor');
  root.addEventListener('input', cueEdit);
  root.addEventListener('change', cueEdit);
  root.addEventListener('click', cueEditClick);
  cueRows();
}

function cueRows() {
  const { rows } = cueView;
  const presets = cfg.Presets || [];
  $('cueRows').innerHTML = rows
    .map((r, i) => {
      const options = presets.map((p, k) => opt(k + 1, pad(k + 1) + ' ' + p.Name, r.Preset)).join('');
      return `<div class="cue-edit" data-row="${i}" style="display:flex;gap:6px;align-items:end;margin-top:6px">
        <b class="mono">${pad(i + 1)}</b>
        <label style="flex:1">큐 이름 <input data-f="Name" maxlength="36" required value="${esc(r.Name)}"></label>
        <label>프리셋 <select data-f="Preset">${options}</select></label>
        <label>전환 시간(초) <input data-f="fade" type="number" min="0" max="60" step="0.1" value="${esc(r.fade)}"></label>
        <button data-move="-1" title="위로" ${i === 0 ? 'disabled' : ''}>${svg('chevron-down')}</button>
        <button data-move="1" title="아래로" ${i === rows.length - 1 ? 'disabled' : ''}>${svg('chevron-down')}</button>
        <button data-remove title="큐 삭제">${svg('trash-2')}</button></div>`;
    })
    .join('');
  $('cueAddRow').disabled = rows.length >= 64;
  const up = document.querySelectorAll('#cueRows [data-move="-1"] svg');
  up.forEach((icon) => (icon.style.transform = 'rotate(180deg)'));
}

function cueEdit(e) {
  const line = e.target.closest('[data-row]');
  if (!line || !e.target.dataset.f) return;
  const row = cueView.rows[Number(line.dataset.row)];
  const f = e.target.dataset.f;
  if (f === 'Preset') {
    if (e.type !== 'change') return;
    const presets = cfg.Presets || [];
    const next = Number(e.target.value);
    // A name still equal to the old preset's follows the new one.
    if (row.Name === (presets[row.Preset - 1] || {}).Name) {
      row.Name = presets[next - 1].Name;
      line.querySelector('[data-f="Name"]').value = row.Name;
    }
    row.Preset = next;
  } else row[f] = e.target.value;
}

function cueEditClick(e) {
  const b = e.target.closest('button');
  if (!b || b.disabled) return;
  const line = b.closest('[data-row]');
  const { rows } = cueView;
  if (line) {
    const i = Number(line.dataset.row);
    if (b.dataset.move) {
      const j = i + Number(b.dataset.move);
      [rows[i], rows[j]] = [rows[j], rows[i]];
    } else if (b.dataset.remove !== undefined) rows.splice(i, 1);
    return cueRows();
  }
  if (b.id === 'cueAddRow') {
    rows.push(cueNewRow());
    cueRows();
  } else if (b.id === 'cueCancel') {
    if ((cfg.Cues || []).length) cueList();
    else $('modal').close();
  } else if (b.id === 'cueSave') cueSave();
}

function cueSave() {
  const view = cueView;
  const rows = view.rows;
  if (rows.some((r) => !r.Name.trim() || String(r.fade).trim() === '')) return notice('큐 이름과 전환 시간을 입력하세요');
  // The spinner steps by 0.1 s, but any typed fade is kept to the millisecond.
  for (const input of document.querySelectorAll('#cueRows input')) {
    const v = input.validity;
    const onlyStep = v.stepMismatch && !v.valueMissing && !v.badInput && !v.rangeOverflow && !v.rangeUnderflow && !v.tooLong;
    if (!v.valid && !onlyStep) return input.reportValidity();
  }
  if (!rows.length && !confirm('큐를 모두 삭제할까요?')) return;
  const cues = rows.map((r) => ({ Name: r.Name.trim(), Preset: r.Preset, Fade: Math.round(Number(r.fade) * 1000) }));
  update(
    (c) => {
      if (JSON.stringify(c.Cues || []) !== view.cues || JSON.stringify(c.Presets || []) !== view.presets) throw new Error('프리셋이나 큐가 바뀌었습니다. 목록을 다시 열어 주세요.');
      c.Cues = cues;
    },
    () => (cues.length ? cueList() : closeSaved()),
  );
}

// Called after every state while a dialog is open.
export function drawCues() {
  if (cueView && !cueView.rows && $('cueList')) {
    const presets = (cfg.Presets || []).length;
    if (cueView.empty) {
      if (presets) cueList();
    } else if (!presets || !(cfg.Cues || []).length) cueList();
    else if (cueView.key !== cueKey()) cueRender();
  }
}
