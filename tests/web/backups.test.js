// The show's backups in the settings: the list, a restore and its undo, a refused copy, and a
// start whose show file is unusable.
'use strict';
const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');

let browser;
let defaults; // the example show, read from the first program
after(async () => browser && browser.close());

const rows = (p) => p.$$eval('#backupList tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));

test('settings list the copies; a restore replaces the show and can be undone from the list', async () => {
  // A first run saves a show; the second start keeps a copy of it.
  const first = await h.start();
  browser = await h.launch();
  let p = await h.open(browser);
  defaults = (await h.call(p, 'state')).Config;
  const show = defaults;
  await h.changeShow(p, (sh) => { sh.Master = 21; });
  await p.context().close();
  await first.stop();
  const app = await h.start({ dir: first.dir });
  p = await h.open(browser);
  await h.changeShowDrawn(p, (sh) => { sh.Master = 64; sh.Fade = 3000; });
  await p.click('#settings');
  await h.until(p, () => document.querySelectorAll('#backupList tbody tr').length === 1);
  const [row] = await rows(p);
  assert.match(row[0], /^\d{4}-\d{2}-\d{2}$/);
  assert.match(row[1], /^\d{2}:\d{2}:\d{2}$/);
  assert.equal(row[2], '시작');
  assert.match(row[3], /^\d+ KB$/);
  assert.deepEqual(row.slice(4), ['15', '2', '복원']);
  await h.shot(p, 'settings-backups');
  p.on('dialog', (d) => d.accept());
  await p.click('#backupList tbody tr:first-child [data-restore]');
  await h.until(p, () => __vedadTest.show.Master === 21 && document.querySelectorAll('#backupList tbody tr').length === 2);
  assert.equal(await p.evaluate(() => __vedadTest.show.Fade), 800);
  // The newest row is the show the restore replaced: restoring it is the undo.
  await p.click('#backupList tbody tr:first-child [data-restore]');
  await h.until(p, () => __vedadTest.show.Master === 64 && document.querySelectorAll('#backupList tbody tr').length === 3);
  assert.equal(await p.evaluate(() => __vedadTest.show.Fade), 3000);
  // Copies of the same minute differ in their time (its seconds, and a sequence within a
  // second) and say what made them.
  const listed = await rows(p);
  assert.deepEqual(listed.map((r) => r[2]), ['복원 전', '복원 전', '시작']);
  assert.equal(new Set(listed.map((r) => r[0] + ' ' + r[1])).size, 3);

  // A copy that fails validation is listed as damaged, with no restore; one that turned bad after
  // the list was drawn is refused with the validation message and changes nothing.
  const folder = path.join(app.dir, 'Talvik', 'backups');
  fs.writeFileSync(path.join(folder, 'show-2099-01-01-0000.json'), JSON.stringify({ ...show, Master: 150 }));
  fs.writeFileSync(path.join(folder, 'show-2099-01-01-0001.json'), JSON.stringify({ ...show, Master: 15 }));
  await p.click('#close');
  await p.click('#settings');
  await h.until(p, () => document.querySelectorAll('#backupList tbody tr').length === 5);
  assert.deepEqual((await rows(p)).slice(0, 2).map((r) => r.slice(4)), [['15', '2', '복원'], ['–', '–', '손상됨']]);
  fs.writeFileSync(path.join(folder, 'show-2099-01-01-0001.json'), JSON.stringify({ ...show, Master: 150 }));
  await p.click('#backupList tbody tr:first-child [data-restore]');
  await h.until(p, () => !document.getElementById('error').hidden);
  assert.equal(await p.textContent('#error'), '그룹, 조명, 씬 또는 마스터 범위를 확인하세요');
  assert.equal(await p.evaluate(() => __vedadTest.show.Master), 64);
  assert.deepEqual(p.errors.filter((e) => !/status of 400/.test(e.message)), [], 'only the refusal');
  await p.context().close();
  await app.stop();
});

test('a start with an unusable show file names the copies in the banner and offers the newest valid one', async () => {
  const show = defaults;
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'vedad-web-'));
  const folder = path.join(dir, 'Talvik', 'backups');
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(dir, 'Talvik', 'show.json'), '{');
  fs.writeFileSync(path.join(folder, 'show-2026-12-20-0800.json'), JSON.stringify({ ...show, Master: 30 }));
  fs.writeFileSync(path.join(folder, 'show-2026-12-21-080012-timer.json'), JSON.stringify({ ...show, Master: 44 }));
  fs.writeFileSync(path.join(folder, 'show-2026-12-21-0900.json'), '{"Groups": [');
  const app = await h.start({ dir });
  const p = await h.open(browser);
  await h.until(p, () => document.getElementById('fault').textContent.includes('백업 2개가 있습니다'));
  assert.match(await p.textContent('#fault'), /^저장 파일을 읽을 수 없습니다\. .* · 백업 2개가 있습니다\. 설정에서 최신 정상 백업을 복원할 수 있습니다\.$/);
  await p.click('#settings');
  await h.until(p, () => document.getElementById('restoreNewest'));
  assert.equal(await p.getAttribute('#restoreNewest', 'data-restore'), 'show-2026-12-21-080012-timer.json');
  assert.match(await p.textContent('#backupList .warn'), /최신 정상 백업은 2026-12-21 08:00:12 \(10분마다\)입니다\.$/);
  assert.deepEqual((await rows(p)).map((r) => r[6]), ['손상됨', '복원', '복원']);
  await h.shot(p, 'settings-backups-protected');
  p.on('dialog', (d) => d.accept());
  await p.click('#restoreNewest');
  await h.until(p, () => __vedadTest.show.Master === 44);
  assert.equal(fs.readFileSync(path.join(dir, 'Talvik', 'show.json'), 'utf8'), '{');
  assert.deepEqual(p.errors, []);
  await p.context().close();
  await app.stop();
});
