// Page helpers shared by every view and dialog: element lookups, HTML snippets, writes that
// skip unchanged values, the slider drag, notices and the one dialog box.

export const $ = (id) => document.getElementById(id);
export const all = (selector, root = document) => [...root.querySelectorAll(selector)];
export const esc = (text) => String(text).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
// An icon of the sprite, as HTML.
export const svg = (id) => `<svg class="i" aria-hidden="true"><use href="i.svg#${esc(id)}"></use></svg>`;
// An option element, as HTML, selected when its value equals `current`.
export const opt = (value, label, current) =>
  `<option value="${esc(value)}"${String(value) === String(current) ? ' selected' : ''}>${esc(label)}</option>`;
export const pad = (n, width = 2) => String(n).padStart(width, '0');
export const addr = (channel) => 'A' + pad(channel, 3);
export const clone = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

// Sets a slider's value and the fill of its track.
export function range(el, value) {
  el.value = value;
  const min = Number(el.min || 0);
  const max = Number(el.max || 100);
  const fill = `${(((Number(el.value) - min) / (max - min)) * 100).toFixed(1)}%`;
  if (el.style.getPropertyValue('--v') !== fill) el.style.setProperty('--v', fill);
}

// Writes text only when it differs, so idle polls change nothing in the page.
export function setText(el, value) {
  if (el && el.textContent !== value) el.textContent = value;
}
const shownHTML = new WeakMap();
export function setHTML(el, value) {
  if (el && shownHTML.get(el) !== value) {
    el.innerHTML = value;
    shownHTML.set(el, value);
  }
}

export function icons(root) {
  for (const el of all('[data-ico]', root)) {
    if (!el.querySelector(':scope > svg.i')) el.insertAdjacentHTML('afterbegin', svg(el.dataset.ico));
  }
}

// Whether a slider is held: the views leave it alone until it is let go.
export let dragging = false;

// Follows every slider drag on the page; `released` runs when one is let go.
export function watchDragging(released) {
  document.addEventListener('pointerdown', (e) => {
    if (e.target.matches && e.target.matches('input[type=range]')) dragging = true;
  });
  const release = () => {
    if (!dragging) return;
    dragging = false;
    released();
  };
  document.addEventListener('pointerup', release);
  document.addEventListener('pointercancel', release);
}

// ---- Notices and the dialog ----

let toastTimer = 0;
export function notice(message) {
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

// Which dialog that follows the state is open ('mapping', 'monitor', 'settings'), for the
// redraw after each state.
export let openView = null;

// Shows the dialog box with new content; `view` names it for the redraw.
export function dialog(title, content, wide, view = null) {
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
  openView = view;
}

// The dialog's button row: the extra content, then the confirm button.
export function actions(label = '저장', extra = '') {
  return `<div class="actions">${extra}<button id="ok" class="solid">${svg('check')}${esc(label)}</button></div>`;
}

export function closeSaved() {
  $('modal').close();
  notice('저장했습니다');
}

export function wireDialog() {
  $('close').onclick = () => $('modal').close();
  $('modal').addEventListener('click', (e) => {
    // Only the backdrop left of the box closes it; the box itself is the dialog element too.
    if (e.target === $('modal') && e.clientX < $('modal').getBoundingClientRect().left) $('modal').close();
  });
  $('modal').addEventListener('close', () => {
    openView = null;
  });
}
