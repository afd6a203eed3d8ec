// The patch: the groups, and the fixtures with their addresses, channel layouts and groups.
// The dialog works on a copy of the show and sends it whole, with the revision it was opened at.
import { $, actions, all, clone, closeSaved, dialog, esc, notice, opt, pad, svg } from '../page.js';
import { cfg, s, send } from '../api.js';
import { drawLibrary, libraryState, openLibrary } from './library.js';

const field = (name, control) => `<label class="field"><span class="cap" aria-hidden="true">${name}</span>${control}</label>`;

const layouts = ['DRGBW---', 'DRGB----', 'RGBW----', 'RGBW', 'RGB', 'DRGB', 'D', 'RGBWA', 'DRGBWA'];

export function patchDialog() {
  if (s.Port) return notice('출력을 중지한 뒤 패치를 변경하세요');
  const work = clone(cfg);
  const rev = s.Rev;
  const library = libraryState();
  const groupOptions = (current) => work.Groups.map((name, g) => opt(g, name, current)).join('');
  const render = () => {
    dialog('조명 패치',
      '<h3>조명 그룹</h3><div class="rows" id="groupRows">' +
      work.Groups.map((name, g) => `<div class="row"><input data-group="${g}" maxlength="36" value="${esc(name)}"` +
        ` aria-label="그룹 이름"><button class="icon" data-delete-group="${g}" title="그룹 삭제">${svg('trash-2')}</button></div>`).join('') +
      '</div><button id="addGroup" class="ghost">+ 그룹 추가</button>' +
      '<div class="split"><h3>DMX512 · Universe 1</h3><span><button id="fromLibrary" class="ghost">라이브러리에서 추가</button>' +
      '<button id="addFixture" class="ghost">+ 조명 추가</button></span></div>' +
      '<div class="library" id="library" hidden></div>' +
      '<div class="fixtures" id="fixtureRows"><div class="fhead"><span>조명 이름</span><span>시작 주소</span><span>채널 순서</span><span>그룹</span><span></span></div>' +
      work.Fixtures.map((f, k) => `<div class="frow" data-fixture="${k}">` +
        // Each field carries its column's name too, shown where the heading row is not.
        field('조명 이름', `<input data-key="Name" maxlength="36" value="${esc(f.Name)}" aria-label="조명 이름">`) +
        field('시작 주소', `<input data-key="Address" type="number" min="1" max="512" value="${f.Address}" aria-label="시작 주소">`) +
        field('채널 순서', `<input data-key="Layout" list="layouts" value="${esc(f.Layout)}" aria-label="채널 순서" spellcheck="false">`) +
        field('그룹', `<select data-key="Group" aria-label="그룹">${groupOptions(f.Group)}</select>`) +
        `<button class="icon" data-delete-fixture="${k}" title="조명 삭제">${svg('trash-2')}</button></div>` +
        origin(f)).join('') +
      `</div><datalist id="layouts">${layouts.map((l) => `<option value="${l}"></option>`).join('')}</datalist>` +
      '<p class="legend">D 밝기 · R 빨강 · G 초록 · B 파랑 · W 흰색 · A 앰버 · − 미사용(0 또는 고정 값)</p>' +
      '<p class="note">한 글자가 한 채널입니다. 기본값 DRGBW---는 8채널 조명을 기준으로 합니다. 같은 그룹의 조명은 함께 제어됩니다. ' +
      '고정 값은 − 채널에 늘 보내는 값으로, 블랙아웃 중에도 셔터를 열어 두고 무빙 헤드의 위치를 지킵니다.</p>' +
      actions('패치 저장'), true);
    const content = $('content');
    content.oninput = (e) => {
      const el = e.target;
      if (el.dataset.group !== undefined) {
        const g = Number(el.dataset.group);
        work.Groups[g] = el.value;
        all(`select[data-key="Group"] option[value="${g}"]`, content).forEach((o) => (o.textContent = el.value));
        return;
      }
      const row = el.closest('[data-fixture]');
      if (!row) return;
      const f = work.Fixtures[Number(row.dataset.fixture)];
      const key = el.dataset.key;
      if (key === 'Name') f.Name = el.value;
      else if (key === 'Address') f.Address = Number(el.value);
      else if (key === 'Layout') f.Layout = el.value.toUpperCase().replace(/\s+/g, '');
      else if (key === 'Group') f.Group = Number(el.value);
    };
    content.onchange = (e) => {
      if (e.target.dataset.key === 'Layout') e.target.value = e.target.value.toUpperCase().replace(/\s+/g, '');
      if (e.target.dataset.key === 'Group') content.oninput(e);
    };
    content.onclick = (e) => {
      const del = e.target.closest('[data-delete-group],[data-delete-fixture]');
      if (!del) return;
      if (del.dataset.deleteGroup !== undefined) {
        const g = Number(del.dataset.deleteGroup);
        if (work.Groups.length === 1 || work.Fixtures.some((f) => f.Group === g)) {
          return notice('그룹을 하나 이상 남기고 소속 조명을 먼저 옮겨 주세요');
        }
        deleteGroup(work, g);
      } else {
        work.Fixtures.splice(Number(del.dataset.deleteFixture), 1);
      }
      const top = $('modal').scrollTop;
      render();
      $('modal').scrollTop = top;
    };
    $('addGroup').onclick = () => {
      addGroup(work);
      const top = $('modal').scrollTop;
      render();
      $('modal').scrollTop = top;
    };
    const redraw = () => {
      render();
      $('modal').scrollTop = $('modal').scrollHeight;
    };
    drawLibrary($('library'), library, work, redraw);
    $('fromLibrary').onclick = () => openLibrary($('library'), library, work, redraw);
    $('addFixture').onclick = () => {
      const end = Math.max(1, ...work.Fixtures.map((f) => f.Address + f.Layout.length));
      work.Fixtures.push({ Name: 'PAR ' + pad(work.Fixtures.length + 1), Address: end, Layout: 'DRGBW---', Group: work.Groups.length - 1 });
      render();
      $('modal').scrollTop = $('modal').scrollHeight;
    };
    $('ok').onclick = () => send({ Op: 'config', Rev: rev, Config: work }, closeSaved);
  };
  render();
}

// Where a fixture from the library came from, and the values it keeps on its "-" channels.
function origin(f) {
  const from = [f.Maker, f.Model, f.Mode].filter(Boolean).join(' · ');
  const fixed = (f.Fixed || []).map((v) => `${v.Offset + 1}=${v.Value}`).join(' ');
  if (!from && !fixed) return '';
  return `<div class="forigin">${esc(from)}${from && fixed ? ' · ' : ''}${fixed ? '고정 값 ' + esc(fixed) : ''}</div>`;
}

// A new group starts off: every look list gets a dark, muted copy of its first look.
function addGroup(show) {
  show.Groups.push('그룹 ' + (show.Groups.length + 1));
  const off = (looks) => looks.push({ ...clone(looks[0]), Level: 0, Muted: true });
  off(show.Looks);
  for (const scene of show.Scenes || []) off(scene.Looks);
  for (const preset of show.Presets || []) {
    off(preset.Looks);
    preset.Timing.push({ Beats: 0, AutoBPM: 0 });
  }
}

function deleteGroup(show, g) {
  show.Groups.splice(g, 1);
  for (const f of show.Fixtures) if (f.Group > g) f.Group -= 1;
  show.Looks.splice(g, 1);
  for (const scene of show.Scenes || []) scene.Looks.splice(g, 1);
  for (const preset of show.Presets || []) {
    preset.Looks.splice(g, 1);
    preset.Timing.splice(g, 1);
  }
}
