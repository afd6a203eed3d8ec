// The stage picture, drawn in a worker onto the page's stage canvas: a truss, one fixture
// per lamp, beams through a fixed haze, and pools on the floor. Messages: {canvas} once, then
// {w, h, d, lamps, id} per drawing, each answered with {id, ms, width, height, light}: the
// canvas's size and the light layer's.
//
// Light only ever adds, so the picture is the stage in blackout, drawn once per size, plus a
// light layer added onto it here (a layer the page blends would double the compositor's
// work). The page lays the shade at the bottom over the picture, so light that goes beyond
// white is cut before the shade darkens it, as on a stage. The haze, the floor and the
// fixture bodies, which lie over the beams, reach them as a mask of how much they let
// through; the beams are kept at half strength until that mask has darkened them, so that
// crossing beams keep their colour instead of being cut at white first. The light layer has a
// pixel per displayed pixel, fewer on large canvases; its soft parts (the cones and the glows
// of lenses and pools) are drawn at a half and an eighth of that, and every shape that only
// depends on the size (cones, pools, lens glows) is drawn once per size in white and added
// per drawing in the light's colour: as three pure primaries with the colour as their
// opacities, or, for the many small glows of lenses and pools, summed as numbers and put
// onto the layer at once. The soft glows shrink with the level, so that a large rig at a low
// level does not wash the stage.

// Park and Miller's minimal standard generator with a fixed seed, so the haze and the dust
// are the same on every load.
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
const haze = new OffscreenCanvas(800, 300);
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

const dust = [];
for (let k = 0; k < 230; k++) dust.push([random(), random(), random()]);

// The light layer's pixels at most: a drawing's cost grows with them (at 250 000 a drawing
// took the worker twice as long as at this).
const kLightPixels = 144000;

const canvasOf = (w, h) => new OffscreenCanvas(Math.max(1, w), Math.max(1, h));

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

// A cone of 40 nested trapezoids with a bright axis and a feathered edge, and 25 thin rays.
function beam(ctx, l, top, floor) {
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

// A fixture's place, size and tilt follow from the canvas size and the number of lights only.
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

function sprinkle(ctx, w, h) {
  for (const [x, y, b] of dust) {
    ctx.fillStyle = `rgba(220,230,255,${0.38 * b})`;
    ctx.fillRect(x * w, y * h, 1.6 * b, 1.6 * b);
  }
}

// Where the lights of a rig of n hang and land, for a stage of w × h.
function places(w, h, n) {
  return Array.from({ length: n }, (_, i) => ({
    x: (w * (i + 0.5)) / n,
    end: w * (0.5 - ((i + 0.5) / n - 0.5) * 0.62),
    r: Math.min(0.22 * w, 0.68 * h, (0.67 * w) / n),
  }));
}

// Layers that never change are drawn from bitmaps: drawing a canvas takes a copy of it first.
const still = (c) => c.transferToImageBitmap();
const fixed = ({ c, x0, y0 }) => ({ bitmap: still(c), x0, y0 });

// A white stamp as three pure primaries.
function channels(c) {
  return ['#f00', '#0f0', '#00f'].map((colour) => {
    const t = canvasOf(c.width, c.height);
    const ctx = t.getContext('2d');
    ctx.drawImage(c, 0, 0);
    ctx.globalCompositeOperation = 'source-atop';
    ctx.fillStyle = colour;
    ctx.fillRect(0, 0, c.width, c.height);
    return still(t);
  });
}
const tints = ({ c, x0, y0 }) => ({ ch: channels(c), x0, y0 });

// A stamp of what `paint` draws (in displayed pixels) inside the box x0..x1 × y0..y1, for a
// canvas of sx × sy pixels per displayed pixel, at whole pixels of that canvas so that it
// lands where the shape would have been drawn.
function boxed(sx, sy, [x0, y0, x1, y1], paint) {
  const [px, py] = [Math.floor(x0 * sx), Math.floor(y0 * sy)];
  const c = canvasOf(Math.ceil(x1 * sx) - px, Math.ceil(y1 * sy) - py);
  const ctx = c.getContext('2d');
  ctx.setTransform(sx, 0, 0, sy, -px, -py);
  ctx.globalCompositeOperation = 'lighter';
  paint(ctx);
  return { c, x0: px, y0: py };
}

// A white stamp as numbers: its opacity times `gain` (twice for stamps drawn at half
// strength, which may go beyond white), so that the many soft glows of a drawing are added
// by a loop (`addStamp`) instead of three scaled drawings per glow.
function numbers({ c, x0, y0 }, gain = 1) {
  const { width, height } = c;
  const px = c.getContext('2d').getImageData(0, 0, width, height).data;
  const a = new Float32Array(width * height);
  for (let k = 0; k < a.length; k++) a[k] = (gain * px[4 * k + 3]) / 255;
  return { a, width, height, x0, y0 };
}

// Adds stamp s in colour rgb (0..1 per component) onto the sums (3 per pixel of a layer of
// gw × gh), f times its size around (cx, cy), sampled between its pixels as a scaled drawing
// is.
function addStamp(sum, gw, gh, s, rgb, f, cx, cy) {
  const dx = cx + (s.x0 - cx) * f;
  const dy = cy + (s.y0 - cy) * f;
  const X0 = Math.max(0, Math.ceil(dx - 0.5));
  const X1 = Math.min(gw, Math.ceil(dx + s.width * f - 0.5));
  const Y0 = Math.max(0, Math.ceil(dy - 0.5));
  const Y1 = Math.min(gh, Math.ceil(dy + s.height * f - 0.5));
  if (X1 <= X0 || Y1 <= Y0) return;
  const { a, width, height } = s;
  const [r, g, b] = rgb;
  const at = (v, n) => Math.min(n - 1, Math.max(0, v));
  const cols = X1 - X0;
  const i0 = new Int32Array(cols);
  const i1 = new Int32Array(cols);
  const fu = new Float32Array(cols);
  for (let X = X0; X < X1; X++) {
    const u = (X + 0.5 - dx) / f - 0.5;
    const i = Math.floor(u);
    [i0[X - X0], i1[X - X0], fu[X - X0]] = [at(i, width), at(i + 1, width), u - i];
  }
  for (let Y = Y0; Y < Y1; Y++) {
    const v = (Y + 0.5 - dy) / f - 0.5;
    const j = Math.floor(v);
    const fv = v - j;
    const top = at(j, height) * width;
    const bottom = at(j + 1, height) * width;
    let k = 3 * (Y * gw + X0);
    for (let c = 0; c < cols; c++, k += 3) {
      const u = fu[c];
      const t = a[top + i0[c]] * (1 - u) + a[top + i1[c]] * u;
      const o = t + (a[bottom + i0[c]] * (1 - u) + a[bottom + i1[c]] * u - t) * fv;
      if (o <= 0) continue;
      sum[k] += r * o;
      sum[k + 1] += g * o;
      sum[k + 2] += b * o;
    }
  }
}

// Puts the sums of rows y0..y1 onto their canvas, cut at white.
function putSums({ gw, sum, image, c }, y0, y1) {
  const px = image.data;
  for (let k = 3 * gw * y0, m = 4 * gw * y0; k < 3 * gw * y1; k += 3, m += 4) {
    px[m] = 255 * sum[k];
    px[m + 1] = 255 * sum[k + 1];
    px[m + 2] = 255 * sum[k + 2];
    px[m + 3] = 255;
  }
  c.getContext('2d').putImageData(image, 0, 0, 0, y0, gw, y1 - y0);
}

// The rows of a layer that stamps reach, as few ranges [y0, y1).
function bands(stamps, gh) {
  const out = [];
  for (const [y0, y1] of stamps.map((s) => [Math.max(0, s.y0), Math.min(gh, s.y0 + s.height)]).sort((x, y) => x[0] - y[0])) {
    const last = out[out.length - 1];
    if (last && y0 <= last[1]) last[1] = Math.max(last[1], y1);
    else if (y0 < y1) out.push([y0, y1]);
  }
  return out;
}

// A canvas of pw × ph drawn in displayed pixels scaled by s.
function layer(pw, ph, s, paint) {
  const c = canvasOf(pw, ph);
  const ctx = c.getContext('2d');
  ctx.setTransform(s, 0, 0, s, 0, 0);
  paint(ctx);
  return c;
}

// A layer of sums (see `addStamp`) of gw × gh, with the canvas they are put onto (where
// nothing is put it stays clear, adding nothing).
const sums = (gw, gh) => ({ gw, gh, sum: new Float32Array(3 * gw * gh), image: new ImageData(gw, gh), c: canvasOf(gw, gh) });

// Everything of a size that does not depend on the lamps.
function prepare(w, h, d, n) {
  const top = 0.178 * h;
  const floor = 0.804 * h;
  const pw = Math.round(w * d);
  const ph = Math.round(h * d);
  const at = places(w, h, n);
  const poses = (ctx, paint) => at.forEach((l) => {
    ctx.save();
    pose(ctx, l, top, floor, w, n);
    paint(ctx);
    ctx.restore();
  });

  // The stage in blackout, at the canvas resolution.
  const dark = layer(pw, ph, d, (ctx) => {
    back(ctx, w, h, top);
    front(ctx, w, h, floor);
    ctx.globalCompositeOperation = 'lighter';
    sprinkle(ctx, w, h);
    ctx.globalCompositeOperation = 'source-over';
    poses(ctx, body);
  });

  // The light layer has a pixel per displayed pixel (the haze's grain shows in the beams), at
  // most kLightPixels.
  const q = Math.min(1 / d, Math.sqrt(kLightPixels / (pw * ph)));
  const lw = Math.round(pw * q);
  const lh = Math.round(ph * q);
  const ls = (d * lw) / pw;
  // The soft glows of the lenses and the pools at half of it.
  const hs = ls / 2;
  const bw = Math.round(lw / 2);
  const bh = Math.round(lh / 2);
  // How much of the beams the haze, the floor and the bodies let through, as grey.
  const veil = layer(lw, lh, ls, (ctx) => {
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, w, h);
    ctx.globalCompositeOperation = 'destination-out';
    front(ctx, w, h, floor);
    poses(ctx, body);
    ctx.globalCompositeOperation = 'destination-over';
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, w, h);
  });

  // Each cone, drawn once in white at full strength at half the light layer's resolution,
  // is added in its light's colour with its strength as opacity. (Weaker stamps would lose
  // the faint feather to 8-bit rounding and show a seam.)
  const [sx, sy] = [bw / w, bh / h];
  const cones = at.map((l) => {
    const spread = l.r * (0.08 + 40 / 34) + 2;
    const x0 = Math.floor(Math.min(l.x - 16, l.end - spread) * sx);
    const x1 = Math.ceil(Math.max(l.x + 16, l.end + spread) * sx);
    const y0 = Math.floor((top - 2) * sy);
    const y1 = Math.ceil((floor + 2) * sy);
    const c = canvasOf(x1 - x0, y1 - y0);
    const ctx = c.getContext('2d');
    ctx.setTransform(sx, 0, 0, sy, -x0, -y0);
    ctx.globalCompositeOperation = 'lighter';
    beam(ctx, { ...l, a: 1, rgb: [255, 255, 255] }, top, floor);
    return { ch: channels(c), x0, y0 };
  });

  // Per fixture, centred on its lens: the glows around the lens in white at half the light
  // layer's resolution (together they go beyond white: drawn at half strength, taken twice),
  // already under the bodies of the fixtures after it, and the white hot spot.
  const scale = Math.min(1, w / 550, w / n / 62);
  const sprite = (l, radius, paint, ss = ls) => {
    const half = Math.ceil(radius * scale * ss) + 2;
    const angle = 0.72 * Math.atan2(l.x - l.end, floor - top);
    const x0 = Math.round((l.x - 30 * scale * Math.sin(angle)) * ss) - half;
    const y0 = Math.round((top + 30 * scale * Math.cos(angle)) * ss) - half;
    const c = canvasOf(2 * half, 2 * half);
    const ctx = c.getContext('2d');
    ctx.setTransform(ss, 0, 0, ss, -x0, -y0);
    paint(ctx);
    return { c, x0, y0 };
  };
  const posed = (ctx, l, paint) => {
    ctx.save();
    pose(ctx, l, top, floor, w, n);
    paint(ctx);
    ctx.restore();
  };
  const white = [255, 255, 255];
  const lenses = at.map((l, i) => ({
    glow: numbers(sprite(l, 75, (ctx) => {
      posed(ctx, l, (c) => {
        c.globalCompositeOperation = 'lighter';
        glow(c, 0, 30, 74, 60, white, 0.45);
        glow(c, 0, 30, 38, 22, white, 0.5);
      });
      ctx.globalCompositeOperation = 'destination-out';
      for (const later of at.slice(i + 1)) posed(ctx, later, body);
    }, hs), 2),
    spot: fixed(sprite(l, 20, (ctx) => posed(ctx, l, (c) => glow(c, 0, 30, 19, 6, white, 1)))),
  }));

  // The pools' glows at full strength, each at the resolution it is added at: the coloured
  // ones in white (the two near the floor go beyond white together: taken twice like the lens
  // glows), the pale one in its own colour.
  const [qx, qy] = [Math.round(pw / 8) / w, Math.round(ph / 8) / h];
  const pools = at.map((l) => ({
    glow: numbers(boxed(hs, hs, [l.end - 1.7 * l.r - 1, floor - 43, l.end + 1.7 * l.r + 1, floor + 43], (ctx) => {
      glow(ctx, l.end, floor, 1.7 * l.r, 42, white, 0.35);
      glow(ctx, l.end, floor, l.r, 13, white, 0.42);
    }), 2),
    pale: fixed(boxed(ls, ls, [l.end - 0.66 * l.r - 1, floor - 3, l.end + 0.66 * l.r + 1, floor + 9], (ctx) => glow(ctx, l.end, floor + 3, 0.66 * l.r, 5, [217, 228, 255], 0.36))),
    soft: tints(boxed(qx, qy, [l.end - 0.71 * l.r - 1, floor - 0.34 * h - 1, l.end + 0.71 * l.r + 1, Math.min(h, floor + 0.34 * h + 1)], (ctx) => glow(ctx, l.end, floor, 0.71 * l.r, 0.34 * h, white, 0.4))),
  }));

  return {
    lenses, pools,
    w, h, d, n, top, floor, pw, ph, at, dark, cones, lw, lh, ls,
    veil: still(veil),
    light: canvasOf(lw, lh),
    glows: canvasOf(Math.ceil(lw / 2), Math.ceil(lh / 2)),
    stamped: { ...sums(Math.ceil(lw / 2), Math.ceil(lh / 2)), rows: bands([...pools, ...lenses].map((x) => x.glow), Math.ceil(lh / 2)) },
    beams: canvasOf(bw, bh),
    // The widest glows at an eighth of the canvas resolution.
    auraSoft: canvasOf(Math.round(bw / 4), Math.round(bh / 4)),
    poolSoft: canvasOf(Math.round(pw / 8), Math.round(ph / 8)),
  };
}

// The light layers are opaque (black where there is no light), so that min and multiply
// work on them as on plain colours.
function blank(c) {
  const ctx = c.getContext('2d');
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalCompositeOperation = 'copy';
  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, c.width, c.height);
  return ctx;
}

// Adds a stamp onto ctx at its place in the light's colour, its strength as opacity: one pure
// primary per channel, each with its share of the colour as opacity, so that nothing is
// tinted (and copied) per drawing.
// With `size`, the stamp is drawn that much smaller around its point (cx, cy).
function tinted(ctx, stamp, l, strength = 1, size = null) {
  const [w, h] = [stamp.ch[0].width, stamp.ch[0].height];
  for (let k = 0; k < 3; k++) {
    const t = (strength * l.a * l.rgb[k]) / 255;
    if (t <= 1e-4) continue;
    ctx.globalAlpha = t;
    if (!size) ctx.drawImage(stamp.ch[k], stamp.x0, stamp.y0);
    else {
      const [f, cx, cy] = size;
      ctx.drawImage(stamp.ch[k], cx + (stamp.x0 - cx) * f, cy + (stamp.y0 - cy) * f, w * f, h * f);
    }
  }
  ctx.globalAlpha = 1;
}

function drawLight(p, lights) {
  const { w, h, top, floor } = p;
  const smooth = (ctx) => {
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'low';
  };

  // Beams, at half strength: the wide glows at an eighth of the layer's resolution,
  // stretched, and the cones, at half of it.
  // (As gradients: tinted stamps, rounded twice per glow, would darken these faint glows
  // where 16 of them overlap.)
  const aura = blank(p.auraSoft);
  aura.setTransform(p.auraSoft.width / w, 0, 0, p.auraSoft.height / h, 0, 0);
  aura.globalCompositeOperation = 'lighter';
  for (const l of lights) {
    if (l.a <= 0) continue;
    glow(aura, l.x, top, 0.41 * w * l.a, 0.95 * h * l.a, l.rgb, 0.125 * l.a);
    glow(aura, l.end, floor, 2.2 * l.r * l.a, 0.67 * h * l.a, l.rgb, 0.16 * l.a);
  }
  const beams = p.beams.getContext('2d');
  // Both layers are opaque, so drawing over is copying (and cheaper than 'copy').
  beams.globalCompositeOperation = 'source-over';
  smooth(beams);
  beams.drawImage(p.auraSoft, 0, 0, p.beams.width, p.beams.height);
  beams.globalCompositeOperation = 'lighter';
  lights.forEach((l, i) => l.a > 0 && tinted(beams, p.cones[i], l, 0.5));

  const light = p.light.getContext('2d');
  light.setTransform(1, 0, 0, 1, 0, 0);
  light.globalCompositeOperation = 'source-over';
  smooth(light);
  light.drawImage(p.beams, 0, 0, p.lw, p.lh);
  // The haze, the floor and the bodies keep part of the beams out; then the beams get their
  // full strength, cut at white only now.
  light.globalCompositeOperation = 'multiply';
  light.drawImage(p.veil, 0, 0);
  light.globalCompositeOperation = 'lighter';
  light.drawImage(p.light, 0, 0);

  // The soft glows of pools and lenses, as large as the level, on a layer of half the
  // resolution, added once (light only adds, so the order of adding does not matter): the
  // widest pool glows at an eighth of the canvas resolution, only the rows they reach.
  const soft = p.poolSoft;
  const ps = blank(soft);
  ps.globalCompositeOperation = 'lighter';
  const [qx, qy] = [soft.width / w, soft.height / h];
  lights.forEach((l, i) => l.a > 0 && tinted(ps, p.pools[i].soft, l, 1, [l.a, l.end * qx, floor * qy]));
  const glows = blank(p.glows);
  smooth(glows);
  const s0 = Math.max(0, Math.floor(((floor - 0.34 * h - 8) / h) * soft.height));
  const k = p.glows.height / soft.height;
  glows.drawImage(soft, 0, s0, soft.width, soft.height - s0, 0, s0 * k, p.glows.width, p.glows.height - s0 * k);
  glows.globalCompositeOperation = 'lighter';
  const hs = p.ls / 2;
  const { stamped } = p;
  for (const [y0, y1] of stamped.rows) stamped.sum.fill(0, 3 * stamped.gw * y0, 3 * stamped.gw * y1);
  lights.forEach((l, i) => {
    if (l.a <= 0) return;
    const rgb = l.rgb.map((c) => (l.a * c) / 255);
    addStamp(stamped.sum, stamped.gw, stamped.gh, p.pools[i].glow, rgb, l.a, l.end * hs, floor * hs);
    const halo = p.lenses[i].glow;
    addStamp(stamped.sum, stamped.gw, stamped.gh, halo, rgb, l.a, halo.x0 + halo.width / 2, halo.y0 + halo.height / 2);
  });
  for (const [y0, y1] of stamped.rows) putSums(stamped, y0, y1);
  glows.drawImage(stamped.c, 0, 0);
  light.drawImage(p.glows, 0, 0, 2 * p.glows.width, 2 * p.glows.height);
  lights.forEach((l, i) => {
    if (l.a <= 0) return;
    light.globalAlpha = l.a;
    light.drawImage(p.pools[i].pale.bitmap, p.pools[i].pale.x0, p.pools[i].pale.y0);
    light.globalAlpha = 1;
  });
  // The lenses, over the bodies (which nothing of this layer reaches before them).
  lights.forEach((l, i) => {
    if (l.a <= 0) return;
    const { spot } = p.lenses[i];
    light.save();
    light.setTransform(p.ls, 0, 0, p.ls, 0, 0);
    pose(light, l, p.top, p.floor, p.w, p.n);
    light.fillStyle = `rgba(${l.rgb.join()},${l.a})`;
    light.beginPath();
    light.ellipse(0, 30, 17, 5.5, 0, 0, Math.PI * 2);
    light.fill();
    light.restore();
    light.globalAlpha = l.a;
    light.drawImage(spot.bitmap, spot.x0, spot.y0);
    light.globalAlpha = 1;
  });
}

let canvas = null;
let prepared = { key: '' };

function draw({ w, h, d, lamps }) {
  const n = Math.min(lamps.length, 16);
  const key = [w, h, d, n].join();
  if (prepared.key !== key) {
    prepared = { key, ...prepare(w, h, d, n) };
    prepared.dark = still(prepared.dark);
    canvas.width = prepared.pw;
    canvas.height = prepared.ph;
  }
  const p = prepared;
  const lights = lamps.slice(0, n).map((lamp, i) => ({
    ...p.at[i],
    // White lightens every component.
    rgb: [lamp.R, lamp.G, lamp.B].map((c) => Math.round(255 * Math.min(1, c + lamp.W))),
    a: Math.sqrt(Math.max(0, lamp.Dim)),
  }));
  // Opaque: the page's compositor need not blend the picture with what lies under it.
  const ctx = canvas.getContext('2d', { alpha: false });
  ctx.globalCompositeOperation = 'source-over';
  ctx.drawImage(p.dark, 0, 0);
  if (!lights.some((l) => l.a > 0)) return;
  drawLight(p, lights);
  ctx.globalCompositeOperation = 'lighter';
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'low';
  ctx.drawImage(p.light, 0, 0, p.pw, p.ph);
}

self.onmessage = ({ data }) => {
  if (data.canvas) {
    canvas = data.canvas;
    return;
  }
  const start = performance.now();
  draw(data);
  // Timed drawings wait for the pixels, so the figure holds the whole drawing.
  if (data.timed) canvas.getContext('2d').getImageData(0, 0, 1, 1);
  const { light } = prepared;
  self.postMessage({ id: data.id, ms: performance.now() - start, width: canvas.width, height: canvas.height, light: light && [light.width, light.height] });
};
