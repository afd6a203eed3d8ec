// Settings: the version and update address, export and import of the show, its backups, and
// quitting.
import { $, closeSaved, dialog, esc, notice, setText, svg } from '../page.js';
import { cfg, halt, s, send } from '../api.js';
import { backupSection, drawBackupList } from '../backups.js';
import { drawRemote, remoteSection } from '../remote.js';

export function settingsDialog() {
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
    backupSection() +
    remoteSection() +
    '<p class="note">단축키: 숫자 1–9와 0은 씬 1–10, B는 블랙아웃입니다. 창을 닫아도 키와 출력은 계속 동작하며, 프로그램을 다시 실행하면 창이 열립니다.</p>' +
    `<button id="quit" class="danger wide">${svg('power')}출력 중지 및 앱 종료</button>`, false, 'settings');
  drawBackupList();
  drawRemote();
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
    // Key marks it as an import for the copy kept before it.
    send(() => ({ Op: 'config', Key: 'import', Config: show, Rev: s.Rev }), closeSaved);
  };
  $('quit').onclick = () => send({ Op: 'quit' }, quitted);
}

function quitted() {
  halt();
  $('modal').close();
  document.querySelector('main').innerHTML = '<h1 class="closed">KR570 Vedad을 종료했습니다.</h1>';
  document.querySelector('header').remove();
  // The footer's statuses and monitor would only show the last state of a program that is gone.
  document.querySelector('footer').remove();
  $('fault').hidden = true;
}

// Called after every state: the update status line, while the dialog shows it.
export function drawSettings() {
  setText($('updateStatus'), s.UpdateStatus);
}
