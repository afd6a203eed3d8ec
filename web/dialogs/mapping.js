// The button mapping: what each dock key and pad button does, the dock's background, its input
// form, and the simulated dock drawn from the panel of each state.
import { $, actions, addr, all, closeSaved, dialog, opt, pad, setText, svg } from '../page.js';
import { cfg, redraw, s, send, update } from '../api.js';
import { effects } from '../labels.js';
import { KeyArt } from '../keyart.js';
import { artSync, syncArt } from '../keysync.js';

// Words any key may carry, with their labels, and the cue words only pad buttons may carry.
export const keyWords = [['', '미지정'], ['black', '블랙아웃'], ['restore', '블랙아웃 해제'], ['next', '다음 씬'],
  ['prev', '이전 씬'], ['up', '마스터 +5%'], ['down', '마스터 −5%'], ['toggle', '블랙아웃 전환'],
  ['leftup', '그룹 1 +5%'], ['leftdown', '그룹 1 −5%'], ['rightup', '그룹 2 +5%'], ['rightdown', '그룹 2 −5%']];
export const cueWords = [['cue-go', 'GO · 대기 큐 실행'], ['cue-prev', '이전 큐 대기'], ['cue-next', '다음 큐 대기'],
  ['cue-first', '첫 큐 대기']];
const padColours = ['빨강', '초록', '노랑', '흰색'];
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

function keyOptions(entry, current) {
  const words = entry >= 15 ? [...cueWords, ...keyWords] : keyWords;
  const scenes = cfg.Scenes.map((sc, n) => [String(n + 1), `${pad(n + 1)} ${sc.Name}`]);
  const list = [...words, ...scenes];
  if (!list.some(([w]) => w === current)) list.push([current, current]);
  return list.map(([w, label]) => opt(w, label, current)).join('');
}

export function mappingDialog() {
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
    '<p class="note">Windows에서는 설치 폴더의 <code>KR570 Vedad Key.exe</code>를 같은 인수로 지정하세요 (예: <code>"KR570 Vedad Key.exe" key black</code>). 누를 때마다 콘솔 창이 깜박이지 않습니다.</p>' +
    '<p class="note">노브에는 왼쪽·오른쪽 회전을 각각 지정합니다: 마스터 key down / key up · 그룹 1 key leftdown / key leftup · 그룹 2 key rightdown / key rightup</p></section>' +
    actions('매핑 저장'), true, 'mapping');
  buildKeypad();
  $('bgMode').onchange = () => $('keypad').classList.toggle('integrated', $('bgMode').value === '1');
  $('wake').onclick = () => send({ Op: 'wake' }, () => notice('화면 깨우기 신호를 보냈습니다'));
  $('syncKeys').onclick = () => {
    syncArt(true);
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
  redraw();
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
  if (s) {
    all('.brand-strip canvas', keypad).forEach((canvas, k) => paint(canvas, s.Panel.Strip[k], false));
  }
}

function paint(canvas, face, lit) {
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

// Called after every state while the dialog is open: the last press.
export function drawLastPress() {
  const input = s.Input;
  setText($('lastPress'), (input.Last || '입력 대기 중') + (input.Raw ? '  ·  ' + input.Raw : ''));
}

// Called after every state while the dialog is open: the simulated dock and its lines.
export function drawDock() {
  const panel = s.Panel;
  const tempo = panel.Tempo;
  const fx = panel.LiveFX ? effects[panel.LiveFX] || panel.LiveFX : '';
  const input = s.Input;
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
  $('syncKeys').disabled = !input.Dock || artSync.syncing;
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
