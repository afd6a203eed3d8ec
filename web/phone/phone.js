// The phone page: pairs once from the link's fragment, then signs every request with the
// device's secret (an HMAC over the method, path, body and a counter that only goes up) and
// plays the show. The secret never leaves the page: the fragment is not sent over the network.
const $ = (id) => document.getElementById(id);
const KEY = 'vedad-remote';
const POLL = 500;

let device = JSON.parse(localStorage.getItem(KEY) || 'null'); // {Id, Secret, Counter}
let state = null;
let scenes = [];
let groups = [];
let cues = [];
let chain = Promise.resolve();
let dragging = null;

// The next counter: above the last one sent, and counted in milliseconds so a page that lost
// its storage still starts above what the PC has seen.
function nextCounter() {
  device.Counter = Math.max((device.Counter || 0) + 1, Date.now());
  localStorage.setItem(KEY, JSON.stringify(device));
  return device.Counter;
}

// One signed request at a time, so the counters arrive in the order they were given.
function signed(method, target, body = '') {
  const job = chain.then(async () => {
    const counter = nextCounter();
    const mac = window.sha256.hmac(device.Secret, `${method}\n${target}\n${counter}\n${body}`);
    const init = {
      method,
      cache: 'no-store',
      headers: { 'X-Vedad-Device': device.Id, 'X-Vedad-Counter': String(counter), 'X-Vedad-Signature': mac },
      signal: AbortSignal.timeout ? AbortSignal.timeout(5000) : undefined,
    };
    if (method === 'POST') {
      init.headers['Content-Type'] = 'application/json';
      init.body = body;
    }
    const reply = await fetch(target, init);
    const text = await reply.text();
    if (!reply.ok) {
      const e = new Error(text.trim() || `HTTP ${reply.status}`);
      e.status = reply.status;
      throw e;
    }
    return JSON.parse(text);
  });
  chain = job.catch(() => {});
  return job;
}

function showFault(text) {
  $('fault').hidden = !text;
  $('fault').textContent = text || '';
}

function unpaired() {
  $('main').hidden = true;
  $('unpaired').hidden = false;
}

async function pair(code, secret) {
  device = { Id: code, Secret: secret, Counter: 0 };
  try {
    await signed('POST', '/pair', '');
  } catch (e) {
    localStorage.removeItem(KEY);
    device = null;
    showFault(e.status === 403 ? '연결 코드가 맞지 않거나 만료되었습니다. PC에서 다시 "기기 추가"를 누르세요.' : e.message);
    unpaired();
    return false;
  }
  return true;
}

function draw() {
  const st = state;
  if (st.Scenes) scenes = st.Scenes;
  if (st.Groups) groups = st.Groups;
  if (st.Cues) cues = st.Cues;
  $('main').hidden = false;
  $('unpaired').hidden = true;
  $('who').textContent = st.Device;
  showFault(st.Fault);
  $('black').classList.toggle('on', st.Black);
  $('black').textContent = st.Black ? '블랙아웃 해제' : '블랙아웃';
  if (dragging !== $('master')) $('master').value = st.Master;
  $('masterPct').textContent = st.Master + '%';
  const sc = $('scenes');
  if (sc.childElementCount !== scenes.length || sc.dataset.names !== scenes.map((s) => s.Name).join('\n')) {
    sc.dataset.names = scenes.map((s) => s.Name).join('\n');
    sc.replaceChildren(...scenes.map((s, i) => {
      const b = document.createElement('button');
      b.textContent = s.Name || `씬 ${i + 1}`;
      b.onclick = () => act({ Op: 'trigger', Key: String(i + 1) });
      return b;
    }));
  }
  [...sc.children].forEach((b, i) => b.classList.toggle('on', st.Active === i + 1));
  $('cueName').textContent = cues.length ? `${st.Cursor + 1}/${cues.length} ${cues[st.Cursor] || ''}` : '없음';
  $('bpm').textContent = `${st.BPM} BPM`;
  const gr = $('groups');
  if (gr.childElementCount !== groups.length || gr.dataset.names !== groups.join('\n')) {
    gr.dataset.names = groups.join('\n');
    gr.replaceChildren(...groups.map((name, i) => {
      const row = document.createElement('label');
      row.className = 'group';
      row.innerHTML = '<span></span><input type="range" min="0" max="100"><b></b>';
      row.firstChild.textContent = name;
      wireLevel(row.querySelector('input'), i + 1);
      return row;
    }));
  }
  [...gr.children].forEach((row, i) => {
    const input = row.querySelector('input');
    if (dragging !== input) input.value = st.Levels[i] ?? 0;
    row.querySelector('b').textContent = (st.Levels[i] ?? 0) + '%';
  });
  if (st.Lamps) {
    const stage = $('stage');
    while (stage.childElementCount < st.Lamps.length) stage.append(document.createElement('i'));
    while (stage.childElementCount > st.Lamps.length) stage.lastChild.remove();
    st.Lamps.forEach(([r, g, b, w], i) => {
      const m = (v) => Math.min(255, v + w);
      stage.children[i].style.background = `rgb(${m(r)},${m(g)},${m(b)})`;
    });
  }
}

async function act(request) {
  try {
    state = await signed('POST', '/api', JSON.stringify(request));
    draw();
  } catch (e) {
    if (e.message === 'Forbidden') return lost();
    showFault(e.message);
  }
}

// A slider sends only its newest value while a request is on its way.
function wireLevel(input, index) {
  let waiting = null;
  let sending = false;
  const flush = async () => {
    if (sending || waiting === null) return;
    sending = true;
    const v = waiting;
    waiting = null;
    await act({ Op: 'brightness', Index: index, Key: `level:${v}` });
    sending = false;
    flush();
  };
  input.oninput = () => {
    waiting = input.value;
    flush();
  };
  input.onpointerdown = () => (dragging = input);
  input.onpointerup = input.onpointercancel = () => (dragging = null);
}

function lost() {
  showFault('이 기기의 연결이 해제되었습니다. PC에서 다시 "기기 추가"를 누르세요.');
  localStorage.removeItem(KEY);
  device = null;
  unpaired();
}

async function poll() {
  if (!device) return;
  const rev = state ? state.Rev : 0;
  const stage = $('stageOn').checked ? '&stage=1' : '';
  try {
    state = await signed('GET', `/state?rev=${rev}${stage}`);
    draw();
  } catch (e) {
    if (e.message === 'Forbidden') return lost();
    // The PC program may be restarting: keep trying with the same pairing.
    showFault('PC에 연결할 수 없습니다. 다시 시도하는 중…');
  }
  setTimeout(poll, POLL);
}

async function main() {
  $('black').onclick = () => state && act({ Op: 'trigger', Key: state.Black ? 'restore' : 'black' });
  $('cueGo').onclick = () => act({ Op: 'trigger', Key: 'cue-go' });
  $('cuePrev').onclick = () => act({ Op: 'trigger', Key: 'cue-prev' });
  $('cueNext').onclick = () => act({ Op: 'trigger', Key: 'cue-next' });
  $('tap').onclick = () => act({ Op: 'trigger', Key: 'tap' });
  wireLevel($('master'), 0);
  $('stageOn').onchange = () => ($('stage').hidden = !$('stageOn').checked);
  const m = /^#([0-9a-f]{16})\.([0-9a-f]{64})$/.exec(location.hash);
  if (m) {
    // The secret leaves the address bar and the history at once.
    history.replaceState(null, '', location.pathname);
    if (!(await pair(m[1], m[2]))) return;
  }
  if (!device) return unpaired();
  poll();
}

window.__vedadPhone = { get state() { return state; }, get device() { return device; } };
main();
