// The patch dialog's "라이브러리에서 추가": a QLC+ fixture definition from the library folders of
// this PC or from a file the operator picks, one of its modes, the start address and the
// group; each channel's role and value is shown and can be changed before the fixture is added.
import { $, esc, notice, opt } from '../page.js';
import { request } from '../api.js';

const roles = {
  dimmer: '밝기', red: '빨강', green: '초록', blue: '파랑', white: '흰색', amber: '앰버',
  uv: 'UV', colour: '색', fine: '미세 조정', pan: '팬 (가운데)', tilt: '틸트 (가운데)',
  shutter: '셔터', speed: '속도', gobo: '고보', prism: '프리즘', beam: '빔', effect: '효과',
  maintenance: '유지 관리', none: '기능 없음', other: '기타',
};
const SHOWN = 200; // entries listed at once; the search narrows the rest

// The part's state lives with the patch dialog, so a redraw of the dialog keeps it.
export function libraryState() {
  return { open: false, list: null, query: '', file: '', def: null, mode: 0, address: 1, group: 0, values: [] };
}

// Draws the part into its box. `work` is the patch being edited, `added` redraws the dialog.
export function drawLibrary(box, state, work, added) {
  if (!state.open) {
    box.hidden = true;
    return;
  }
  box.hidden = false;
  const q = state.query.trim().toLowerCase();
  const list = (state.list?.Definitions || []).filter((d) => !q || `${d.Maker} ${d.Model}`.toLowerCase().includes(q));
  const def = state.def;
  const mode = def?.Modes[state.mode];
  box.innerHTML =
    '<div class="row"><input id="libSearch" placeholder="제조사 또는 모델 검색" aria-label="라이브러리 검색"' +
    ` value="${esc(state.query)}"><button id="libPick" class="ghost">.qxf 파일 선택…</button><input id="libFile" type="file" accept=".qxf" hidden></div>` +
    (state.list === null ? '<p class="note">라이브러리를 읽는 중…</p>'
      : state.list.Definitions.length === 0 ? '<p class="note">이 PC에서 QLC+ 조명 라이브러리를 찾지 못했습니다. QLC+를 설치하거나 .qxf 파일을 선택하세요.</p>'
        : `<select id="libList" size="8" aria-label="조명 정의">${list.slice(0, SHOWN).map((d) =>
          `<option value="${esc(d.File)}" title="${esc(folderOf(state.list, d.File))}"${d.File === state.file ? ' selected' : ''}>` +
          `${esc(d.Maker)} · ${esc(d.Model)}</option>`).join('')}</select>` +
          `<p class="note">${list.length}개${list.length > SHOWN ? ` 중 ${SHOWN}개 표시 · 검색으로 좁히세요` : ''}</p>`) +
    (def ? detail(def, mode, state, work) : '');
  $('libSearch').oninput = (e) => {
    state.query = e.target.value;
    drawLibrary(box, state, work, added);
    $('libSearch').focus();
    $('libSearch').setSelectionRange(state.query.length, state.query.length);
  };
  $('libPick').onclick = () => $('libFile').click();
  $('libFile').onchange = async (e) => {
    const file = e.target.files[0];
    if (!file) return;
    state.file = '';
    choose(box, state, work, added, { Name: file.name, Text: await file.text() });
  };
  if ($('libList')) {
    $('libList').onchange = (e) => {
      state.file = e.target.value;
      choose(box, state, work, added, { File: state.file });
    };
  }
  if (!def) return;
  $('libMode').onchange = (e) => {
    state.mode = Number(e.target.value);
    state.values = valuesOf(def.Modes[state.mode]);
    drawLibrary(box, state, work, added);
  };
  $('libAddress').oninput = (e) => (state.address = Number(e.target.value));
  $('libGroup').onchange = (e) => (state.group = Number(e.target.value));
  box.querySelectorAll('[data-channel]').forEach((el) => {
    el.oninput = () => (state.values[Number(el.dataset.channel)] = Number(el.value));
  });
  if ($('libAdd')) {
    $('libAdd').onclick = () => {
      const bad = state.values.findIndex((v) => v !== null && !(Number.isInteger(v) && v >= 0 && v <= 255));
      if (bad >= 0) return notice(`${bad + 1}번째 채널의 값은 0–255 사이로 입력하세요`);
      const f = structuredClone(mode.Fixture);
      f.Address = state.address;
      f.Group = state.group;
      const fixed = state.values.map((v, i) => ({ Offset: i, Value: v })).filter((v) => v.Value);
      if (fixed.length) f.Fixed = fixed;
      else delete f.Fixed;
      work.Fixtures.push(f);
      state.open = false;
      added();
    };
  }
}

function detail(def, mode, state, work) {
  return `<h3>${esc(def.Maker)} · ${esc(def.Model)}</h3>` +
    '<div class="row">' +
    `<label>모드 <select id="libMode" aria-label="모드">${def.Modes.map((m, i) => opt(i, m.Name, state.mode)).join('')}</select></label>` +
    `<label>시작 주소 <input id="libAddress" type="number" min="1" max="512" value="${state.address}" aria-label="라이브러리 시작 주소"></label>` +
    `<label>그룹 <select id="libGroup" aria-label="라이브러리 그룹">${work.Groups.map((n, g) => opt(g, n, state.group)).join('')}</select></label>` +
    '</div>' +
    (mode.Refused ? `<p class="note" id="libRefused">이 모드는 추가할 수 없습니다: ${esc(mode.Refused)}</p>`
      : '<div class="lchannels" id="libChannels"><div class="lhead"><span>채널</span><span>이름</span><span>역할</span><span>값</span></div>' +
        mode.Channels.map((c, i) => `<div class="lrow${c.Unknown ? ' unknown' : ''}"><span>${i + 1} · ${esc(c.Letter)}</span>` +
          `<span>${esc(c.Name)}</span><span>${esc(roles[c.Role] || c.Role)}${c.Unknown ? ' · 알 수 없음' : ''}</span>` +
          (c.Letter === '-' ? `<input data-channel="${i}" type="number" min="0" max="255" value="${state.values[i]}" aria-label="${i + 1}번째 채널 값">`
            : '<span>조명 값</span>') + '</div>').join('') +
        '</div><button id="libAdd" class="solid">이 조명 추가</button>');
}

// The library folder an entry's file lies in (the number before its first "/").
function folderOf(list, file) {
  return list.Folders[Number(file.split('/')[0])] || '';
}

// The fixed value of each "-" channel; null for the channels the look drives.
function valuesOf(mode) {
  return (mode.Channels || []).map((c) => (c.Letter === '-' ? c.Value : null));
}

async function choose(box, state, work, added, body) {
  try {
    const def = await request('fixtures', body);
    state.def = def;
    state.mode = Math.max(0, def.Modes.findIndex((m) => !m.Refused));
    state.values = valuesOf(def.Modes[state.mode]);
    state.address = Math.max(1, ...work.Fixtures.map((f) => f.Address + f.Layout.length));
    state.group = Math.min(state.group, work.Groups.length - 1);
  } catch (e) {
    state.def = null;
    notice(e.message);
  }
  drawLibrary(box, state, work, added);
}

// Opens the part and reads the library list once per dialog.
export async function openLibrary(box, state, work, added) {
  state.open = !state.open;
  drawLibrary(box, state, work, added);
  if (!state.open || state.list) return;
  try {
    state.list = await request('fixtures');
  } catch (e) {
    state.list = { Definitions: [] };
    notice(e.message);
  }
  drawLibrary(box, state, work, added);
}
