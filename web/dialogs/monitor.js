// The DMX monitor: 32 channels of the state's universe at a time.
import { $, addr, all, dialog, opt, setText } from '../page.js';
import { s } from '../api.js';

let monitorStart = 1;

export function monitorDialog() {
  const banks = Array.from({ length: 16 }, (_, b) => 1 + b * 32);
  dialog('DMX 모니터',
    '<div class="split"><p id="monitorLine"></p>' +
    `<select id="bank" aria-label="채널 범위">${banks.map((a) => opt(a, `${addr(a)} – ${addr(a + 31)}`, monitorStart)).join('')}</select></div>` +
    `<div class="channels" id="channels">${Array.from({ length: 32 }, () => '<div><small></small><b></b></div>').join('')}</div>` +
    '<p class="note">프로그램이 계산한 값이며 조명에서 되돌아온 값이 아닙니다.</p>', true, 'monitor');
  $('bank').onchange = () => {
    monitorStart = Number($('bank').value);
    drawMonitor();
  };
  drawMonitor();
}

// Called after every state while the monitor is open.
export function drawMonitor() {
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
