// The scene pads: one tile per scene, a click runs it, or opens it in edit mode.
import { $, esc, pad, setText, svg } from '../page.js';
import { cfg, redraw, s, trigger } from '../api.js';
import { sceneDialog } from '../dialogs/scene.js';

let edit = false;
let drawn = null; // the inputs of the pads as last drawn

// `scenes` is a key of the show's scenes, `dark` whether the target is dark.
export function drawPads(scenes, dark) {
  const key = [scenes, s.Panel.Active, s.Panel.Target, dark, edit].join('|');
  if (drawn === key) return;
  drawn = key;
  const list = cfg.Scenes;
  setText($('count'), String(list.length));
  $('edit').classList.toggle('active', edit);
  if (!list.length) {
    $('pads').innerHTML = '<p class="empty">씬 저장으로 시작하세요.</p>';
    return;
  }
  const t = s.Panel.Target;
  const g = t > 0 ? t - 1 : 0;
  $('pads').innerHTML = list.map((scene, i) => {
    const look = scene.Looks[g] || scene.Looks[0];
    const current = s.Panel.Active === i + 1 && !edit && !dark;
    return `<button class="tile${current ? ' selected' : ''}" data-scene="${i}" style="--color:${esc(look.Color)}"` +
      ` title="${esc(scene.Name)}"><i>${svg('check')}</i><small>${pad(i + 1)}</small>${svg(scene.Icon)}` +
      `<b>${esc(scene.Name)}</b></button>`;
  }).join('');
}

// A saved scene leaves edit mode and draws the pads again.
function saved() {
  edit = false;
  drawn = null;
  redraw();
}

export function wirePads() {
  $('pads').onclick = (e) => {
    const tile = e.target.closest('[data-scene]');
    if (!tile) return;
    const i = Number(tile.dataset.scene);
    if (edit) sceneDialog(i, saved);
    else trigger(i + 1);
  };
  $('pads').oncontextmenu = (e) => {
    const tile = e.target.closest('[data-scene]');
    if (!tile) return;
    e.preventDefault();
    sceneDialog(Number(tile.dataset.scene), saved);
  };
  $('edit').onclick = () => {
    edit = !edit;
    redraw();
  };
  $('new').onclick = () => cfg && sceneDialog(cfg.Scenes.length, saved);
}
