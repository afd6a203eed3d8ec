// Saving the live looks as a scene, editing and deleting a scene.
import { $, actions, all, clone, closeSaved, dialog, esc, pad, svg } from '../page.js';
import { cfg, update } from '../api.js';

const sceneIcons = ['orbit', 'sunset', 'waves', 'flower-2', 'trees', 'sun', 'moon-star', 'party-popper', 'flame',
  'snowflake', 'gem', 'activity', 'rainbow', 'repeat-2', 'lightbulb'];

// Scene i (0-based), a new one when i is the number of scenes; `saved` runs after saving.
export function sceneDialog(i, saved) {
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
      saved();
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
