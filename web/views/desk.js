// The main view drawn from each state: the fault banner, the control target, the stage and
// its caption, the output and blackout buttons, master and fade, the scene pads, the group
// controls, the footer's device statuses and the notice of a key press.
import { $, dragging, esc, notice, opt, pad, range, setHTML, setText, svg } from '../page.js';
import { cfg, ports, s, send, trigger, update } from '../api.js';
import { backupNote } from '../backups.js';
import { fadeLabel, groupLabel } from '../labels.js';
import { renderStage } from '../stage.js';
import { drawPads, wirePads } from './pads.js';
import { drawGroups, wireGroups } from './groups.js';
import { musicStatus } from '../dialogs/music.js';

const fades = [0, 300, 500, 800, 1000, 1500, 2000, 3000, 5000, 10000];

let cfgSeen = null; // the show the cached keys below were computed for
let showKeys = {};
let targetsDrawn = null; // the patch key the target list was drawn for
let lastKey = 0;

// Keys of the parts of the show each view depends on, computed once per received show.
function keysOfShow() {
  if (cfgSeen !== cfg) {
    cfgSeen = cfg;
    showKeys = {
      scenes: JSON.stringify(cfg.Scenes),
      patch: JSON.stringify([cfg.Groups, cfg.Fixtures]),
      looks: JSON.stringify(cfg.Looks),
    };
  }
  return showKeys;
}

function isDark() {
  const t = s.Panel.Target;
  return s.Black || (t > 0 && !!s.Panel.Dark[t - 1]);
}

function status(el, label, good) {
  const value = `<i class="dot${good ? ' good' : ''}"></i><span>${esc(label)}</span>`;
  setHTML(el, value);
}

export function drawDesk() {
  const panel = s.Panel;
  const keys = keysOfShow();
  const live = s.Port !== '';
  const dark = isDark();

  const fault = s.Fault || (s.SaveError && s.SaveError + backupNote()) || s.Input.Error;
  setText($('fault'), fault);
  if ($('fault').hidden !== !fault) $('fault').hidden = !fault;

  if (targetsDrawn !== keys.patch) {
    targetsDrawn = keys.patch;
    $('target').innerHTML = opt(0, '전체 조명', panel.Target) +
      cfg.Groups.map((name, g) => opt(g + 1, groupLabel(g), panel.Target)).join('');
  }
  if ($('target').value !== String(panel.Target)) $('target').value = String(panel.Target);

  const liveLabel = s.Mode === 'qlc' ? 'QLC+ 연결' : s.Mode === 'ola' ? (s.Warning ? 'OLA 패치 없음' : 'OLA 연결') : 'DMX 송신 중';
  setText($('output'), live ? liveLabel : '미리보기');
  $('output').classList.toggle('live', live);

  const preset = panel.ActivePreset > 0 && cfg.Presets && cfg.Presets[panel.ActivePreset - 1];
  const scene = panel.Active > 0 && cfg.Scenes[panel.Active - 1];
  if (dark) {
    setText($('title'), '블랙아웃');
    setText($('sceneID'), s.Black && panel.StartupPreset ? 'BLACKOUT · PRESET 01 대기' : 'BLACKOUT');
  } else if (preset) {
    setText($('title'), preset.Name);
    setText($('sceneID'), 'PRESET  ' + pad(panel.ActivePreset));
  } else if (scene) {
    setText($('title'), scene.Name);
    setText($('sceneID'), 'SCENE  ' + pad(panel.Active));
  } else {
    setText($('title'), '수동 조절');
    setText($('sceneID'), 'MANUAL');
  }

  renderStage(s.Lamps);

  setHTML($('connect'), live ? svg('unplug') + '출력 중지' : svg('usb') + '출력 연결');
  $('connect').classList.toggle('live', live);
  setHTML($('black'), svg('power-off') + (s.Black ? '블랙아웃 해제' : '블랙아웃') + '<kbd>B</kbd>');
  $('black').classList.toggle('active', s.Black);

  if (!dragging) {
    if ($('master').value !== String(cfg.Master) || !$('master').style.getPropertyValue('--v')) range($('master'), cfg.Master);
    setText($('pct'), cfg.Master + '%');
  }
  if ($('fade').value !== String(cfg.Fade)) {
    const choices = fades.includes(cfg.Fade) ? fades : [...fades, cfg.Fade].sort((a, b) => a - b);
    $('fade').innerHTML = choices.map((ms) => opt(ms, fadeLabel(ms), cfg.Fade)).join('');
  }

  drawPads(keys.scenes, dark);
  if (!dragging) drawGroups(keys.patch, keys.looks);

  const liveStatus = s.Mode === 'qlc' ? 'QLC+ 5' :
    s.Mode === 'ola' ? (s.Warning ? `${s.Port} · 출력 포트 없음` : `${s.Port} 송신 중`) : 'USB DMX 송신 중';
  status($('device'), live ? liveStatus :
    ports.length ? `USB 포트 ${ports.length}개` : 'USB 미연결', live && !s.Warning);
  status($('dock'), 'MiraBox 293S', s.Input.Dock);
  status($('pad'), 'MDBT50Q-RX', s.Input.Pad);
  status($('music'), musicStatus(s.Music), s.Music.On && s.Music.Leads);

  const input = s.Input;
  if (input.At !== lastKey) {
    lastKey = input.At;
    if (input.At && Date.now() - input.At < 2500 && !$('modal').open) notice(input.Last + ' 입력');
  }
}

export function wireDesk() {
  wirePads();
  wireGroups();
  $('master').oninput = (e) => {
    const v = Number(e.target.value);
    range(e.target, v);
    setText($('pct'), v + '%');
    update((show) => (show.Master = v), null, 'master');
  };
  $('fade').onchange = (e) => {
    const v = Number(e.target.value);
    update((show) => (show.Fade = v));
  };
  $('target').onchange = (e) => send({ Op: 'target', Index: Number(e.target.value) });
  $('black').onclick = () => s && trigger(s.Black ? 'restore' : 'black');
  $('expand').onclick = () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('stage').requestFullscreen().catch(() => {});
  };
  // The button shows what it does next: expand, or back from full screen.
  document.addEventListener('fullscreenchange', () => {
    const full = !!document.fullscreenElement;
    const label = full ? '무대 축소' : '무대 확대';
    setHTML($('expand'), svg(full ? 'shrink' : 'maximize-2'));
    $('expand').title = label;
    $('expand').setAttribute('aria-label', label);
  });
}
