// A group's white channel and effect speed.
import { $, actions, dialog, range } from '../page.js';
import { cfg } from '../api.js';
import { setLook } from '../looks.js';

export function detailsDialog(i) {
  const look = cfg.Looks[i];
  dialog(`${cfg.Groups[i]} · 상세 조절`,
    `<label class="field"><span>화이트 채널</span><span class="slider"><input id="white" type="range" min="0" max="100"` +
    ` value="${look.White}"><b id="whiteV" class="num">${look.White}%</b></span></label>` +
    `<label class="field"><span>효과 속도</span><span class="slider"><input id="speed" type="range" min="1" max="240"` +
    ` value="${look.Speed}"><b id="speedV" class="num">${look.Speed} BPM</b></span></label>` + actions('완료'));
  range($('white'), look.White);
  range($('speed'), look.Speed);
  // White and speed are tagged per group, so changes of different groups never replace each other.
  $('white').oninput = (e) => {
    range(e.target, e.target.value);
    $('whiteV').textContent = e.target.value + '%';
    setLook(i, 'White', Number(e.target.value), 'white' + i);
  };
  $('speed').oninput = (e) => {
    range(e.target, e.target.value);
    $('speedV').textContent = e.target.value + ' BPM';
    setLook(i, 'Speed', Number(e.target.value), 'bpm' + i);
  };
  $('ok').onclick = () => $('modal').close();
}
