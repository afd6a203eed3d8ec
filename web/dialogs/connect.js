// Starting the output on a port (or QLC+, or an OLA universe), and stopping it.
import { $, actions, dialog, notice, opt, svg } from '../page.js';
import { ports, s, scan, send } from '../api.js';

const outputModes = [['open', 'Open DMX USB · FTDI'], ['pro', 'DMX USB Pro 호환'], ['qlc', 'QLC+ 5 · 로컬 WebSocket'], ['ola', 'OLA · Art-Net · sACN 노드']];
const modeHelp = {
  qlc: 'QLC+ 5를 -w 옵션으로 실행하고 Universe 1의 출력을 설정하세요. 127.0.0.1:9999로 패치된 채널만 전송합니다. 다른 씬이 같은 채널을 사용하면 블랙아웃이 보장되지 않습니다.',
  open: '250000 baud · 8N2 · 25 fps. FTDI 칩만으로 Open DMX 호환 여부를 확정할 수 없습니다. QLC+ 등 다른 앱의 USB 출력을 먼저 해제하세요.',
  pro: 'ENTTEC DMX USB Pro 호환 어댑터 전용 · Label 6',
  ola: 'OLA 데몬(olad)을 이 PC에서 실행하세요(127.0.0.1:9010). olad에서 이 유니버스에 Art-Net·sACN·USB 출력 포트를 패치해야 신호가 조명에 닿습니다.',
};

export async function connectDialog() {
  await scan();
  if (!s) return;
  if (s.Port) {
    send({ Op: 'stop' }, (reply) => notice(reply.Fault || '출력을 중지했습니다'));
    return;
  }
  const last = s.Panel.LastOutput || { Port: '', Mode: '' };
  const mode = last.Mode || 'open';
  const remembered = last.Mode !== 'qlc' && last.Mode !== 'ola' ? last.Port : '';
  const universe = last.Mode === 'ola' && last.Universe ? last.Universe : 1;
  let portList = '';
  if (remembered && !ports.includes(remembered)) portList += opt('', `${remembered} 미연결 · 포트 선택`, '');
  portList += ports.map((p) => opt(p, p, remembered)).join('');
  if (!portList) portList = opt('', 'USB 시리얼 포트 없음', '');
  dialog('출력 연결',
    `<label class="field"><span>출력 방식</span><select id="mode">${outputModes.map(([m, l]) => opt(m, l, mode)).join('')}</select></label>` +
    `<label class="field" id="portRow"><span>USB 시리얼 포트</span><select id="port">${portList}</select></label>` +
    `<label class="field" id="universeRow"><span>OLA 유니버스</span><input id="universe" type="number" min="1" max="32767" step="1" value="${universe}"></label>` +
    '<p class="note" id="modeHelp"></p>' +
    '<p class="note">연결하면 암전으로 시작합니다. Windows는 다음 실행부터 저장한 USB 포트에 자동 연결합니다. USB 연결 후 첫 암전 해제 시 프리셋 01이 있으면 적용합니다.</p>' +
    actions('블랙아웃으로 연결', `<button id="rescan">${svg('scan')}다시 검색</button>`));
  const chosenUniverse = () => {
    const n = Number($('universe').value);
    return Number.isInteger(n) && n >= 1 && n <= 32767 ? n : 0;
  };
  const follow = () => {
    const m = $('mode').value;
    $('modeHelp').textContent = modeHelp[m];
    $('portRow').classList.toggle('omit', m === 'qlc' || m === 'ola');
    $('universeRow').classList.toggle('omit', m !== 'ola');
    $('ok').disabled = m === 'ola' ? !chosenUniverse() : m !== 'qlc' && !$('port').value;
  };
  $('mode').onchange = follow;
  $('port').onchange = follow;
  $('universe').oninput = follow;
  follow();
  $('rescan').onclick = () => connectDialog();
  $('ok').onclick = () => {
    const m = $('mode').value;
    const request = { Op: 'start', Port: m === 'qlc' ? 'QLC+' : m === 'ola' ? 'OLA' : $('port').value, Mode: m };
    if (m === 'ola') request.Universe = chosenUniverse();
    send(request, (reply) => {
      $('modal').close();
      // An unpatched OLA universe runs, but its light goes nowhere: say so first.
      notice(reply.Warning || '연결됨 · 블랙아웃 상태');
    });
  };
}
