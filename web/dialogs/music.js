// The music tempo: the audio input the beat is taken from, on/off, what it hears (BPM,
// confidence, a light on every beat), the octave fixes and the lock.
import { $, dialog, notice, opt, setText, svg } from '../page.js';
import { s, send } from '../api.js';

let lastBeats = -1;

function inputList(m) {
  const names = m.Inputs.map((d) => d.Name);
  let list = opt('', '시스템 기본 입력', m.Device);
  if (m.Device && !names.includes(m.Device)) list += opt(m.Device, `${m.Device} · 연결 안 됨`, m.Device);
  list += m.Inputs.map((d) => opt(d.Name, `${d.Name} · ${d.Channels === 1 ? '모노' : `${d.Channels}채널`}`, m.Device)).join('');
  return list;
}

export function musicDialog() {
  const m = s.Music;
  dialog('음악 템포',
    '<div class="split"><p id="musicLine"></p><i id="musicBeat" class="beat-light" aria-label="박자"></i></div>' +
    `<label class="field"><span>오디오 입력</span><select id="musicInput">${inputList(m)}</select></label>` +
    `<label class="field"><span>채널</span><select id="musicChannels">${opt('stereo', '스테레오 두 채널을 섞어서', m.Stereo ? 'stereo' : 'mono')}${opt('mono', '첫 채널만 (모노)', m.Stereo ? 'stereo' : 'mono')}</select></label>` +
    '<p class="note" id="musicFault" role="status"></p>' +
    '<div class="actions">' +
    '<button id="musicHalf">÷2</button><button id="musicDouble">×2</button>' +
    '<button id="musicLock" aria-pressed="false">잠금</button>' +
    `<button id="musicScan">${svg('scan')}다시 검색</button>` +
    '<button id="musicOn" class="solid"></button></div>' +
    '<p class="note">믹서의 라인 출력이나 PC 마이크를 입력으로 고르세요. 신뢰도가 충분할 때만 음악이 템포를 정하며, 탭을 하면 탭이 우선하고 2초 뒤 다시 음악을 따릅니다. 잠금은 BPM을 그대로 두고 박자 위치만 따릅니다.</p>',
    false, 'music');
  const choose = () => send({ Op: 'musicInput', Port: $('musicInput').value, Mode: $('musicChannels').value });
  $('musicInput').onchange = choose;
  $('musicChannels').onchange = choose;
  $('musicHalf').onclick = () => send({ Op: 'music', Key: 'half' });
  $('musicDouble').onclick = () => send({ Op: 'music', Key: 'double' });
  $('musicLock').onclick = () => send({ Op: 'music', Key: s.Music.Locked ? 'unlock' : 'lock' });
  $('musicScan').onclick = () => send({ Op: 'music', Key: 'scan' }, () => notice('오디오 입력을 다시 찾습니다'));
  $('musicOn').onclick = () => send({ Op: 'music', Key: s.Music.On ? 'off' : 'on' });
  // The system is asked for its inputs only now: a program that never listens leaves it alone.
  send({ Op: 'music', Key: 'scan' });
  drawMusic();
}

// The line of the footer, and the dialog while it is open.
export function musicStatus(m) {
  if (!m.On) return '음악 템포 꺼짐';
  if (m.Fault) return '음악 템포 · 입력 없음';
  if (m.Leads) return `음악 템포 ${Math.round(m.BPM)} BPM · 음악이 이끎`;
  return m.BPM ? `음악 템포 ${Math.round(m.BPM)} BPM · 신뢰도 낮음` : '음악 템포 · 듣는 중';
}

export function drawMusic() {
  const m = s.Music;
  if (!$('musicLine')) return;
  setText($('musicLine'), m.BPM ? `${m.BPM.toFixed(1)} BPM · 신뢰도 ${Math.round(m.Confidence * 100)}%${m.Leads ? ' · 음악이 템포를 이끕니다' : ''}` : '아직 박자를 찾지 못했습니다');
  setText($('musicFault'), m.On ? m.Fault : '');
  setText($('musicOn'), m.On ? '끄기' : '켜기');
  $('musicLock').setAttribute('aria-pressed', String(m.Locked));
  $('musicLock').classList.toggle('solid', m.Locked);
  if (m.Beats !== lastBeats) {
    lastBeats = m.Beats;
    const light = $('musicBeat');
    light.classList.remove('on');
    void light.offsetWidth;
    light.classList.add('on');
  }
  const options = inputList(m);
  if ($('musicInput').dataset.list !== options && document.activeElement !== $('musicInput')) {
    $('musicInput').innerHTML = options;
    $('musicInput').dataset.list = options;
  }
}
