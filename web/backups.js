// The show's backups: the list the program keeps, the banner's note after a start whose show
// file was unusable, and the settings section that restores a copy.
import { $, esc, notice, svg } from './page.js';
import { request, s, send } from './api.js';

export let backups = null; // the last list: {Protected, Error, Backups}

export async function loadBackups() {
  try {
    const list = await request('backups');
    list.Backups = list.Backups || [];
    backups = list;
  } catch {
    // the previous list stays
  }
  return backups;
}

// Added to the banner's save-file message when saving stopped at start and copies exist.
export function backupNote() {
  if (!backups || !backups.Protected) return '';
  const n = backups.Backups.filter((b) => b.Valid).length;
  return n ? ` · 백업 ${n}개가 있습니다. 설정에서 최신 정상 백업을 복원할 수 있습니다.` : '';
}

// What made a copy; older copies do not say.
const reasons = { start: '시작', timer: '10분마다', import: '불러오기 전', restore: '복원 전', change: '변경 전' };
const reasonOf = (b) => reasons[b.Reason] || '';

const size = (bytes) => (bytes >= 1048576 ? (bytes / 1048576).toFixed(1) + ' MB' : Math.max(1, Math.round(bytes / 1024)) + ' KB');

export function backupSection() {
  return '<h3>백업</h3><p class="note">시작할 때, 쇼가 바뀌는 동안 10분마다, 패치·씬·큐를 지우는 변경, 불러오기와 복원 전에 쇼를 보관합니다. 복원하기 전의 쇼도 목록에 남으므로 되돌릴 수 있습니다.</p>' +
    '<div id="backupList" class="backups"><p class="note">불러오는 중…</p></div>';
}

// Fills the section from a fresh list.
export async function drawBackupList() {
  const list = await loadBackups();
  const box = $('backupList');
  if (!box) return;
  if (!list) {
    box.innerHTML = '<p class="note">백업 목록을 불러오지 못했습니다.</p>';
    return;
  }
  let html = '';
  const newest = list.Backups.find((b) => b.Valid);
  if (list.Protected) {
    html += '<p class="note warn">저장 파일을 읽을 수 없어 이번 실행에서는 저장하지 않습니다.' +
      (newest ? ` 최신 정상 백업은 ${esc(newest.Date)} ${esc(newest.Time)}${reasonOf(newest) ? ` (${reasonOf(newest)})` : ''}입니다.</p>` +
        `<button id="restoreNewest" data-restore="${esc(newest.Name)}">${svg('refresh-cw')}최신 정상 백업 복원</button>` : ' 정상 백업이 없습니다.</p>');
  }
  if (list.Error) html += `<p class="note warn">${esc(list.Error)}</p>`;
  if (!list.Backups.length) {
    html += '<p class="note">아직 백업이 없습니다.</p>';
  } else {
    html += '<table class="backupTable"><thead><tr><th>날짜</th><th>시간</th><th>종류</th><th>크기</th><th>씬</th><th>그룹</th><th></th></tr></thead><tbody>' +
      list.Backups.map((b) => `<tr data-name="${esc(b.Name)}"><td>${esc(b.Date)}</td><td>${esc(b.Time)}</td><td>${reasonOf(b)}</td><td>${size(b.Size)}</td>` +
        `<td>${b.Valid ? b.Scenes : '–'}</td><td>${b.Valid ? b.Groups : '–'}</td>` +
        `<td>${b.Valid ? `<button class="small" data-restore="${esc(b.Name)}">복원</button>` : '<span class="bad">손상됨</span>'}</td></tr>`).join('') +
      '</tbody></table>';
  }
  box.innerHTML = html;
  for (const button of box.querySelectorAll('[data-restore]')) button.onclick = () => restore(button.dataset.restore, list.Protected);
}

function restore(name, protectedStart) {
  // While saving is stopped nothing is written, so the replaced show is not kept.
  const question = protectedStart ? '이 백업으로 현재 쇼를 교체할까요?' : '이 백업으로 현재 쇼를 교체할까요? 지금의 쇼는 먼저 백업되어 목록에서 되돌릴 수 있습니다.';
  if (!confirm(question)) return;
  send(() => ({ Op: 'restore', Key: name, Rev: s.Rev }), async () => {
    await drawBackupList();
    notice('백업을 복원했습니다');
  });
}
