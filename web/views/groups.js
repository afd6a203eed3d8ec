// The group controls beside the stage: switch, level, colour and effect of each group.
import { $, addr, esc, opt, range, setHTML, setText, svg } from '../page.js';
import { cfg, redraw, s } from '../api.js';
import { effects } from '../labels.js';
import { link, setLook, toggleLink } from '../looks.js';
import { detailsDialog } from '../dialogs/details.js';

const swatches = ['#ff4b56', '#ff963f', '#ffde55', '#4ded8b', '#21dafa', '#4b82ff', '#a15aff', '#ff58b9', '#ffffff'];

let drawn = null; // the inputs of the controls as last drawn

// `patch` and `looks` are keys of those parts of the show.
export function drawGroups(patch, looks) {
  const key = [patch, looks, s.Panel.Dark.join(), link].join('|');
  if (drawn === key) return;
  drawn = key;
  setText($('gc'), String(cfg.Groups.length));
  setHTML($('link'), svg(link ? 'link-2' : 'link-2-off') + (link ? '동시 조절 중' : '동시 조절'));
  $('link').classList.toggle('active', link);
  $('controls').innerHTML = cfg.Groups.map((name, i) => {
    const look = cfg.Looks[i];
    const dark = s.Black || !!s.Panel.Dark[i];
    const lit = !look.Muted && !dark;
    const fixtures = cfg.Fixtures.filter((f) => f.Group === i);
    const where = fixtures.length ? addr(fixtures[0].Address) + (fixtures.length > 1 ? ` +${fixtures.length - 1}` : '') : '미지정';
    const tip = fixtures.map((f) => addr(f.Address)).join(', ');
    return `<div class="group${lit ? ' lit' : ''}" data-group="${i}" style="--color:${esc(look.Color)}">` +
      `<div class="gtitle"><b>${esc(name)}</b><span class="addr" title="${esc(tip)}">${where}</span>` +
      (dark ? '<em>암전</em>' : '') +
      `<button class="toggle${lit ? ' on' : ''}" data-act="switch" role="switch" aria-checked="${lit}"` +
      ` aria-label="${esc(name)} 켜기/끄기"></button></div>` +
      `<div class="glevel"><input type="range" min="0" max="100" value="${look.Level}" data-act="level"` +
      ` style="--v:${look.Level}%" aria-label="${esc(name)} 밝기"><span class="num">${look.Level}%</span></div>` +
      `<div class="swatches">${swatches.map((c) => `<button class="sw${c === look.Color.toLowerCase() ? ' on' : ''}"` +
        ` data-act="color" data-value="${c}" style="--c:${c}" title="${c}"></button>`).join('')}` +
      `<input type="color" data-act="picker" value="${esc(look.Color.toLowerCase())}" title="색상 선택"></div>` +
      `<div class="grow"><select data-act="fx" aria-label="효과">` +
      Object.entries(effects).map(([fx, label]) => opt(fx, label, look.FX)).join('') +
      `</select><button data-act="details">${svg('sliders-horizontal')}상세 조절</button></div></div>`;
  }).join('');
}

function groupEvent(e) {
  const el = e.target.closest('[data-act]');
  const block = e.target.closest('[data-group]');
  if (!el || !block) return;
  const i = Number(block.dataset.group);
  const act = el.dataset.act;
  if (e.type === 'click') {
    if (act === 'switch') setLook(i, 'Muted', el.classList.contains('on'));
    else if (act === 'color') setLook(i, 'Color', el.dataset.value);
    else if (act === 'details') detailsDialog(i);
  } else if (e.type === 'input') {
    if (act === 'level') {
      range(el, el.value);
      el.nextElementSibling.textContent = el.value + '%';
      setLook(i, 'Level', Number(el.value), 'level' + i);
    } else if (act === 'picker') {
      setLook(i, 'Color', el.value, 'color' + i);
    }
  } else if (e.type === 'change' && act === 'fx') {
    setLook(i, 'FX', el.value);
  }
}

export function wireGroups() {
  for (const type of ['click', 'input', 'change']) $('controls').addEventListener(type, groupEvent);
  $('link').onclick = () => {
    toggleLink();
    redraw();
  };
}
