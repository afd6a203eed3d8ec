// The music tempo against the real program: the footer status, the "음악 템포" dialog and
// what it sends, the light that flashes once per beat, and an input that is not there.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const web = h.session();

const footer = (p) => p.evaluate(() => {
  const b = document.getElementById('music');
  return [b.textContent, b.querySelector('.dot').classList.contains('good')];
});
// Waits in the test for something the page's requests show.
async function waitFor(fn, timeout = 5000) {
  const end = Date.now() + timeout;
  while (!fn()) {
    if (Date.now() > end) throw new Error(`not seen in time: ${fn}`);
    await h.sleep(20);
  }
}
const optionsOf = (p, id) => p.$$eval(`#${id} option`, (o) => o.map((x) => [x.value, x.textContent]));

test('the dialog lists the inputs, a remembered one that is gone first, and sends the operator choices', async () => {
  const p = await h.open(web.browser);
  const sent = h.recordApi(p);
  assert.deepEqual(await footer(p), ['음악 템포 꺼짐', false]);
  await h.patchState(p, {
    Music: {
      Device: 'Line 2',
      Stereo: true,
      Inputs: [{ Name: 'USB Audio (ALSA)', Channels: 2, Default: true }, { Name: 'Mic (ALSA)', Channels: 1, Default: false }],
    },
  });
  await h.until(p, () => __vedadTest.state.Music.Device === 'Line 2');
  await p.click('#music');
  assert.equal(await p.textContent('#modalTitle'), '음악 템포');
  // Opening is what asks the system for its inputs.
  await waitFor(() => sent.some((r) => r.Op === 'music' && r.Key === 'scan'));
  assert.deepEqual(await optionsOf(p, 'musicInput'), [
    ['', '시스템 기본 입력'],
    ['Line 2', 'Line 2 · 연결 안 됨'],
    ['USB Audio (ALSA)', 'USB Audio (ALSA) · 2채널'],
    ['Mic (ALSA)', 'Mic (ALSA) · 모노'],
  ]);
  assert.equal(await p.inputValue('#musicInput'), 'Line 2');
  assert.equal(await p.inputValue('#musicChannels'), 'stereo');
  assert.equal(await p.textContent('#musicLine'), '아직 박자를 찾지 못했습니다');
  assert.equal(await p.textContent('#musicOn'), '켜기');
  assert.equal(await p.getAttribute('#musicLock', 'aria-pressed'), 'false');

  await p.selectOption('#musicInput', 'Mic (ALSA)');
  await p.selectOption('#musicChannels', 'mono');
  for (const id of ['#musicDouble', '#musicHalf', '#musicLock']) await p.click(id);
  const choices = () => sent.filter((r) => r.Op === 'musicInput' || (r.Op === 'music' && r.Key !== 'scan'));
  await waitFor(() => choices().length >= 5);
  const ops = choices();
  assert.deepEqual(ops, [
    { Op: 'musicInput', Port: 'Mic (ALSA)', Mode: 'stereo' },
    { Op: 'musicInput', Port: 'Mic (ALSA)', Mode: 'mono' },
    { Op: 'music', Key: 'double' },
    { Op: 'music', Key: 'half' },
    { Op: 'music', Key: 'lock' },
  ]);
  // The program took the lock: the button shows it pressed and the next press unlocks.
  await h.until(p, () => __vedadTest.state.Music.Locked);
  await h.until(p, () => document.getElementById('musicLock').getAttribute('aria-pressed') === 'true');
  await p.click('#musicLock');
  await h.until(p, () => !__vedadTest.state.Music.Locked);
  assert.deepEqual(choices().at(-1), { Op: 'music', Key: 'unlock' });
  await h.shot(p, 'music-1440');
  assert.deepEqual(p.errors, []);
  await p.context().close();
});

test('while the music leads: the footer is marked, the dialog shows BPM and confidence, the light flashes once a beat', async () => {
  const p = await h.open(web.browser);
  let beats = 7;
  let served = 0;
  await p.route(/\/(state|api)(\?|$)/, async (route) => {
    try {
      const reply = await route.fetch();
      if (reply.status() !== 200) return await route.fulfill({ response: reply });
      const state = await reply.json();
      Object.assign(state.Music, { On: true, Leads: true, BPM: 127.6, Confidence: 0.83, Beats: beats, Fault: '' });
      await route.fulfill({ response: reply, json: state });
      served++;
    } catch {
      // the page closed while the request was on its way
    }
  });
  await h.until(p, () => __vedadTest.state.Music.Leads);
  await h.until(p, () => document.getElementById('music').textContent === '음악 템포 128 BPM · 음악이 이끎');
  assert.deepEqual(await footer(p), ['음악 템포 128 BPM · 음악이 이끎', true]);
  // Every start of the flash, the first when the dialog opens on the last beat heard.
  await p.evaluate(() => {
    window.flashes = 0;
    document.addEventListener('animationstart', (e) => e.target.id === 'musicBeat' && window.flashes++, true);
  });
  await p.click('#music');
  await h.until(p, () => document.getElementById('musicLine').textContent !== '');
  assert.equal(await p.textContent('#musicLine'), '127.6 BPM · 신뢰도 83% · 음악이 템포를 이끕니다');
  assert.equal(await p.textContent('#musicOn'), '끄기');
  await h.until(p, () => window.flashes === 1);

  // Waits until the page has been sent n more states (the last of them may still be drawing).
  const polls = async (n) => {
    const target = served + n + 1;
    while (served < target) await h.sleep(20);
  };
  // Several states with the same beat count: no flash; one more beat: one flash.
  await polls(3);
  assert.equal(await p.evaluate(() => window.flashes), 1);
  beats = 8;
  await h.until(p, () => window.flashes === 2, null, 5000);
  await polls(3);
  assert.equal(await p.evaluate(() => window.flashes), 2);

  // A quiet break: heard but not confident, the music no longer leads.
  await p.unroute(/\/(state|api)(\?|$)/);
  await h.patchState(p, { Music: { On: true, Leads: false, BPM: 127.6, Confidence: 0.2, Beats: 8, Fault: '' } });
  await h.until(p, () => document.getElementById('music').textContent === '음악 템포 128 BPM · 신뢰도 낮음');
  assert.deepEqual(await footer(p), ['음악 템포 128 BPM · 신뢰도 낮음', false]);
  assert.equal(await p.textContent('#musicLine'), '127.6 BPM · 신뢰도 20%');
  assert.deepEqual(p.errors, []);
  await p.context().close();
});

test('turning it on with no audio input: the Korean reason in the dialog and the footer, off clears it', async () => {
  const p = await h.open(web.browser);
  await h.call(p, 'api', { Op: 'musicInput', Port: '', Mode: 'stereo' });
  await p.click('#music');
  await p.click('#musicOn');
  // The listening task tries the input on its own; the state says why nothing is heard.
  await h.until(p, () => __vedadTest.state.Music.On && __vedadTest.state.Music.Fault !== '', null, 15000);
  const fault = await p.evaluate(() => __vedadTest.state.Music.Fault);
  assert.match(fault, /[가-힣]/, fault);
  await h.until(p, (f) => document.getElementById('musicFault').textContent === f, fault);
  assert.deepEqual(await footer(p), ['음악 템포 · 입력 없음', false]);
  assert.equal(await p.textContent('#musicOn'), '끄기');
  await p.click('#musicOn');
  await h.until(p, () => !__vedadTest.state.Music.On);
  await h.until(p, () => document.getElementById('music').textContent === '음악 템포 꺼짐');
  assert.equal(await p.textContent('#musicFault'), '');
  // The rest of the program went on: the desk still answers a tap.
  const reply = await h.call(p, 'api', { Op: 'trigger', Key: 'tap' });
  assert.equal(reply.Panel.Tempo.Taps, 1, JSON.stringify(reply.Panel));
  assert.deepEqual(p.errors, []);
  await p.context().close();
});
