'use strict';
// The dashboard shell: the client of the local API (one request in flight, a queue that
// coalesces by tag, polling), the main view drawn from each state, and the dialogs.
// Globals declared here are shared with the page's other scripts.

const DISCONNECTED = 'KR570 Vedad 연결이 끊겼습니다. 앱을 다시 실행하세요.';

let s = null; // the last state
let cfg = null; // the last show
let queue = []; // jobs waiting: {message, after, tag}
let busy = false;
let stop = false;
let ports = [];
let link = false;
let edit = false;
let dragging = false;
let lastKey = 0;
let monitorStart = 1;
// The key-art upload's state (whether one runs, the generation whose upload last failed) is
// kept by keyart.js as KeyArt.syncing and KeyArt.failedArt, beside syncArt.
const artSync = () => (typeof KeyArt === 'object' ? KeyArt : { syncing: true, failedArt: 0 });

const swatches = ['#ff4b56', '#ff963f', '#ffde55', '#4ded8b', '#21dafa', '#4b82ff', '#a15aff', '#ff58b9', '#ffffff'];
const effects = { none: '고정 조명', pulse: '펄스', wave: '웨이브', chase: '교차 점등', rainbow: '컬러 루프' };
const sceneIcons = ['orbit', 'sunset', 'waves', 'flower-2', 'trees', 'sun', 'moon-star', 'party-popper', 'flame',
  'snowflake', 'gem', 'activity', 'rainbow', 'repeat-2', 'lightbulb'];
const fades = [0, 300, 500, 800, 1000, 1500, 2000, 3000, 5000, 10000];
const layouts = ['DRGBW---', 'DRGB----', 'RGBW----', 'RGBW', 'RGB', 'DRGB', 'D'];
// Words any key may carry, with their labels, and the cue words only pad buttons may carry.
const keyWords = [['', '미지정'], ['black', '블랙아웃'], ['restore', '블랙아웃 해제'], ['next', '다음 씬'],
  ['prev', '이전 씬'], ['up', '마스터 +5%'], ['down', '마스터 −5%'], ['toggle', '블랙아웃 전환'],
  ['leftup', '그룹 1 +5%'], ['leftdown', '그룹 1 −5%'], ['rightup', '그룹 2 +5%'], ['rightdown', '그룹 2 −5%']];
const cueWords = [['cue-go', 'GO · 대기 큐 실행'], ['cue-prev', '이전 큐 대기'], ['cue-next', '다음 큐 대기'],
  ['cue-first', '첫 큐 대기']];
const padColours = ['빨강', '초록', '노랑', '흰색'];
const outputModes = [['open', 'Open DMX USB · FTDI'], ['pro', 'DMX USB Pro 호환'], ['qlc', 'QLC+ 5 · 로컬 WebSocket']];
const modeHelp = {
  qlc: 'QLC+ 5를 -w 옵션으로 실행하고 Universe 1의 출력을 설정하세요. 127.0.0.1:9999로 패치된 채널만 전송합니다. 다른 씬이 같은 채널을 사용하면 블랙아웃이 보장되지 않습니다.',
  open: '250000 baud · 8N2 · 25 fps. FTDI 칩만으로 Open DMX 호환 여부를 확정할 수 없습니다. QLC+ 등 다른 앱의 USB 출력을 먼저 해제하세요.',
  pro: 'ENTTEC DMX USB Pro 호환 어댑터 전용 · Label 6',
};
const tabTips = [
  '색상: 01–05 키는 화이트 계열, 06–10 키는 기본색입니다. 다음 키로 01–09, 10–18, 19–20 색상 페이지를 넘깁니다.',
  '씬: 아래 두 줄의 키로 씬을 선택합니다.',
  '트레이서: 고정 키는 효과를 끄고, BPM 키 두 개로 속도를 바꾸며, 비트 입력 키를 네 번 두드려 박자를 맞춥니다.',
  '대상 선택: 전체 조명이나 그룹을 고르고, 12번 DMX, 13번 프리셋, 14번 큐 리스트, 15번 밝기 키를 사용합니다.',
  '메뉴: 위 줄에서 색상, 씬 또는 트레이서를 고릅니다.',
  '프리셋: 아래 두 줄의 키로 프리셋을 적용합니다.',
  '밝기: 10·25·50·75·100 % 키로 밝기를 정하고 −10·−1·+1·+10 % 키로 조금씩 조절합니다.',
  '큐 리스트: GO 키로 대기 큐를 실행하고 위 줄의 키로 대기 큐를 고릅니다.',
];
const tabNames = ['색상', '씬', '트레이서', '', '메뉴'];

// Small shared helpers.
const $ = (id) => document.getElementById(id);
const all = (selector, root = document) => [...root.querySelectorAll(selector)];
const esc = (text) => String(text).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
// An icon of the sprite, as HTML.
const svg = (id) => `<svg class="i" aria-hidden="true"><use href="i.svg#${esc(id)}"></use></svg>`;
// An option element, as HTML, selected when its value equals `current`.
const opt = (value, label, current) =>
  `<option value="${esc(value)}"${String(value) === String(current) ? ' selected' : ''}>${esc(label)}</option>`;
const pad = (n, width = 2) => String(n).padStart(width, '0');
const addr = (channel) => 'A' + pad(channel, 3);
const clone = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
// Sets a slider's value and the fill of its track.
function range(el, value) {
  el.value = value;
  const min = Number(el.min || 0);
  const max = Number(el.max || 100);
  const fill = `${(((Number(el.value) - min) / (max - min)) * 100).toFixed(1)}%`;
  if (el.style.getPropertyValue('--v') !== fill) el.style.setProperty('--v', fill);
}
// Writes text only when it differs, so idle polls change nothing in the page.
function setText(el, value) {
  if (el && el.textContent !== value) el.textContent = value;
}
const shownHTML = new WeakMap();
function setHTML(el, value) {
  if (el && shownHTML.get(el) !== value) {
    el.innerHTML = value;
    shownHTML.set(el, value);
  }
}
function icons(root) {
  for (const el of all('[data-ico]', root)) {
    if (!el.querySelector(':scope > svg.i')) el.insertAdjacentHTML('afterbegin', svg(el.dataset.ico));
  }
}

// ---- Notices and the dialog ----

let toastTimer = 0;
function notice(message) {
  if ($('modal').open) {
    $('error').textContent = message;
    $('error').hidden = false;
    return;
  }
  const toast = $('toast');
  toast.textContent = message;
  toast.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => (toast.hidden = true), 3000);
}

let openView = null; // which of this script's dialogs is open, for the redraw after each state
function dialog(title, content, wide) {
  const modal = $('modal');
  openView = null;
  $('modalTitle').textContent = title;
  if (typeof content === 'string') $('content').innerHTML = content;
  else $('content').replaceChildren(content);
  icons($('content'));
  modal.classList.toggle('wide', !!wide);
  $('error').hidden = true;
  $('error').textContent = '';
  if (!modal.open) modal.showModal();
  modal.scrollTop = 0;
  $('content').scrollTop = 0;
}

// The dialog's button row: the extra content, then the confirm button.
function actions(label = '저장', extra = '') {
  return `<div class="actions">${extra}<button id="ok" class="solid">${svg('check')}${esc(label)}</button></div>`;
}

function closeSaved() {
  $('modal').close();
  notice('저장했습니다');
}

// ---- The API client ----

async function request(path, body) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), body && body.Op === 'panelArtV7' ? 15000 : 5000);
  // Every API call carries the program's marker; a test checks it against the server's value.
  const init = { headers: { 'X-Talvik': '1' }, signal: abort.signal, cache: 'no-store' };
  if (body !== undefined) {
    init.method = 'POST';
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  let reply;
  let textBody;
  try {
    reply = await fetch('/' + path, init);
    textBody = await reply.text();
  } catch (e) {
    throw new Error(e.name === 'AbortError' ? '응답 시간이 초과되었습니다' : DISCONNECTED);
  } finally {
    clearTimeout(timer);
  }
  if (!reply.ok) throw new Error(textBody.trim() || `HTTP ${reply.status}`);
  return JSON.parse(textBody);
}

// Queues a request to /api. `message` is a Request or a function that builds one when the job
// is sent. A job with the tag of the last waiting job replaces it, so a slider leaves only its
// newest step waiting.
function send(message, after, tag) {
  if (stop) return;
  if (tag && queue.length && queue[queue.length - 1].tag === tag) queue.pop();
  queue.push({ message, after, tag });
  pump();
}

// Queues a show change. The change is applied when the job is sent, to a copy of the show of
// the latest reply, with that reply's revision; it may throw to cancel.
function update(change, after, tag) {
  send(() => {
    const show = clone(cfg);
    change(show);
    return { Op: 'config', Config: show, Rev: s.Rev };
  }, after, tag);
}

function trigger(key) {
  send({ Op: 'trigger', Key: String(key) });
}

async function pump() {
  if (busy || stop) return;
  busy = true;
  const job = queue.shift();
  try {
    let reply;
    if (job) {
      const message = typeof job.message === 'function' ? job.message() : job.message;
      reply = await request('api', message);
    } else {
      reply = await request('state?rev=' + (s ? s.Rev : 0));
    }
    accept(reply);
    if (job && job.after) job.after(reply);
  } catch (e) {
    if (s) s.Rev = 0; // the next poll fetches the whole show again
    if (job) {
      queue = [];
      notice(e.message);
    } else {
      disconnected();
    }
    if (!(e instanceof Error) || !e.message) console.error(e);
  }
  busy = false;
  if (queue.length) pump();
}

function disconnected() {
  setText($('fault'), DISCONNECTED);
  $('fault').hidden = false;
}

async function scan() {
  if (stop) return;
  try {
    ports = (await request('ports')) || [];
  } catch {
    // the previous list stays
  }
}

// ---- Drawing from a state ----

let cfgSeen = null; // the show the cached keys below were computed for
let showKeys = {};
const drawn = {}; // inputs of each part as last drawn

function accept(reply) {
  s = reply;
  if (reply.Config) cfg = reply.Config;
  draw();
  if (!document.body.classList.contains('ready')) document.body.classList.add('ready');
}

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

function draw() {
  if (!cfg) return;
  const panel = s.Panel;
  const keys = keysOfShow();
  const live = s.Port !== '';
  const dark = isDark();

  setText($('updateStatus'), s.UpdateStatus);

  const fault = s.Fault || s.SaveError || s.Input.Error;
  setText($('fault'), fault);
  if ($('fault').hidden !== !fault) $('fault').hidden = !fault;

  if (drawn.target !== keys.patch) {
    drawn.target = keys.patch;
    $('target').innerHTML = opt(0, '전체 조명', panel.Target) +
      cfg.Groups.map((name, g) => opt(g + 1, targetLabel(g), panel.Target)).join('');
  }
  if ($('target').value !== String(panel.Target)) $('target').value = String(panel.Target);

  setText($('output'), live ? (s.Mode === 'qlc' ? 'QLC+ 연결' : 'DMX 송신 중') : '미리보기');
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

  if (typeof renderStage === 'function') renderStage(s.Lamps);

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

  const padsKey = [keys.scenes, panel.Active, panel.Target, dark, edit].join('|');
  if (drawn.pads !== padsKey) {
    drawn.pads = padsKey;
    drawPads(dark);
  }
  const groupsKey = [keys.patch, keys.looks, panel.Dark.join(), link].join('|');
  if (!dragging && drawn.groups !== groupsKey) {
    drawn.groups = groupsKey;
    drawGroups();
  }

  status($('device'), live ? (s.Mode === 'qlc' ? 'QLC+ 5' : 'USB DMX 송신 중') :
    ports.length ? `USB 포트 ${ports.length}개` : 'USB 미연결', live);
  status($('dock'), 'MiraBox 293S', s.Input.Dock);
  status($('pad'), 'MDBT50Q-RX', s.Input.Pad);

  const input = s.Input;
  if (input.At !== lastKey) {
    lastKey = input.At;
    if (input.At && Date.now() - input.At < 2500 && !$('modal').open) notice(input.Last + ' 입력');
  }

  if (openView === 'mapping') {
    setText($('lastPress'), (input.Last || '입력 대기 중') + (input.Raw ? '  ·  ' + input.Raw : ''));
  }
  if (openView === 'monitor') drawMonitor();

  displayPanel();
  if ($('modal').open && typeof drawPerformance === 'function') drawPerformance();
}

function status(el, label, good) {
  const value = `<i class="dot${good ? ' good' : ''}"></i><span>${esc(label)}</span>`;
  setHTML(el, value);
}

function fadeLabel(ms) {
  return ms === 0 ? '즉시' : `${ms / 1000}초`;
}

function firstFixture(g) {
  return cfg.Fixtures.find((f) => f.Group === g);
}

// A group as its first fixture's address (or G and its number) and its name.
function targetLabel(g) {
  const f = firstFixture(g);
  return `${f ? addr(f.Address) : 'G' + pad(g + 1)} · ${cfg.Groups[g]}`;
}

// ---- Scene pads ----

function drawPads(dark) {
  const scenes = cfg.Scenes;
  setText($('count'), String(scenes.length));
  $('edit').classList.toggle('active', edit);
  if (!scenes.length) {
    $('pads').innerHTML = '<p class="empty">씬 저장으로 시작하세요.</p>';
    return;
  }
  const t = s.Panel.Target;
  const g = t > 0 ? t - 1 : 0;
  $('pads').innerHTML = scenes.map((scene, i) => {
    const look = scene.Looks[g] || scene.Looks[0];
    const current = s.Panel.Active === i + 1 && !edit && !dark;
    return `<button class="tile${current ? ' selected' : ''}" data-scene="${i}" style="--color:${esc(look.Color)}"` +
      ` title="${esc(scene.Name)}"><i>${svg('check')}</i><small>${pad(i + 1)}</small>${svg(scene.Icon)}` +
      `<b>${esc(scene.Name)}</b></button>`;
  }).join('');
}

// ---- Group controls ----

function drawGroups() {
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

// Every change of a group's look goes through here (group i, 0-based).
function setLook(i, prop, value, tag) {
  const index = link ? 0 : i + 1;
  if (prop === 'Level' && !link) return send({ Op: 'brightness', Index: i + 1, Key: 'level:' + value }, null, 'level' + i);
  if (prop === 'Color') return send({ Op: 'group', Index: index, Key: value }, null, tag);
  if (prop === 'FX') return send({ Op: 'group', Index: index, Key: 'fx:' + value }, null, tag);
  if (prop === 'Muted' && !value) return send({ Op: 'group', Index: index, Key: 'on' }, null, tag);
  update((show) => {
    show.Looks.forEach((look, k) => {
      if (link || k === i) look[prop] = value;
    });
    if (prop !== 'Level') show.Active = 0;
  }, null, tag);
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

function detailsDialog(i) {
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

// ---- Scene dialog ----

function sceneDialog(i) {
  const old = cfg.Scenes[i];
  let icon = old ? old.Icon : sceneIcons[0];
  dialog(old ? `씬 ${pad(i + 1)} 편집` : '현재 조명으로 씬 저장',
    `<label class="field"><span>씬 이름</span><input id="sceneName" maxlength="36" value="${esc(old ? old.Name : '새 씬')}"></label>` +
    `<div class="icons" id="sceneIcons">${sceneIcons.map((id) =>
      `<button class="ico${id === icon ? ' selected' : ''}" data-icon="${id}" title="${id}">${svg(id)}</button>`).join('')}</div>` +
    '<p class="note">씬은 모든 그룹의 색상, 밝기, 켜짐 상태와 효과를 저장합니다. 씬을 실행하면 선택한 제어 대상의 암전이 해제되고 마스터 밝기는 그대로 유지됩니다.</p>' +
    (old ? '<label class="check"><input type="checkbox" id="overwrite"> 현재 조명 값으로 덮어쓰기</label>' : '') +
    actions('저장', old ? `<button id="deleteScene" class="danger">${svg('trash-2')}삭제</button>` : ''));
  $('sceneIcons').onclick = (e) => {
    const b = e.target.closest('[data-icon]');
    if (!b) return;
    icon = b.dataset.icon;
    all('.ico', $('sceneIcons')).forEach((x) => x.classList.toggle('selected', x === b));
  };
  $('ok').onclick = () => {
    const name = $('sceneName').value.trim();
    const takeLive = !old || $('overwrite').checked;
    update((show) => {
      if (old && !show.Scenes[i]) throw new Error('씬 목록이 바뀌었습니다. 다시 열어 주세요.');
      const at = old ? i : show.Scenes.length;
      show.Scenes[at] = { Name: name, Icon: icon, Looks: clone(takeLive ? show.Looks : show.Scenes[i].Looks) };
      if (takeLive) show.Active = at + 1;
    }, () => {
      edit = false;
      drawn.pads = null;
      draw();
      closeSaved();
    });
  };
  if (old) {
    $('deleteScene').onclick = () => {
      if (!confirm('이 씬과 연결된 버튼 할당을 삭제할까요?')) return;
      update((show) => deleteScene(show, i), closeSaved);
    };
  }
}

// Removes scene i (0-based) and renumbers what names the scenes after it.
function deleteScene(show, i) {
  const n = i + 1;
  show.Scenes.splice(i, 1);
  if (show.Active === n) show.Active = 0;
  else if (show.Active > n) show.Active -= 1;
  show.Keys = show.Keys.map((word) => {
    if (!/^[1-9][0-9]*$/.test(word)) return word;
    const k = Number(word);
    return k === n ? '' : k > n ? String(k - 1) : word;
  });
}

// ---- Patch dialog ----

function patchDialog() {
  if (s.Port) return notice('출력을 중지한 뒤 패치를 변경하세요');
  const work = clone(cfg);
  const rev = s.Rev;
  const groupOptions = (current) => work.Groups.map((name, g) => opt(g, name, current)).join('');
  const render = () => {
    dialog('조명 패치',
      '<h3>조명 그룹</h3><div class="rows" id="groupRows">' +
      work.Groups.map((name, g) => `<div class="row"><input data-group="${g}" maxlength="36" value="${esc(name)}"` +
        ` aria-label="그룹 이름"><button class="icon" data-delete-group="${g}" title="그룹 삭제">${svg('trash-2')}</button></div>`).join('') +
      '</div><button id="addGroup" class="ghost">+ 그룹 추가</button>' +
      '<div class="split"><h3>DMX512 · Universe 1</h3><button id="addFixture" class="ghost">+ 조명 추가</button></div>' +
      '<div class="fixtures" id="fixtureRows"><div class="fhead"><span>조명 이름</span><span>시작 주소</span><span>채널 순서</span><span>그룹</span><span></span></div>' +
      work.Fixtures.map((f, k) => `<div class="frow" data-fixture="${k}">` +
        `<input data-key="Name" maxlength="36" value="${esc(f.Name)}" aria-label="조명 이름">` +
        `<input data-key="Address" type="number" min="1" max="512" value="${f.Address}" aria-label="시작 주소">` +
        `<input data-key="Layout" list="layouts" value="${esc(f.Layout)}" aria-label="채널 순서" spellcheck="false">` +
        `<select data-key="Group" aria-label="그룹">${groupOptions(f.Group)}</select>` +
        `<button class="icon" data-delete-fixture="${k}" title="조명 삭제">${svg('trash-2')}</button></div>`).join('') +
      `</div><datalist id="layouts">${layouts.map((l) => `<option value="${l}"></option>`).join('')}</datalist>` +
      '<p class="legend">D 밝기 · R 빨강 · G 초록 · B 파랑 · W 흰색 · − 미사용(0)</p>' +
      '<p class="note">한 글자가 한 채널입니다. 기본값 DRGBW---는 8채널 조명을 기준으로 합니다. 같은 그룹의 조명은 함께 제어됩니다.</p>' +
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

// ---- Button mapping dialog and the simulated dock ----

function keyOptions(entry, current) {
  const words = entry >= 15 ? [...cueWords, ...keyWords] : keyWords;
  const scenes = cfg.Scenes.map((sc, n) => [String(n + 1), `${pad(n + 1)} ${sc.Name}`]);
  const list = [...words, ...scenes];
  if (!list.some(([w]) => w === current)) list.push([current, current]);
  return list.map(([w, label]) => opt(w, label, current)).join('');
}

function mappingDialog() {
  const keys = cfg.Keys;
  const slots = keys.slice(0, 15).map((word, k) =>
    `<label class="slot"><span class="num">${pad(k + 1)}</span><select data-entry="${k}">${keyOptions(k, word)}</select></label>`).join('');
  const buttons = keys.slice(15).map((word, k) =>
    `<label class="slot"><span>패드 ${Math.floor(k / 4) + 1} · ${padColours[k % 4]}</span>` +
    `<select data-entry="${k + 15}">${keyOptions(k + 15, word)}</select></label>`).join('');
  dialog('버튼 매핑',
    '<div class="dock-head"><div><b>MiraBox HSV 293S</b> <span id="dockState"></span></div>' +
    `<div class="row"><button id="wake">${svg('power')}화면 깨우기</button><button id="syncKeys">${svg('refresh-cw')}키 화면 갱신</button></div></div>` +
    '<div class="panel-line"><b id="panelTitle"></b><span id="panelTempo"></span><span id="panelStatus"></span></div>' +
    '<div id="keypad"></div><p id="tabTip" class="note"></p><p id="lastPress"></p>' +
    '<section><h3>293S 배경과 오른쪽 로고</h3>' +
    `<a class="download" href="KR570-Vedad-293S.png" download="KR570-Vedad-293S.png">${svg('download')}KR570 Vedad 일체형 배경 다운로드 · 854×480</a>` +
    '<p class="note">일체형 방식에서는 이 그림이 빈 키와 오른쪽 화면에 나뉘어 표시되고, 씬 키에는 빛줄기와 로고가 함께 그려집니다. 기본 로고 방식은 빈 키를 지우고 오른쪽 화면에 로고만 표시합니다.</p>' +
    `<label class="field"><span>표시 방식</span><select id="bgMode">${opt(0, '기본 로고 · 빈 키 지우기', cfg.BackgroundLogo ? 1 : 0)}` +
    `${opt(1, '일체형 · 빛줄기와 로고 표시', cfg.BackgroundLogo ? 1 : 0)}</select></label></section>` +
    '<section><h3>씬 슬롯 1–15 할당</h3><p class="note">첫 페이지는 1–9, 다음 페이지는 10–15를 표시합니다. 16번째 이후의 씬은 순서대로 이어서 표시됩니다.</p>' +
    `<div class="keys">${slots}</div></section>` +
    `<section><h3>293S 입력 형식</h3><select id="inputMode" aria-label="293S 입력 형식">${opt(1, 'HSV 293S · 단일 입력 (0D → 03)', s.Legacy ? 1 : 0)}` +
    `${opt(0, '표준 · 누름과 해제 (01 → 0F)', s.Legacy ? 1 : 0)}</select></section>` +
    '<section><h3 id="padHead"></h3><p class="note">8C 펌웨어 (1209:ED08) 전용 · 슬롯당 4버튼</p>' +
    `<div class="keys pad-grid">${buttons}</div></section>` +
    '<section><h3>Stream Deck · MiraBox N3 · 외부 버튼 프로그램</h3>' +
    '<p class="note">다른 버튼 프로그램에서는 프로그램 파일을 key 명령과 동작 이름으로 실행하면 됩니다. 실행 중인 KR570 Vedad가 그 동작을 바로 수행합니다.</p>' +
    '<pre class="mono">kr570-vedad key 1        첫 번째 씬\nkr570-vedad key black    블랙아웃\nkr570-vedad key restore  블랙아웃 해제</pre>' +
    '<p class="note">노브에는 왼쪽·오른쪽 회전을 각각 지정합니다: 마스터 key down / key up · 그룹 1 key leftdown / key leftup · 그룹 2 key rightdown / key rightup</p></section>' +
    actions('매핑 저장'), true);
  openView = 'mapping';
  buildKeypad();
  $('bgMode').onchange = () => $('keypad').classList.toggle('integrated', $('bgMode').value === '1');
  $('wake').onclick = () => send({ Op: 'wake' }, () => notice('화면 깨우기 신호를 보냈습니다'));
  $('syncKeys').onclick = () => {
    if (typeof syncArt === 'function') syncArt(true);
  };
  $('ok').onclick = () => {
    const values = all('select[data-entry]', $('content'))
      .sort((a, b) => a.dataset.entry - b.dataset.entry).map((el) => el.value);
    const standard = $('inputMode').value === '0';
    const background = $('bgMode').value === '1';
    update((show) => {
      show.Keys = values;
      show.StandardDock = standard;
      show.BackgroundLogo = background;
    }, closeSaved);
  };
  draw();
}

let keyFaces = []; // what each simulated key shows now: face and lit flag
function buildKeypad() {
  const keypad = $('keypad');
  keypad.classList.toggle('integrated', !!cfg.BackgroundLogo);
  keypad.innerHTML = Array.from({ length: 15 }, (_, k) =>
    `<button data-pad="${k}"><canvas width="255" height="255"></canvas></button>`).join('') +
    '<div class="brand-strip" aria-label="KR570 Vedad">' + '<canvas width="255" height="255"></canvas>'.repeat(3) + '</div>';
  keyFaces = [];
  keypad.onclick = (e) => {
    const b = e.target.closest('[data-pad]');
    if (b && !b.disabled) send({ Op: 'pad', Index: Number(b.dataset.pad) });
  };
  if (typeof KeyArt === 'object' && s) {
    all('.brand-strip canvas', keypad).forEach((canvas, k) => paint(canvas, s.Panel.Strip[k], false));
  }
}

function paint(canvas, face, lit) {
  if (typeof KeyArt !== 'object') return;
  try {
    KeyArt.draw(canvas, KeyArt.face(face), KeyArt.number(face), lit, false);
  } catch (e) {
    console.error(e);
  }
}

function faceNumber(face) {
  if (face.Number > 0) return addr(face.Number);
  if (face.Number < 0) return 'G' + pad(-face.Number);
  return '전체';
}

function keyTip(face, lit) {
  const first = (face.Name || '').split('\n')[0];
  switch (face.Icon) {
    case 'group': case 'back': case 'blackout': case 'unblack':
      return `${faceNumber(face)} · ${first || '빈 키'}`;
    case 'dark-group':
      return `${faceNumber(face)} · 암전 · ${first || '빈 키'}`;
    case 'percent':
      return `${face.Name} ${face.Number}%`;
    case 'cue-number':
      return `${face.Name} ${face.Number || '없음'}`;
    case 'cue-current': case 'cue-name':
      if (face.Number) {
        return [pad(face.Number), face.Name, face.Icon === 'cue-current' ? '현재' : '', lit ? '대기' : '']
          .filter(Boolean).join(' · ');
      }
      return face.Name;
    case 'go':
      return 'GO · 큐 실행';
    case 'blank':
      return '빈 키';
    default:
      return first || face.Action || '빈 키';
  }
}

// The tempo bar, the automatic key-art sync and, with the mapping dialog open, the simulated dock.
function displayPanel() {
  const panel = s.Panel;
  const tempo = panel.Tempo;
  const fx = panel.LiveFX ? effects[panel.LiveFX] || panel.LiveFX : '';
  const tapTip = fx ? `${fx} · TAP 네 번으로 박자 입력 · T` : '네 번 이상 두드려 씬 자동 시작 · T';
  if ($('tap').title !== tapTip) $('tap').title = tapTip;
  // Written with its icon, which a plain text write would drop.
  const tapText = tempo.Taps > 0 ? `TAP · ${tempo.Taps}/4` : fx ? `TAP · ${fx}` : 'TAP · 비트 입력';
  if ($('tap').textContent !== tapText) setHTML($('tap'), svg('audio-lines') + esc(tapText));
  setText($('rate'), `${tempo.BPM} BPM`);
  setText($('division'), `${tempo.Beats}박마다`);
  setText($('run'), tempo.Running ? '■ 자동 정지' : '▶ 씬 자동');
  $('run').classList.toggle('running', !!tempo.Running);

  const input = s.Input;
  // The key pictures are painted and uploaded by themselves once per generation.
  const art = artSync();
  if (input.Dock && !panel.Ready && !art.syncing && art.failedArt !== panel.Art && !input.Error && typeof syncArt === 'function') {
    syncArt(false);
  }

  if (openView !== 'mapping') return;
  let title;
  if (panel.Tab === 3) title = '대상 선택';
  else if (panel.Tab === 7) title = '큐 리스트 · 전체 조명';
  else if (panel.Tab === 6) title = `${panel.TargetName} · 밝기 ${panel.Level}%`;
  else if (panel.Tab === 5) title = '프리셋 · 전체 조명';
  else title = `${panel.TargetName} · ${tabNames[panel.Tab] || ''}`;
  if (panel.Pages > 1) title += `  ${panel.Page + 1} / ${panel.Pages}`;
  setText($('panelTitle'), title);
  setText($('panelTempo'), fx ? `${fx} · ${tempo.BPM} BPM` : `${tempo.BPM} BPM · ${tempo.Beats}박${tempo.Running ? ' · 자동' : ''}`);
  setText($('panelStatus'), input.Dock ? (panel.Ready ? 'USB 연결' : '화면 준비 중') : '화면 시뮬레이션');
  setText($('dockState'), input.Dock ? 'USB 감지' : '미연결');
  $('wake').disabled = !input.Dock;
  $('syncKeys').disabled = !input.Dock || art.syncing;
  const whole = panel.Tab === 5 || panel.Tab === 7 || panel.Target === 0;
  setText($('tabTip'), tabTips[panel.Tab] + (panel.Tab === 3 ? '' : whole ?
    ' 왼쪽 아래 11번 키는 전체 조명의 블랙아웃 전환입니다.' : ' 왼쪽 아래 11번 키는 선택한 그룹의 블랙아웃 전환입니다.'));
  setText($('padHead'), 'MDBT50Q-RX · 8C 무선 버튼  /  ' +
    (input.Pad ? `연결 ${bitCount(input.Mask)}대` : '미연결'));

  const buttons = all('#keypad > button');
  panel.Tiles.forEach((face, k) => {
    const lit = !!panel.Lit[k];
    const key = JSON.stringify(face) + lit;
    if (keyFaces[k] === key) return;
    keyFaces[k] = key;
    const b = buttons[k];
    paint(b.firstElementChild, face, lit);
    b.disabled = !face.Action;
    b.classList.toggle('idle', face.Icon === 'blank');
    b.classList.toggle('lit', lit);
    const tip = keyTip(face, lit);
    b.title = tip;
    b.setAttribute('aria-label', face.Icon === 'tap' ? 'TAP · ' + tip : tip);
  });
}

function bitCount(n) {
  let c = 0;
  for (let v = n; v; v >>= 1) c += v & 1;
  return c;
}

// ---- Output connection ----

async function connectDialog() {
  await scan();
  if (!s) return;
  if (s.Port) {
    send({ Op: 'stop' }, (reply) => notice(reply.Fault || '출력을 중지했습니다'));
    return;
  }
  const last = s.Panel.LastOutput || { Port: '', Mode: '' };
  const mode = last.Mode || 'open';
  const remembered = last.Mode !== 'qlc' ? last.Port : '';
  let portList = '';
  if (remembered && !ports.includes(remembered)) portList += opt('', `${remembered} 미연결 · 포트 선택`, '');
  portList += ports.map((p) => opt(p, p, remembered)).join('');
  if (!portList) portList = opt('', 'USB 시리얼 포트 없음', '');
  dialog('출력 연결',
    `<label class="field"><span>출력 방식</span><select id="mode">${outputModes.map(([m, l]) => opt(m, l, mode)).join('')}</select></label>` +
    `<label class="field" id="portRow"><span>USB 시리얼 포트</span><select id="port">${portList}</select></label>` +
    '<p class="note" id="modeHelp"></p>' +
    '<p class="note">연결하면 암전으로 시작합니다. Windows는 다음 실행부터 저장한 USB 포트에 자동 연결합니다. USB 연결 후 첫 암전 해제 시 프리셋 01이 있으면 적용합니다.</p>' +
    actions('블랙아웃으로 연결', `<button id="rescan">${svg('scan')}다시 검색</button>`));
  const follow = () => {
    const m = $('mode').value;
    $('modeHelp').textContent = modeHelp[m];
    $('portRow').classList.toggle('omit', m === 'qlc');
    $('ok').disabled = m !== 'qlc' && !$('port').value;
  };
  $('mode').onchange = follow;
  $('port').onchange = follow;
  follow();
  $('rescan').onclick = () => connectDialog();
  $('ok').onclick = () => {
    const m = $('mode').value;
    send({ Op: 'start', Port: m === 'qlc' ? 'QLC+' : $('port').value, Mode: m }, () => {
      $('modal').close();
      notice('연결됨 · 블랙아웃 상태');
    });
  };
}

// ---- DMX monitor ----

function monitorDialog() {
  const banks = Array.from({ length: 16 }, (_, b) => 1 + b * 32);
  dialog('DMX 모니터',
    '<div class="split"><p id="monitorLine"></p>' +
    `<select id="bank" aria-label="채널 범위">${banks.map((a) => opt(a, `${addr(a)} – ${addr(a + 31)}`, monitorStart)).join('')}</select></div>` +
    `<div class="channels" id="channels">${Array.from({ length: 32 }, () => '<div><small></small><b></b></div>').join('')}</div>` +
    '<p class="note">프로그램이 계산한 값이며 조명에서 되돌아온 값이 아닙니다.</p>', true);
  openView = 'monitor';
  $('bank').onchange = () => {
    monitorStart = Number($('bank').value);
    drawMonitor();
  };
  drawMonitor();
}

function drawMonitor() {
  setText($('monitorLine'), (s.Port ? '송신 값' : '미리보기 값') + ' · Universe 1');
  all('#channels > div').forEach((cell, k) => {
    const channel = monitorStart + k;
    const value = s.DMX[channel - 1] || 0;
    setText(cell.firstElementChild, addr(channel));
    setText(cell.lastElementChild, String(value));
    const fill = `${(value / 2.55).toFixed(1)}%`;
    if (cell.style.getPropertyValue('--v') !== fill) cell.style.setProperty('--v', fill);
  });
}

// ---- Settings ----

function settingsDialog() {
  let top = '';
  if (s.Version) {
    top = `<p><b>KR570 Vedad ${esc(s.Version)}</b></p><p class="note" id="updateStatus">${esc(s.UpdateStatus)}</p>`;
    if (s.NeedsUpdateURL) {
      top += '<label class="field"><span>공식 업데이트 폴더 주소</span><input id="updateURL" placeholder="https://" maxlength="512" spellcheck="false"></label>' +
        '<p class="note">설치한 곳에서 알려 준 HTTPS 주소를 입력하면 6시간마다 새 버전을 확인합니다.</p>' +
        `<button id="setUpdate">${svg('download')}자동 업데이트 설정</button>`;
    }
  }
  dialog('설정 및 종료', top +
    '<h3>쇼 파일</h3><p class="note">쇼는 자동으로 저장됩니다. JSON 파일로 패치, 씬, 프리셋, 큐 리스트와 매핑을 다른 컴퓨터로 옮길 수 있습니다.</p>' +
    `<div class="row"><button id="export">${svg('download')}내보내기</button><button id="import">${svg('upload')}불러오기</button>` +
    '<input type="file" id="importFile" accept=".json,application/json" hidden></div>' +
    '<p class="note">단축키: 숫자 1–9와 0은 씬 1–10, B는 블랙아웃입니다. 창을 닫아도 키와 출력은 계속 동작하며, 프로그램을 다시 실행하면 창이 열립니다.</p>' +
    `<button id="quit" class="danger wide">${svg('power')}출력 중지 및 앱 종료</button>`);
  openView = 'settings';
  if ($('setUpdate')) {
    $('setUpdate').onclick = () => send({ Op: 'updateBase', Key: $('updateURL').value.trim() }, closeSaved);
  }
  $('export').onclick = () => {
    const url = URL.createObjectURL(new Blob([JSON.stringify(cfg, null, 2)], { type: 'application/json' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = 'KR570-Vedad.json';
    a.click();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  };
  $('import').onclick = () => {
    if (s.Port) return notice('출력을 먼저 중지하세요');
    $('importFile').value = '';
    $('importFile').click();
  };
  $('importFile').onchange = async () => {
    const file = $('importFile').files[0];
    if (!file) return;
    let show;
    try {
      show = JSON.parse(await file.text());
    } catch {
      show = null;
    }
    if (!show || typeof show !== 'object' || !Array.isArray(show.Scenes) || !Array.isArray(show.Keys) || show.Groups === undefined) {
      return notice('KR570 Vedad JSON 파일을 확인하세요');
    }
    if (!confirm('현재 쇼를 선택한 파일로 교체할까요?')) return;
    send(() => ({ Op: 'config', Config: show, Rev: s.Rev }), closeSaved);
  };
  $('quit').onclick = () => send({ Op: 'quit' }, quitted);
}

function quitted() {
  stop = true;
  queue = [];
  clearInterval(timers.poll);
  clearInterval(timers.scan);
  $('modal').close();
  document.querySelector('main').innerHTML = '<h1 class="closed">KR570 Vedad을 종료했습니다.</h1>';
  document.querySelector('header').remove();
  // The footer's statuses and monitor would only show the last state of a program that is gone.
  document.querySelector('footer').remove();
  $('fault').hidden = true;
}

// ---- Wiring ----

const timers = {};

function keyboard(e) {
  if (e.repeat || e.metaKey || e.ctrlKey || e.altKey || !cfg || stop) return;
  if (e.target.closest && e.target.closest('input, select, textarea')) return;
  const open = $('modal').open;
  if (e.code === 'KeyT' || e.key === 't' || e.key === 'T') {
    trigger('tap');
  } else if (e.code === 'KeyB' || e.key === 'b' || e.key === 'B') {
    trigger(open ? 'black' : 'toggle');
  } else if (/^[0-9]$/.test(e.key) && !open) {
    const n = e.key === '0' ? 10 : Number(e.key);
    if (n <= cfg.Scenes.length) trigger(n);
  } else {
    return;
  }
  e.preventDefault();
}

function wire() {
  icons(document);
  $('pads').onclick = (e) => {
    const tile = e.target.closest('[data-scene]');
    if (!tile) return;
    const i = Number(tile.dataset.scene);
    if (edit) sceneDialog(i);
    else trigger(i + 1);
  };
  $('pads').oncontextmenu = (e) => {
    const tile = e.target.closest('[data-scene]');
    if (!tile) return;
    e.preventDefault();
    sceneDialog(Number(tile.dataset.scene));
  };
  for (const type of ['click', 'input', 'change']) $('controls').addEventListener(type, groupEvent);
  document.addEventListener('pointerdown', (e) => {
    if (e.target.matches && e.target.matches('input[type=range]')) dragging = true;
  });
  const release = () => {
    if (!dragging) return;
    dragging = false;
    if (s) draw();
  };
  document.addEventListener('pointerup', release);
  document.addEventListener('pointercancel', release);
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
  $('link').onclick = () => {
    link = !link;
    if (s) draw();
  };
  $('edit').onclick = () => {
    edit = !edit;
    if (s) draw();
  };
  $('new').onclick = () => cfg && sceneDialog(cfg.Scenes.length);
  $('black').onclick = () => s && trigger(s.Black ? 'restore' : 'black');
  $('tap').onclick = () => trigger('tap');
  $('division').onclick = () => trigger('division');
  $('run').onclick = () => trigger('run');
  $('home').onclick = () => window.scrollTo({ top: 0, behavior: 'smooth' });
  $('expand').onclick = () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('stage').requestFullscreen().catch(() => {});
  };
  $('device').onclick = () => {
    if (!s) return;
    if (s.Port) notice(`${s.Port} · ${s.Mode} · 출력 중`);
    else connectDialog();
  };
  for (const id of ['dock', 'pad', 'mapping']) $(id).onclick = () => cfg && mappingDialog();
  $('monitor').onclick = () => s && monitorDialog();
  $('patch').onclick = () => cfg && patchDialog();
  $('connect').onclick = () => s && connectDialog();
  $('settings').onclick = () => s && settingsDialog();
  $('close').onclick = () => $('modal').close();
  $('modal').addEventListener('click', (e) => {
    // Only the backdrop left of the box closes it; the box itself is the dialog element too.
    if (e.target === $('modal') && e.clientX < $('modal').getBoundingClientRect().left) $('modal').close();
  });
  $('modal').addEventListener('close', () => {
    openView = null;
  });
  document.addEventListener('keydown', keyboard);

  scan();
  pump();
  timers.poll = setInterval(pump, 90);
  timers.scan = setInterval(scan, 5000);
}

wire();
