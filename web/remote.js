// The phone and tablet remote, as the PC's own dashboard shows it: the switch and its port,
// pairing a device ("기기 추가": the QR code and the link, shown only here), the paired devices
// and the footer's count of connected ones. It talks to /remote, which only this page reaches.
import { $, esc, notice, svg } from './page.js';
import { request } from './api.js';

let remote = null; // the last status: {Enabled, Port, Addresses, Error, Connected, Devices, Pairing}
let timer = null;

async function load(body) {
  try {
    remote = await request('remote', body);
  } catch (e) {
    if (body) notice(e.message);
  }
  drawRemote();
}

const when = (seconds) => (seconds ? new Date(seconds * 1000).toLocaleString('ko-KR') : '—');

export function remoteSection() {
  return '<h3>휴대폰·태블릿 원격</h3><div id="remoteBox"><p class="note">불러오는 중…</p></div>';
}

// Draws the section (while the settings show it) and the footer's count.
export function drawRemote() {
  const foot = $('phones');
  if (foot) {
    // Touched only when it changes, so an idle page stays still.
    const hidden = !remote || !remote.Enabled;
    if (foot.hidden !== hidden) foot.hidden = hidden;
    const span = foot.querySelector('span');
    const text = remote ? `휴대폰 ${remote.Connected}대 연결` : span.textContent;
    if (span.textContent !== text) span.textContent = text;
  }
  const box = $('remoteBox');
  if (!box || !remote) return;
  const r = remote;
  let html = `<label class="row"><input type="checkbox" id="remoteOn"${r.Enabled ? ' checked' : ''}><span>휴대폰·태블릿 원격 켜기</span></label>` +
    `<label class="field"><span>포트</span><input id="remotePort" type="number" min="1" max="65535" value="${r.Port}"></label>` +
    '<p class="note">켜면 같은 네트워크의 휴대폰이 씬, 블랙아웃, 마스터와 그룹 밝기, 큐, 탭을 조작할 수 있습니다. 쇼 편집은 이 PC에서만 됩니다. PC 방화벽에서 이 포트(TCP)를 허용하세요.</p>';
  if (r.Error) html += `<p class="note warn">${esc(r.Error)}</p>`;
  if (r.Enabled) {
    html += `<p class="note">주소: ${r.Addresses.map((a) => esc(a + ':' + r.Port)).join(', ')}</p>`;
    if (r.Pairing) {
      html += `<div class="pairing"><div id="remoteQR" class="qr">${r.Pairing.Svg}</div>` +
        `<p class="note">휴대폰 카메라로 QR 코드를 찍거나 아래 링크를 여세요. ${r.Pairing.Seconds}초 동안 한 번만 쓸 수 있습니다.</p>` +
        `<p class="link"><code id="remoteLink">${esc(r.Pairing.Link)}</code></p>` +
        `<button id="remoteCancel">${svg('x')}취소</button></div>`;
    } else {
      html += '<div class="row"><input id="remoteName" maxlength="64" placeholder="기기 이름 (예: 무대 휴대폰)">' +
        `<button id="remotePair">${svg('plus')}기기 추가</button></div>`;
    }
  }
  html += '<div class="devices">' + (r.Devices.length ? r.Devices.map((d) =>
    `<div class="row device"><span><b>${esc(d.Name)}</b> <small>연결 ${esc(when(d.Paired))} · 최근 ${esc(when(d.Seen))}</small></span>` +
    `<button data-remove="${esc(d.Id)}" class="danger">${svg('trash-2')}삭제</button></div>`).join('') :
    '<p class="note">연결된 기기가 없습니다.</p>') + '</div>';
  // Redrawn only when it changed, so typing a name is not interrupted.
  if (box.dataset.drawn === html) return;
  const name = $('remoteName') ? $('remoteName').value : '';
  box.dataset.drawn = html;
  box.innerHTML = html;
  if ($('remoteName')) $('remoteName').value = name;
  const configure = () => load({ Op: 'configure', Enabled: $('remoteOn').checked, Port: Number($('remotePort').value) });
  $('remoteOn').onchange = configure;
  $('remotePort').onchange = () => $('remoteOn').checked && configure();
  if ($('remotePair')) {
    $('remotePair').onclick = () => {
      const n = $('remoteName').value.trim();
      if (!n) return notice('기기 이름을 입력하세요');
      load({ Op: 'pair', Name: n });
    };
  }
  if ($('remoteCancel')) $('remoteCancel').onclick = () => load({ Op: 'cancel' });
  for (const b of box.querySelectorAll('[data-remove]')) {
    b.onclick = () => {
      const d = r.Devices.find((x) => x.Id === b.dataset.remove);
      if (d && confirm(`${d.Name}을(를) 삭제할까요? 이 기기는 다시 연결해야 합니다.`)) load({ Op: 'remove', Id: d.Id });
    };
  }
}

// Polls the status: every 2 s, every second while a pairing code is shown.
export function watchRemote() {
  clearTimeout(timer);
  const tick = async () => {
    await load();
    timer = setTimeout(tick, remote && remote.Pairing ? 1000 : 2000);
  };
  tick();
}
