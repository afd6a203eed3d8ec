// The phone page in chromium from a network namespace of its own, joined to the program's by a
// veth pair: paired by opening the link the PC's dashboard shows, it plays a scene, and it keeps
// working after the program restarts.
'use strict';
const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const h = require('./harness');

const id = process.pid % 100000;
const ns = `vwp${id}`;
const subnet = 1 + (process.pid % 250);
const pcAddress = `10.232.${subnet}.1`;
const ip = (...args) => execFileSync('ip', args, { stdio: 'pipe' });

let pcBrowser;
let phoneBrowser;
let tmp;
after(async () => {
  await pcBrowser?.close();
  await phoneBrowser?.close();
  try {
    ip('netns', 'del', ns);
  } catch {}
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

// The phone's namespace and the veth pair to this one, where the program runs.
function phoneNet() {
  ip('netns', 'add', ns);
  ip('-n', ns, 'link', 'set', 'lo', 'up');
  ip('link', 'add', `wa${id}`, 'type', 'veth', 'peer', 'name', `wb${id}`, 'netns', ns);
  ip('addr', 'add', `${pcAddress}/24`, 'dev', `wa${id}`);
  ip('link', 'set', `wa${id}`, 'up');
  ip('-n', ns, 'addr', 'add', `10.232.${subnet}.2/24`, 'dev', `wb${id}`);
  ip('-n', ns, 'link', 'set', `wb${id}`, 'up');
}

// Chromium started inside the phone's namespace; playwright talks to it over a pipe.
async function launchPhone() {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vedad-phone-'));
  const wrapper = path.join(tmp, 'chromium-phone');
  const real = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  fs.writeFileSync(wrapper, `#!/bin/sh\nexec ip netns exec ${ns} ${real} "$@"\n`, { mode: 0o755 });
  return chromium.launch({ executablePath: wrapper, headless: true, args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'] });
}

test('the phone page pairs from the link, plays a scene and outlives a restart of the program', async () => {
  phoneNet();
  pcBrowser = await h.launch();
  phoneBrowser = await launchPhone();
  let program = await h.start();
  const dashboard = await h.open(pcBrowser);

  await dashboard.click('#settings');
  await dashboard.waitForSelector('#remoteOn');
  await dashboard.check('#remoteOn');
  await dashboard.waitForSelector('#remoteName');
  await dashboard.fill('#remoteName', '무대 폰');
  await dashboard.click('#remotePair');
  await dashboard.waitForSelector('#remoteQR svg');
  const link = (await dashboard.textContent('#remoteLink')).trim();
  assert.match(link, new RegExp(`^http://${pcAddress.replace(/\./g, '\\.')}:45121/#[0-9a-f]{16}\\.[0-9a-f]{64}$`));
  await h.shot(dashboard, 'phone-pairing');

  const context = await phoneBrowser.newContext({ viewport: { width: 390, height: 844 }, locale: 'ko-KR' });
  const phone = await context.newPage();
  const errors = [];
  phone.on('pageerror', (e) => errors.push(e));
  await phone.goto(link);
  await h.until(phone, () => window.__vedadPhone && window.__vedadPhone.state, null, 10000);
  assert.equal(new URL(phone.url()).hash, '', 'the secret leaves the address bar');
  assert.equal(await phone.textContent('#who'), '무대 폰');

  // The blackout button both ways, from whichever way the show started; the rig ends lit.
  const wasBlack = await phone.evaluate(() => window.__vedadPhone.state.Black);
  await phone.click('#black');
  await h.until(phone, (b) => window.__vedadPhone.state.Black === !b, wasBlack, 10000);
  if (!wasBlack) {
    await phone.click('#black');
    await h.until(phone, () => !window.__vedadPhone.state.Black, null, 10000);
  }
  await phone.click('#scenes button:nth-child(2)');
  await h.until(phone, () => window.__vedadPhone.state.Active === 2, null, 10000);
  const pcState = await h.call(dashboard, 'state');
  assert.equal(pcState.Black, false);
  await h.until(dashboard, () => document.querySelector('#phones span').textContent === '휴대폰 1대 연결', null, 10000);
  await h.shot(phone, 'phone-page');

  // The program restarts; the pairing and the switch outlive it.
  await program.stop();
  program = await h.start({ dir: program.dir });
  await h.until(phone, () => document.getElementById('fault').hidden, null, 15000);
  await phone.click('#scenes button:nth-child(3)');
  await h.until(phone, () => window.__vedadPhone.state.Active === 3, null, 10000);
  assert.match(program.log(), /원격 무대 폰: trigger 3/);
  assert.deepEqual(errors, []);
  await context.close();
  await program.stop();
});
