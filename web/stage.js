// The stage picture above the scene pads: a truss, one fixture per lamp, beams
// through a fixed haze, and pools on the floor, drawn from the lamps of each state.

export const renderStage = (() => {
  // Park and Miller's minimal standard generator with a fixed seed, so the haze and
  // the dust are the same on every load.
  let seed = 129;
  const random = () => (seed = (seed * 16807) % 2147483647) / 2147483647;

  const lattice = new Float64Array(65536);
  for (let k = 0; k < lattice.length; k++) lattice[k] = random();

  function noise(x, y) {
    const i = Math.floor(x);
    const j = Math.floor(y);
    let u = x - i;
    let v = y - j;
    u = u * u * (3 - 2 * u);
    v = v * v * (3 - 2 * v);
    const at = (cx, cy) => lattice[(cx & 255) + 256 * (cy & 255)];
    const top = at(i, j) * (1 - u) + at(i + 1, j) * u;
    const bottom = at(i, j + 1) * (1 - u) + at(i + 1, j + 1) * u;
    return top * (1 - v) + bottom * v;
  }

  // The haze never changes while the page is open, so fades do not make it flicker.
  const hazeStart = performance.now();
  const haze = document.createElement('canvas');
  haze.width = 800;
  haze.height = 300;
  {
    const ctx = haze.getContext('2d');
    const image = ctx.createImageData(800, 300);
    const px = image.data;
    for (let y = 0; y < 300; y++) {
      for (let x = 0; x < 800; x++) {
        let dx = x / 100;
        let dy = y / 48;
        dy += noise(2 * dx, 2 * dy) * 0.8;
        let f = 0;
        let z = 0.5;
        for (let o = 0; o < 7; o++) {
          f += noise(dx, dy) * z;
          z *= 0.53;
          dx *= 2.05;
          dy *= 2.05;
        }
        px[(y * 800 + x) * 4 + 3] = Math.min(205, Math.max(0, 165 - 215 * f + 50 * random()));
      }
    }
    ctx.putImageData(image, 0, 0);
  }
  const hazeTime = performance.now() - hazeStart;

  const dust = [];
  for (let k = 0; k < 230; k++) dust.push([random(), random(), random()]);

  let last = '';

  // An elliptical glow: opacity 1, 0.65, 0.2, 0 from the centre out, times strength.
  function glow(ctx, x, y, rx, ry, [r, g, b], strength) {
    if (strength <= 0 || rx <= 0 || ry <= 0) return;
    const c = (o) => `rgba(${r},${g},${b},${Math.min(1, o * strength)})`;
    ctx.save();
    ctx.translate(x, y);
    ctx.scale(rx, ry);
    const gradient = ctx.createRadialGradient(0, 0, 0, 0, 0, 1);
    gradient.addColorStop(0, c(1));
    gradient.addColorStop(0.24, c(0.65));
    gradient.addColorStop(0.6, c(0.2));
    gradient.addColorStop(1, c(0));
    ctx.fillStyle = gradient;
    ctx.fillRect(-1, -1, 2, 2);
    ctx.restore();
  }

  function line(ctx, x0, y0, x1, y1) {
    ctx.beginPath();
    ctx.moveTo(x0, y0);
    ctx.lineTo(x1, y1);
    ctx.stroke();
  }

  function truss(ctx, w, top) {
    ctx.strokeStyle = '#171925';
    ctx.lineWidth = 1.6;
    for (let k = 0; k < 4; k++) line(ctx, 0, top - 48 + 10 * k, w, top - 48 + 10 * k);
    ctx.lineWidth = 2;
    for (const [colour, shift] of [['#1c1e29', 0], ['#171a26', 23]]) {
      ctx.strokeStyle = colour;
      ctx.beginPath();
      for (let x = -46 + shift; x < w + 46; x += 46) {
        ctx.moveTo(x, top - 48);
        ctx.lineTo(x + 23, top - 18);
        ctx.lineTo(x + 46, top - 48);
      }
      ctx.stroke();
    }
  }

  function beam(ctx, l, top, floor, w, h) {
    const { x, end, r, a, rgb } = l;
    const [cr, cg, cb] = rgb;
    for (let k = 1; k <= 40; k++) {
      const tw = 3 + (11 * k) / 40;
      const bw = r * (0.08 + k / 34);
      const o = ((1.5 - (0.9 * k) / 40) * a) / 40;
      const gradient = ctx.createLinearGradient(0, top, 0, floor);
      for (const [at, m] of [[0, 2.2], [0.18, 1.16], [0.55, 0.7], [1, 0.38]]) gradient.addColorStop(at, `rgba(${cr},${cg},${cb},${Math.min(1, o * m)})`);
      ctx.fillStyle = gradient;
      ctx.beginPath();
      ctx.moveTo(x - tw, top);
      ctx.lineTo(x + tw, top);
      ctx.lineTo(end + bw, floor);
      ctx.lineTo(end - bw, floor);
      ctx.closePath();
      ctx.fill();
    }
    ctx.strokeStyle = `rgba(${cr},${cg},${cb},${0.021 * a})`;
    ctx.lineWidth = 2;
    for (let j = -12; j <= 12; j++) line(ctx, x, top, end + (r * j) / 13, floor);
  }

  // A cone is 65 fills whose shape depends only on the size and the number of
  // lights, so each is drawn once at full strength as a white stamp and added in
  // the light's colour with its strength as opacity. (Weaker stamps would lose the
  // faint feather to 8-bit rounding and show a seam.)
  let stamps = { key: '', list: [] };
  const tint = document.createElement('canvas');

  function coneStamps(lights, top, floor, w, h, sx, sy) {
    return lights.map((l) => {
      const spread = l.r * (0.08 + 40 / 34) + 2;
      const x0 = Math.floor((Math.min(l.x - 16, l.end - spread) * sx));
      const x1 = Math.ceil((Math.max(l.x + 16, l.end + spread) * sx));
      const y0 = Math.floor((top - 2) * sy);
      const y1 = Math.ceil((floor + 2) * sy);
      const c = document.createElement('canvas');
      c.width = Math.max(1, x1 - x0);
      c.height = Math.max(1, y1 - y0);
      const ctx = c.getContext('2d');
      ctx.setTransform(sx, 0, 0, sy, -x0, -y0);
      ctx.globalCompositeOperation = 'lighter';
      ctx.lineCap = 'butt';
      beam(ctx, { ...l, a: 1, rgb: [255, 255, 255] }, top, floor, w, h);
      return { c, x0, y0 };
    });
  }

  function cones(b, lights, top, floor, w, h, d, pw, ph) {
    const bw = b.canvas.width;
    const bh = b.canvas.height;
    const sx = (d * bw) / pw;
    const sy = (d * bh) / ph;
    const key = [w, h, d, bw, bh, lights.length].join();
    if (stamps.key !== key) stamps = { key, list: coneStamps(lights, top, floor, w, h, sx, sy) };
    b.setTransform(1, 0, 0, 1, 0, 0);
    const t = tint.getContext('2d');
    lights.forEach((l, i) => {
      if (l.a <= 0) return;
      const { c, x0, y0 } = stamps.list[i];
      if (tint.width < c.width) tint.width = c.width;
      if (tint.height < c.height) tint.height = c.height;
      t.globalCompositeOperation = 'copy';
      t.drawImage(c, 0, 0);
      t.globalCompositeOperation = 'source-in';
      t.fillStyle = `rgb(${l.rgb.join()})`;
      t.fillRect(0, 0, c.width, c.height);
      b.globalAlpha = l.a;
      b.drawImage(tint, 0, 0, c.width, c.height, x0, y0, c.width, c.height);
      b.globalAlpha = 1;
    });
  }

  // The wide glows around a fixture and on the floor behind its beam.
  function aura(ctx, l, top, floor, w, h) {
    glow(ctx, l.x, top, 0.41 * w, 0.95 * h, l.rgb, 0.25 * l.a);
    glow(ctx, l.end, floor, 2.2 * l.r, 0.67 * h, l.rgb, 0.32 * l.a);
  }

  // Draws `paint` onto a scratch canvas at a fraction of the canvas resolution and
  // adds it onto ctx scaled up; soft light loses nothing by it and costs far less.
  // Only the rows from `from` to `to` (displayed pixels) are added.
  function added(ctx, scratch, q, pw, ph, d, paint, from = 0, to = ph / d) {
    const bw = Math.max(1, Math.round(pw * q));
    const bh = Math.max(1, Math.round(ph * q));
    if (scratch.width !== bw) scratch.width = bw;
    if (scratch.height !== bh) scratch.height = bh;
    const b = scratch.getContext('2d');
    b.setTransform(1, 0, 0, 1, 0, 0);
    b.clearRect(0, 0, bw, bh);
    b.setTransform((d * bw) / pw, 0, 0, (d * bh) / ph, 0, 0);
    b.globalCompositeOperation = 'lighter';
    b.lineCap = 'butt';
    paint(b);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalCompositeOperation = 'lighter';
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'low';
    const k = bh / ph;
    const s0 = Math.max(0, Math.floor(from * d * k));
    const s1 = Math.min(bh, Math.ceil(to * d * k));
    if (s1 > s0) ctx.drawImage(scratch, 0, s0, bw, s1 - s0, 0, s0 / k, pw, (s1 - s0) / k);
    ctx.setTransform(d, 0, 0, d, 0, 0);
  }

  // A fixture's place, size and tilt follow from the canvas size and the number of
  // lights only.
  function pose(ctx, l, top, floor, w, n) {
    ctx.translate(l.x, top);
    const scale = Math.min(1, w / 550, w / n / 62);
    ctx.scale(scale, scale);
    ctx.rotate(0.72 * Math.atan2(l.x - l.end, floor - top));
  }

  function body(ctx) {
    const metal = ctx.createLinearGradient(-20, 0, 20, 0);
    for (const [at, c] of [[0, '#080910'], [0.23, '#373a4a'], [0.48, '#13151d'], [0.85, '#06070a'], [1, '#353746']]) metal.addColorStop(at, c);
    ctx.fillStyle = metal;
    ctx.fillRect(-16, -6, 32, 27);
    ctx.fillRect(-20, 17, 40, 16);
    ctx.strokeStyle = '#090a14';
    ctx.lineWidth = 1.4;
    for (let k = 0; k < 4; k++) line(ctx, -11, -1 + 5 * k, 11, -1 + 5 * k);
    ctx.fillStyle = '#07080a';
    ctx.beginPath();
    ctx.ellipse(0, 30, 20, 7, 0, 0, Math.PI * 2);
    ctx.fill();
  }

  // The dark bodies, drawn once per size into small pictures of their own.
  let bodies = { key: '', list: [] };
  function bodySprites(lights, top, floor, w, n, d) {
    return lights.map((l) => {
      const half = Math.ceil(44 * Math.min(1, w / 550, w / n / 62) * d) + 2;
      const c = document.createElement('canvas');
      c.width = c.height = 2 * half;
      const ctx = c.getContext('2d');
      const x0 = Math.round(l.x * d) - half;
      const y0 = Math.round(top * d) - half;
      ctx.setTransform(d, 0, 0, d, -x0, -y0);
      pose(ctx, l, top, floor, w, n);
      body(ctx);
      return { c, x0, y0 };
    });
  }

  function fixture(ctx, l, sprite, top, floor, w, n, d) {
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalCompositeOperation = 'source-over';
    ctx.drawImage(sprite.c, sprite.x0, sprite.y0);
    ctx.restore();
    if (l.a <= 0) return;
    const { a, rgb } = l;
    ctx.save();
    pose(ctx, l, top, floor, w, n);
    ctx.globalCompositeOperation = 'lighter';
    glow(ctx, 0, 30, 74, 60, rgb, 0.9 * a);
    glow(ctx, 0, 30, 38, 22, rgb, a);
    ctx.fillStyle = `rgba(${rgb[0]},${rgb[1]},${rgb[2]},${a})`;
    ctx.beginPath();
    ctx.ellipse(0, 30, 17, 5.5, 0, 0, Math.PI * 2);
    ctx.fill();
    glow(ctx, 0, 30, 19, 6, [255, 255, 255], a);
    ctx.restore();
  }

  // The parts of the picture that depend only on the canvas size, drawn once per size.
  let layers = { size: '' };
  const beams = document.createElement('canvas');
  const softs = document.createElement('canvas');
  const dark = { key: '', c: document.createElement('canvas') };
  function layer(pw, ph, d, paint) {
    const c = document.createElement('canvas');
    c.width = pw;
    c.height = ph;
    const ctx = c.getContext('2d');
    ctx.setTransform(d, 0, 0, d, 0, 0);
    paint(ctx);
    return c;
  }

  function back(ctx, w, h, top) {
    ctx.fillStyle = '#06070d';
    ctx.fillRect(0, 0, w, h);
    glow(ctx, 0.5 * w, 0.55 * h, 0.8 * w, h, [38, 44, 69], 0.42);
    truss(ctx, w, top);
  }

  function front(ctx, w, h, floor) {
    ctx.drawImage(haze, 0, 0, w, h);
    ctx.fillStyle = '#080911a8';
    ctx.fillRect(0, floor, w, h - floor);
    ctx.lineWidth = 1;
    ctx.strokeStyle = '#aeb3db1c';
    for (let k = -20; k <= 20; k++) line(ctx, 0.5 * w + (k * w) / 20, floor, 0.5 * w + (k * w) / 10, h);
    ctx.strokeStyle = '#aeb3db20';
    for (const k of [0, 0.11, 0.28, 0.54, 0.9]) line(ctx, 0, floor + k * (h - floor), w, floor + k * (h - floor));
  }

  function renderStage(lamps) {
    const canvas = document.querySelector('canvas');
    if (!canvas) return;
    const w = canvas.clientWidth;
    const h = canvas.clientHeight;
    const d = Math.min(window.devicePixelRatio || 1, 2);
    if (!w || !h) return;
    const key = JSON.stringify([w, h, d, lamps || []]);
    if (key === last) return;
    last = key;
    const pw = Math.round(w * d);
    const ph = Math.round(h * d);
    if (canvas.width !== pw) canvas.width = pw;
    if (canvas.height !== ph) canvas.height = ph;
    renderStage.draws += 1;

    const ctx = canvas.getContext('2d');
    const top = 0.178 * h;
    const floor = 0.804 * h;
    const size = [w, h, d].join();
    if (layers.size !== size) layers = { size, back: layer(pw, ph, d, (c) => back(c, w, h, top)), front: layer(pw, ph, d, (c) => front(c, w, h, floor)) };
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalCompositeOperation = 'copy';
    ctx.drawImage(layers.back, 0, 0);
    ctx.setTransform(d, 0, 0, d, 0, 0);
    ctx.lineCap = 'butt';

    const n = Math.min((lamps || []).length, 16);
    const lights = (lamps || []).slice(0, n).map((lamp, i) => {
      const x = (w * (i + 0.5)) / n;
      const end = w * (0.5 - ((i + 0.5) / n - 0.5) * 0.62);
      const rgb = [lamp.R, lamp.G, lamp.B].map((c) => Math.round(255 * Math.min(1, c + lamp.W)));
      return { x, end, rgb, a: Math.sqrt(Math.max(0, lamp.Dim)), r: Math.min(0.22 * w, 0.68 * h, (0.67 * w) / n) };
    });

    const lit = lights.filter((l) => l.a > 0);
    // A dark rig looks the same on every poll of a size: blackout costs one copy.
    const darkKey = [w, h, d, n].join();
    if (!lit.length && dark.key === darkKey) {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalCompositeOperation = 'copy';
      ctx.drawImage(dark.c, 0, 0);
      ctx.globalCompositeOperation = 'source-over';
      return;
    }
    if (lit.length) {
      // The wide glows go onto the beam layer first, so that one layer is scaled up.
      const q = renderStage.beamScale;
      added(ctx, beams, q, pw, ph, d, (b) => {
        added(b, softs, 1 / 8 / q, b.canvas.width, b.canvas.height, (d * b.canvas.width) / pw, (s) => lit.forEach((l) => aura(s, l, top, floor, w, h)));
        cones(b, lights, top, floor, w, h, d, pw, ph);
      });
    }

    // Haze and floor never change for a size, so they are one prepared layer.
    ctx.globalCompositeOperation = 'source-over';
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(layers.front, 0, 0);
    ctx.setTransform(d, 0, 0, d, 0, 0);

    ctx.globalCompositeOperation = 'lighter';
    for (const l of lit) {
      glow(ctx, l.end, floor, 1.7 * l.r, 42, l.rgb, 0.7 * l.a);
      glow(ctx, l.end, floor, l.r, 13, l.rgb, 0.84 * l.a);
      glow(ctx, l.end, floor + 3, 0.66 * l.r, 5, [217, 228, 255], 0.36 * l.a);
    }
    if (lit.length) added(ctx, softs, 1 / 8, pw, ph, d, (b) => lit.forEach((l) => glow(b, l.end, floor, 0.71 * l.r, 0.34 * h, l.rgb, 0.4 * l.a)), floor - 0.34 * h - 8, h);
    ctx.globalCompositeOperation = 'lighter';
    for (const [x, y, b] of dust) {
      ctx.fillStyle = `rgba(220,230,255,${0.38 * b})`;
      ctx.fillRect(x * w, y * h, 1.6 * b, 1.6 * b);
    }

    const posed = [w, h, d, n].join();
    if (bodies.key !== posed) bodies = { key: posed, list: bodySprites(lights, top, floor, w, n, d) };
    lights.forEach((l, i) => fixture(ctx, l, bodies.list[i], top, floor, w, n, d));

    ctx.globalCompositeOperation = 'source-over';
    const shade = ctx.createLinearGradient(0, 0.76 * h, 0, h);
    shade.addColorStop(0, 'rgba(5,7,17,0)');
    shade.addColorStop(1, 'rgba(5,7,17,0.7)');
    ctx.fillStyle = shade;
    ctx.fillRect(0, 0.76 * h, w, 0.24 * h);
    if (!lit.length) {
      if (dark.c.width !== pw) dark.c.width = pw;
      if (dark.c.height !== ph) dark.c.height = ph;
      const c = dark.c.getContext('2d');
      c.globalCompositeOperation = 'copy';
      c.drawImage(canvas, 0, 0);
      dark.key = darkKey;
    }
  }

  renderStage.draws = 0;
  renderStage.beamScale = 0.5;
  renderStage.hazeTime = hazeTime;
  return renderStage;
})();
