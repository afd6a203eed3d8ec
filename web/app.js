// The page module: draws every state the API client receives into the main view and the
// open dialog, wires the header, the footer and the keyboard, and starts polling.
import { $, icons, notice, openView, watchDragging, wireDialog } from './page.js';
import { busy, cfg, queue, redraw, request, s, start, stopped, trigger } from './api.js';
import { loadBackups } from './backups.js';
import { KeyArt } from './keyart.js';
import { artSync, syncArt } from './keysync.js';
import { renderStage } from './stage.js';
import { drawDesk, wireDesk } from './views/desk.js';
import { drawTempo, wireTempo } from './views/tempo.js';
import { connectDialog } from './dialogs/connect.js';
import { cueList, drawCues } from './dialogs/cues.js';
import { drawLevels, levelDialog } from './dialogs/levels.js';
import { drawDock, drawLastPress, mappingDialog } from './dialogs/mapping.js';
import { drawMidi, midiDialog } from './dialogs/midi.js';
import { drawMonitor, monitorDialog } from './dialogs/monitor.js';
import { drawMusic, musicDialog } from './dialogs/music.js';
import { patchDialog } from './dialogs/patch.js';
import { drawPresets, presetList } from './dialogs/presets.js';
import { drawSettings, settingsDialog } from './dialogs/settings.js';
import { watchRemote } from './remote.js';

function draw() {
  if (!cfg) return;
  drawSettings();
  drawDesk();
  if (openView === 'mapping') drawLastPress();
  if (openView === 'monitor') drawMonitor();
  if (openView === 'midi') drawMidi();
  if (openView === 'music') drawMusic();
  drawTempo();
  // The key pictures are painted and uploaded by themselves once per generation.
  const input = s.Input;
  const panel = s.Panel;
  if (input.Dock && !panel.Ready && !artSync.syncing && artSync.failedArt !== panel.Art && !input.Error) syncArt(false);
  if (openView === 'mapping') drawDock();
  if ($('modal').open) {
    drawPresets();
    drawLevels();
    drawCues();
  }
}

function keyboard(e) {
  if (e.repeat || e.metaKey || e.ctrlKey || e.altKey || !cfg || stopped) return;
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
  wireDesk();
  wireTempo();
  watchDragging(redraw);
  $('home').onclick = () => window.scrollTo({ top: 0, behavior: 'smooth' });
  $('device').onclick = () => {
    if (!s) return;
    if (s.Port) notice(`${s.Port} · ${s.Mode} · 출력 중` + (s.Warning ? ` · ${s.Warning}` : ''));
    else connectDialog();
  };
  for (const id of ['dock', 'pad', 'mapping']) $(id).onclick = () => cfg && mappingDialog();
  $('monitor').onclick = () => s && monitorDialog();
  $('midi').onclick = () => cfg && midiDialog();
  $('music').onclick = () => s && musicDialog();
  $('patch').onclick = () => cfg && patchDialog();
  $('connect').onclick = () => s && connectDialog();
  $('settings').onclick = () => s && settingsDialog();
  $('phones').onclick = () => s && settingsDialog();
  $('presets').addEventListener('click', presetList);
  $('levels').addEventListener('click', levelDialog);
  $('cues').addEventListener('click', cueList);
  wireDialog();
  document.addEventListener('keydown', keyboard);

  // Once at load: the banner names the copies when the show file was unusable.
  loadBackups().then(redraw);
  watchRemote();
  start(() => {
    draw();
    if (!document.body.classList.contains('ready')) document.body.classList.add('ready');
  });
}

// The browser tests' one way into the page.
window.__vedadTest = {
  get state() { return s; },
  get show() { return cfg; },
  get queue() { return queue; },
  get busy() { return busy; },
  request,
  KeyArt,
  artSync,
  syncArt,
  renderStage,
  // One drawing of the lamps even when unchanged; resolves with its time in ms.
  stageTiming: async (lamps) => (await renderStage(lamps, true)).ms,
};

wire();
