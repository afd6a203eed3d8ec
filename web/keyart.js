// Key pictures for the Stream Dock and for the dashboard's on-screen copy of it.
// Every face is drawn on an 85-unit square from vector shapes, so the preview and
// the device show the same artwork at any pixel size. The program turns the
// pictures for the dock; here they are always upright.

export const KeyArt = (() => {
  const night = '#060814';
  const white = '#ffffff';
  const korean = '"Apple SD Gothic Neo", "Malgun Gothic", "NanumGothic", sans-serif';

  // Faces whose Icon is "command" show a key word, not a scene.
  const commands = {
    '': ['미지정', 'empty', '#62687d'],
    black: ['블랙아웃', 'off', '#ff253c'],
    restore: ['다시 켜기', 'on', '#72ee72'],
    toggle: ['암전 전환', 'off', '#ff4d50'],
    prev: ['이전 씬', 'prev', '#80acff'],
    next: ['다음 씬', 'next', '#80acff'],
    up: ['전체 +5%', 'up', '#bafa57'],
    down: ['전체 \u22125%', 'down', '#bafa57'],
    leftup: ['그룹1 +5%', 'up', '#bd95ff'],
    leftdown: ['그룹1 \u22125%', 'down', '#bd95ff'],
    rightup: ['그룹2 +5%', 'up', '#43d9ff'],
    rightdown: ['그룹2 \u22125%', 'down', '#43d9ff'],
  };

  const addressed = new Set(['group', 'dark-group', 'back', 'blackout', 'unblack']);
  const valued = new Set(['beats', 'speed', 'tap', 'percent', 'cue-number']);
  const starry = new Set(['orbit', 'moon-star', 'snowflake', 'party-popper', 'gem']);

  const two = (n) => String(n).padStart(2, '0');

  function face(f) {
    if (f.Icon === 'command') {
      const [label, icon, colour] = commands[f.Action] || commands[''];
      return { label, icon, first: colour, last: colour };
    }
    return { label: f.Name, icon: f.Icon, first: f.A, last: f.B || f.A };
  }

  function number(f) {
    const n = f.Number;
    if (addressed.has(f.Icon)) {
      if (n > 0) return 'A' + String(n).padStart(3, '0');
      if (n < 0) return 'G' + two(-n);
      return '전체';
    }
    if (valued.has(f.Icon)) return -n - 1;
    return n - 1;
  }

  function rgb(c) {
    const h = /^#[0-9a-fA-F]{6}/.test(c || '') ? c : '#62687d';
    return [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
  }

  function mix(x, y, t) {
    const p = rgb(x);
    const q = rgb(y);
    return '#' + p.map((v, i) => Math.round(v * (1 - t) + q[i] * t).toString(16).padStart(2, '0')).join('');
  }

  // Shapes and paints, all in 85-unit coordinates.
  function linear(ctx, x0, y0, x1, y1, colours) {
    const g = ctx.createLinearGradient(x0, y0, x1, y1);
    colours.forEach((c, i) => (Array.isArray(c) ? g.addColorStop(c[0], c[1]) : g.addColorStop(i / (colours.length - 1), c)));
    return g;
  }

  function radial(ctx, x, y, r, colours, fx = x, fy = y) {
    const g = ctx.createRadialGradient(fx, fy, 0, x, y, r);
    colours.forEach((c, i) => g.addColorStop(i / (colours.length - 1), c));
    return g;
  }

  function glow(ctx, x, y, r, c) {
    ctx.fillStyle = radial(ctx, x, y, r, [c + 'b0', c + '00']);
    disk(ctx, x, y, r);
  }

  function disk(ctx, x, y, r, fill) {
    if (fill) ctx.fillStyle = fill;
    ctx.beginPath();
    ctx.arc(x, y, r, 0, Math.PI * 2);
    ctx.fill();
  }

  function rounded(ctx, x, y, w, h, r) {
    ctx.beginPath();
    ctx.moveTo(x + r, y);
    ctx.arcTo(x + w, y, x + w, y + h, r);
    ctx.arcTo(x + w, y + h, x, y + h, r);
    ctx.arcTo(x, y + h, x, y, r);
    ctx.arcTo(x, y, x + w, y, r);
    ctx.closePath();
  }

  function poly(ctx, points, close = true) {
    ctx.beginPath();
    points.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
    if (close) ctx.closePath();
  }

  function stroke(ctx, colour, width) {
    ctx.strokeStyle = colour;
    ctx.lineWidth = width;
    ctx.stroke();
  }

  function text(ctx, value, x, y, font, colour, max, align = 'center') {
    ctx.font = font;
    ctx.fillStyle = colour;
    ctx.textAlign = align;
    ctx.textBaseline = 'middle';
    if (max) ctx.fillText(value, x, y, max);
    else ctx.fillText(value, x, y);
  }

  // A four-pointed star with curved sides.
  function sparkle(ctx, x, y, r, colour = white) {
    const k = r * 0.18;
    ctx.beginPath();
    ctx.moveTo(x, y - r);
    ctx.quadraticCurveTo(x + k, y - k, x + r, y);
    ctx.quadraticCurveTo(x + k, y + k, x, y + r);
    ctx.quadraticCurveTo(x - k, y + k, x - r, y);
    ctx.quadraticCurveTo(x - k, y - k, x, y - r);
    ctx.fillStyle = colour;
    ctx.fill();
  }

  function power(ctx, x, y, r, bar) {
    ctx.beginPath();
    ctx.arc(x, y, r, -Math.PI / 2 + 0.75, -Math.PI / 2 - 0.75 + Math.PI * 2);
    stroke(ctx, white, r * 0.26);
    poly(ctx, [[x, y - r * 1.25], [x, y - r * 0.2]], false);
    stroke(ctx, bar, r * 0.28);
  }

  // Text that shrinks from `from` px to `to` px and is then cut with an ellipsis.
  function fitted(ctx, value, weight, from, to, max) {
    let size = from;
    ctx.font = `${weight} ${size}px ${korean}`;
    while (ctx.measureText(value).width > max && size > to) {
      size -= 1;
      ctx.font = `${weight} ${size}px ${korean}`;
    }
    if (ctx.measureText(value).width <= max) return value;
    let chars = Array.from(value);
    while (chars.length && ctx.measureText(chars.join('') + '…').width > max) chars.pop();
    return chars.join('') + '…';
  }

  // Lines of a cue card: the largest bold size from 34 px to 13 px whose lines fit.
  function cueLines(ctx, label) {
    const words = label.trim().split(/\s+/).filter(Boolean);
    for (let size = 34; size >= 13; size--) {
      ctx.font = `bold ${size}px ${korean}`;
      const fits = (t) => ctx.measureText(t).width <= 74;
      const lines = [];
      let line = '';
      for (const word of words) {
        if (line && fits(line + ' ' + word)) {
          line += ' ' + word;
          continue;
        }
        if (line) lines.push(line);
        line = '';
        for (const ch of Array.from(word)) {
          if (line && !fits(line + ch)) {
            lines.push(line);
            line = '';
          }
          line += ch;
        }
      }
      if (line) lines.push(line);
      const height = size + 1;
      const count = Math.floor(58 / height);
      if (lines.length <= count) return { lines, height };
      if (size === 13) {
        const shown = lines.slice(0, count - 1);
        let last = Array.from(lines[count - 1]);
        while (last.length && !fits(last.join('') + '…')) last.pop();
        shown.push(last.join('') + '…');
        return { lines: shown, height };
      }
    }
    return { lines: [], height: 14 };
  }

  function cueCard(ctx, d, index, lit) {
    const current = d.icon === 'cue-current';
    const card = current ? '#64daff' : lit ? '#bafa57' : '#a5b9d8';
    const bright = current || lit;
    const ink = bright ? '#071521' : white;
    ctx.fillStyle = night;
    ctx.fillRect(0, 0, 85, 85);
    rounded(ctx, 2, 2, 81, 81, 9);
    ctx.fillStyle = bright ? linear(ctx, 0, 0, 0, 85, [mix(card, white, 0.23), card]) : linear(ctx, 0, 0, 0, 85, ['#20334e', '#101927']);
    ctx.fill();
    stroke(ctx, bright ? white : '#526885', bright ? 2 : 1.5);
    let header = '큐 리스트';
    if (typeof index === 'number' && index >= 0) {
      const status = current && lit ? '현재·대기' : current ? '현재' : lit ? '대기' : '';
      header = two(index + 1) + ' ' + status;
    }
    text(ctx, header, 42.5, 17, `bold 13px ${korean}`, bright ? ink : card, 71);
    const { lines, height } = cueLines(ctx, d.label || '');
    ctx.fillStyle = ink;
    lines.forEach((line, j) => ctx.fillText(line, 42.5, 51 + (j - (lines.length - 1) / 2) * height, 74));
  }

  function strip(ctx, d, index, device) {
    const i = Math.max(0, Math.min(2, typeof index === 'number' ? index : 0));
    ctx.save();
    ctx.translate(0, -85 * i);
    ctx.fillStyle = linear(ctx, 0, 0, 85, 255, ['#0d2735', '#0a101c', '#161131']);
    ctx.fillRect(0, 0, 85, 255);
    glow(ctx, 40, 42, 61, '#275d52');
    glow(ctx, 82, 240, 73, '#452780');
    ctx.restore();
    // The left edge of the device's strip lies behind its bezel.
    ctx.translate(device ? 52 : 42.5, 42.5);
    if (device) ctx.scale(0.69, 0.78);
    else ctx.scale(0.84, 0.84);
    ctx.translate(-42.5, -42.5);
    if (i === 0) logo(ctx);
    else if (i === 1) text(ctx, d.label, 42, 51, 'italic 900 25px Arial,sans-serif', white, 76);
    else {
      text(ctx, d.label, 42, 51, 'italic 700 25px Arial,sans-serif', '#bafa57', 76);
      poly(ctx, [[21, 62], [66, 62]], false);
      stroke(ctx, linear(ctx, 21, 0, 66, 0, ['#bafa57', '#37d5ef']), 2);
    }
  }

  // The product mark: three slanted bars beside a white V.
  function logo(ctx) {
    ctx.fillStyle = '#bafa57';
    for (let k = 0; k < 3; k++) {
      const x = 13 + k * 9;
      poly(ctx, [[x + 8, 22], [x + 14, 22], [x + 6, 63], [x, 63]]);
      ctx.fill();
    }
    ctx.fillStyle = white;
    poly(ctx, [[44, 22], [52, 22], [60, 50], [68, 22], [76, 22], [64, 63], [56, 63]]);
    ctx.fill();
  }

  const motifs = {
    orbit(ctx, a, b) {
      const ribbon = linear(ctx, 0, 0, 85, 0, [a + '20', a + 'b0', b + 'a0']);
      for (let k = 0; k < 3; k++) {
        ctx.beginPath();
        ctx.moveTo(-2, 40 + k * 5);
        ctx.bezierCurveTo(20, 26 + k * 5, 52, 52 + k * 4, 88, 30 + k * 5);
        stroke(ctx, ribbon, 2.2 - k * 0.5);
      }
      ctx.save();
      ctx.translate(42, 31);
      ctx.rotate(-0.35);
      ctx.beginPath();
      ctx.ellipse(0, 0, 25, 6.5, 0, Math.PI, Math.PI * 2);
      stroke(ctx, '#ffffffa0', 1.6);
      ctx.restore();
      disk(ctx, 42, 31, 14.8, radial(ctx, 42, 31, 14.8, [white, b, a, '#4c258f'], 36, 24));
      ctx.save();
      ctx.translate(42, 31);
      ctx.rotate(-0.35);
      ctx.beginPath();
      ctx.ellipse(0, 0, 25, 6.5, 0, 0, Math.PI);
      stroke(ctx, white, 1.8);
      ctx.restore();
      sparkle(ctx, 17, 15, 4.5);
      sparkle(ctx, 68, 43, 3.2);
    },
    sunset(ctx, a, b) {
      disk(ctx, 42.5, 34, 15, radial(ctx, 42.5, 34, 15, ['#fffccb', b, a], 42.5, 26));
      ctx.fillStyle = mix(night, a, 0.53);
      ctx.beginPath();
      ctx.moveTo(0, 44);
      ctx.quadraticCurveTo(20, 30, 44, 42);
      ctx.lineTo(44, 56);
      ctx.lineTo(0, 56);
      ctx.fill();
      ctx.fillStyle = mix(night, a, 0.22);
      ctx.beginPath();
      ctx.moveTo(30, 46);
      ctx.quadraticCurveTo(60, 32, 85, 42);
      ctx.lineTo(85, 56);
      ctx.lineTo(30, 56);
      ctx.fill();
      for (let k = 0; k < 3; k++) {
        poly(ctx, [[33 + k * 3, 49 + k * 3], [52 - k * 3, 49 + k * 3]], false);
        stroke(ctx, b, 1.4);
      }
      poly(ctx, [[12, 18], [28, 18]], false);
      stroke(ctx, white, 1.6);
      poly(ctx, [[56, 13], [74, 13]], false);
      stroke(ctx, white, 1.6);
    },
    waves(ctx, a, b) {
      disk(ctx, 60, 15, 7, '#bcf9ff');
      for (let k = 0; k < 3; k++) {
        const y = 26 + k * 9;
        ctx.beginPath();
        ctx.moveTo(-2, y);
        for (let x = -2; x < 88; x += 18) ctx.bezierCurveTo(x + 5, y - 6, x + 12, y + 6, x + 18, y);
        ctx.lineTo(88, 60);
        ctx.lineTo(-2, 60);
        ctx.closePath();
        ctx.fillStyle = mix(a, night, k * 0.28);
        ctx.fill();
        ctx.beginPath();
        ctx.moveTo(-2, y);
        for (let x = -2; x < 88; x += 18) ctx.bezierCurveTo(x + 5, y - 6, x + 12, y + 6, x + 18, y);
        stroke(ctx, k ? b : white, 1.6);
      }
    },
    'flower-2'(ctx, a, b) {
      const ring = (count, length, width, turn, fill) => {
        for (let k = 0; k < count; k++) {
          ctx.save();
          ctx.translate(42.5, 30);
          ctx.rotate(turn + (k * Math.PI * 2) / count);
          ctx.beginPath();
          ctx.ellipse(0, -length / 2, width, length / 2, 0, 0, Math.PI * 2);
          ctx.fillStyle = fill;
          ctx.fill();
          ctx.restore();
        }
      };
      ring(6, 24, 7, 0, radial(ctx, 42.5, 30, 24, [b, a, '#ad104c']));
      ring(6, 15, 5, Math.PI / 6, radial(ctx, 42.5, 30, 15, ['#fff1eb', a, '#ad104c']));
      disk(ctx, 42.5, 30, 5, '#ffefba');
    },
    trees(ctx, a, b) {
      disk(ctx, 64, 13, 6, '#efffc1');
      const fills = [a, a, b, '#bcffd3', '#0f7d5d'];
      const xs = [12, 27, 42.5, 58, 73];
      const hs = [24, 30, 36, 30, 24];
      xs.forEach((x, k) => {
        const top = 52 - hs[k];
        const w = hs[k] * 0.36;
        const tiers = [0, 0.33, 0.62].map((t) => top + hs[k] * t);
        ctx.fillStyle = fills[k];
        tiers.forEach((y, t) => {
          poly(ctx, [[x, y], [x + w * (0.6 + t * 0.2), y + hs[k] * 0.42], [x - w * (0.6 + t * 0.2), y + hs[k] * 0.42]]);
          ctx.fill();
        });
        ctx.fillStyle = '#00332150';
        tiers.forEach((y, t) => {
          poly(ctx, [[x, y], [x + w * (0.6 + t * 0.2), y + hs[k] * 0.42], [x, y + hs[k] * 0.42]]);
          ctx.fill();
        });
      });
    },
    sun(ctx, a, b) {
      for (let k = 0; k < 12; k++) {
        const t = (k * Math.PI) / 6;
        poly(ctx, [[42.5 + Math.cos(t) * 16, 30 + Math.sin(t) * 16], [42.5 + Math.cos(t) * 23, 30 + Math.sin(t) * 23]], false);
        stroke(ctx, b, 2.6);
      }
      disk(ctx, 42.5, 30, 12, radial(ctx, 42.5, 30, 12, ['#fffce2', a], 39, 26));
    },
    'moon-star'(ctx, a, b) {
      ctx.save();
      ctx.beginPath();
      ctx.arc(38, 31, 17, 0, Math.PI * 2);
      ctx.clip();
      ctx.beginPath();
      ctx.rect(0, 0, 85, 85);
      ctx.arc(48, 24, 14, 0, Math.PI * 2);
      ctx.fillStyle = radial(ctx, 38, 31, 17, [white, b, a], 30, 36);
      ctx.fill('evenodd');
      ctx.restore();
      sparkle(ctx, 58, 17, 5);
      sparkle(ctx, 68, 33, 3.2);
      sparkle(ctx, 53, 42, 2.4);
    },
    'party-popper'(ctx, a, b) {
      const colours = [a, '#ffdf45', '#55f2ff', b];
      for (let k = 0; k < 18; k++) {
        const t = -1.45 + (k / 17) * 1.5;
        const r = 18 + (k % 3) * 8;
        const x = 24 + Math.cos(t) * r;
        const y = 50 + Math.sin(t) * r;
        poly(ctx, [[x, y], [x + 2 * Math.cos(t + k), y + 2 * Math.sin(t + k)]], false);
        stroke(ctx, colours[k % 4], 1.6);
      }
      poly(ctx, [[12, 56], [22, 30], [38, 46]]);
      ctx.fillStyle = linear(ctx, 12, 56, 30, 38, ['#ffd545', a]);
      ctx.fill();
      for (let k = 1; k < 3; k++) {
        poly(ctx, [[12 + k * 3.8, 56 - k * 9.3 + 2], [12 + k * 6.5, 56 - k * 3.8 + 2]], false);
        stroke(ctx, white, 1.3);
      }
      ctx.beginPath();
      ctx.moveTo(30, 38);
      ctx.bezierCurveTo(38, 26, 46, 34, 52, 22);
      stroke(ctx, b, 1.6);
      ctx.beginPath();
      ctx.moveTo(34, 44);
      ctx.bezierCurveTo(46, 40, 52, 48, 64, 40);
      stroke(ctx, b, 1.6);
      sparkle(ctx, 62, 18, 5);
    },
    flame(ctx, a, b) {
      const shape = (x, y, w, h) => {
        ctx.beginPath();
        ctx.moveTo(x, y);
        ctx.bezierCurveTo(x + w * 0.2, y + h * 0.3, x + w, y + h * 0.45, x + w * 0.7, y + h * 0.85);
        ctx.quadraticCurveTo(x, y + h * 1.1, x - w * 0.7, y + h * 0.85);
        ctx.bezierCurveTo(x - w, y + h * 0.5, x - w * 0.4, y + h * 0.35, x, y);
        ctx.closePath();
      };
      shape(42.5, 9, 17, 44);
      ctx.fillStyle = linear(ctx, 0, 9, 0, 55, ['#ff572b', a, b]);
      ctx.fill();
      shape(42.5, 28, 8, 22);
      ctx.fillStyle = '#fff6c8';
      ctx.fill();
    },
    snowflake(ctx, a, b) {
      for (let k = 0; k < 6; k++) {
        ctx.save();
        ctx.translate(42.5, 30);
        ctx.rotate((k * Math.PI) / 3);
        const c = k % 2 ? white : b;
        poly(ctx, [[0, 0], [0, -21]], false);
        stroke(ctx, c, 2.4);
        poly(ctx, [[-5, -19], [0, -14], [5, -19]], false);
        stroke(ctx, c, 2);
        poly(ctx, [[-4, -10], [0, -7], [4, -10]], false);
        stroke(ctx, c, 1.6);
        ctx.restore();
      }
      disk(ctx, 42.5, 30, 3.4, white);
    },
    gem(ctx, a, b) {
      const crown = [[24, 24], [32, 14], [53, 14], [61, 24]];
      poly(ctx, [...crown, [42.5, 50]]);
      ctx.fillStyle = linear(ctx, 0, 14, 0, 50, ['#ffbfbd', a, '#cc0438']);
      ctx.fill();
      poly(ctx, [[24, 24], [42.5, 50], [35, 24]]);
      ctx.fillStyle = '#9d002b';
      ctx.fill();
      poly(ctx, [[32, 14], [42.5, 24], [53, 14]]);
      ctx.fillStyle = '#ff8177';
      ctx.fill();
      poly(ctx, [[24, 24], [61, 24]], false);
      stroke(ctx, '#ffebdc', 0.9);
      poly(ctx, [[35, 24], [42.5, 50], [50, 24]], false);
      stroke(ctx, '#ffebdc', 0.9);
      poly(ctx, [[32, 14], [35, 24], [42.5, 14], [50, 24], [53, 14]], false);
      stroke(ctx, '#ffebdc', 0.9);
      sparkle(ctx, 62, 12, 5);
    },
    activity(ctx, a, b, tint) {
      const line = [[8, 32], [24, 32], [30, 20], [38, 46], [46, 12], [53, 38], [58, 32], [77, 32]];
      poly(ctx, line, false);
      stroke(ctx, tint, 6);
      poly(ctx, line, false);
      stroke(ctx, white, 2);
    },
    rainbow(ctx) {
      ['#ff5688', '#ffac44', '#fff581', '#51f5bf', '#7eaaff'].forEach((c, k) => {
        ctx.beginPath();
        ctx.arc(42.5, 46, 30 - k * 5, Math.PI, Math.PI * 2);
        stroke(ctx, c, 4.4);
      });
    },
    'repeat-2'(ctx, a, b) {
      ctx.beginPath();
      ctx.moveTo(20, 32);
      ctx.lineTo(20, 23);
      ctx.quadraticCurveTo(20, 17, 26, 17);
      ctx.lineTo(62, 17);
      stroke(ctx, a, 3.6);
      poly(ctx, [[56, 10], [63, 17], [56, 24]], false);
      stroke(ctx, a, 3.6);
      ctx.beginPath();
      ctx.moveTo(65, 28);
      ctx.lineTo(65, 37);
      ctx.quadraticCurveTo(65, 43, 59, 43);
      ctx.lineTo(23, 43);
      stroke(ctx, b, 3.6);
      poly(ctx, [[29, 36], [22, 43], [29, 50]], false);
      stroke(ctx, b, 3.6);
    },
    lightbulb(ctx, a, b, tint) {
      ctx.beginPath();
      ctx.moveTo(35, 40);
      ctx.bezierCurveTo(34, 33, 26, 30, 28, 20);
      ctx.bezierCurveTo(30, 8, 55, 8, 57, 20);
      ctx.bezierCurveTo(59, 30, 51, 33, 50, 40);
      ctx.closePath();
      ctx.fillStyle = tint;
      ctx.fill();
      poly(ctx, [[37, 36], [37, 26], [42.5, 30], [48, 26], [48, 36]], false);
      stroke(ctx, '#696a7e', 1.6);
      poly(ctx, [[35, 44], [50, 44]], false);
      stroke(ctx, white, 2.4);
      poly(ctx, [[37, 49], [48, 49]], false);
      stroke(ctx, white, 2.4);
    },
    blackout(ctx, a, b, tint, index) {
      text(ctx, String(index), 42, 18, 'bold 14px Arial, sans-serif', white, 52);
      power(ctx, 42.5, 40, 10, '#ffb3ae');
    },
    unblack(ctx, a, b, tint, index) {
      text(ctx, String(index), 42, 18, 'bold 14px Arial, sans-serif', white, 52);
      power(ctx, 42.5, 40, 10, b);
    },
    off(ctx) {
      power(ctx, 42.5, 32, 15, '#ffb3ae');
    },
    on(ctx, a, b) {
      power(ctx, 42.5, 32, 15, b);
    },
    all(ctx, a) {
      [22, 42.5, 63].forEach((x) => {
        poly(ctx, [[x - 3, 14], [x + 3, 14], [x + 11, 50], [x - 11, 50]]);
        ctx.fillStyle = linear(ctx, 0, 14, 0, 50, [a + 'db', a + '09']);
        ctx.fill();
        rounded(ctx, x - 5, 8, 10, 7, 2);
        ctx.fillStyle = white;
        ctx.fill();
      });
      poly(ctx, [[8, 50], [77, 50]], false);
      stroke(ctx, a, 1.6);
    },
    group(ctx, a, b, tint, index) {
      text(ctx, String(index), 42.5, 43, '900 25px Arial', white, 69);
    },
    'dark-group'(ctx, a, b, tint, index) {
      text(ctx, '암전', 42.5, 19, 'bold 13px sans-serif', white);
      text(ctx, String(index), 42.5, 47, '900 25px Arial', white, 69);
    },
    back(ctx, a, b, tint, index) {
      poly(ctx, [[58, 22], [58, 36], [26, 36]], false);
      stroke(ctx, white, 3.6);
      poly(ctx, [[34, 28], [26, 36], [34, 44]], false);
      stroke(ctx, white, 3.6);
      text(ctx, String(index), 76, 17, 'bold 13px Arial, sans-serif', a, 46, 'right');
    },
    refresh(ctx) {
      ctx.beginPath();
      ctx.arc(42.5, 31, 14, -Math.PI / 2 + 0.5, Math.PI * 1.5 - 0.1);
      stroke(ctx, white, 3.6);
      poly(ctx, [[37, 13], [43, 17], [38, 23]], false);
      stroke(ctx, white, 3.6);
    },
    prev(ctx) {
      poly(ctx, [[60, 31], [26, 31]], false);
      stroke(ctx, white, 4);
      poly(ctx, [[37, 19], [25, 31], [37, 43]], false);
      stroke(ctx, white, 4);
    },
    next(ctx) {
      poly(ctx, [[25, 31], [59, 31]], false);
      stroke(ctx, white, 4);
      poly(ctx, [[48, 19], [60, 31], [48, 43]], false);
      stroke(ctx, white, 4);
    },
    palette(ctx) {
      for (let k = 0; k < 12; k++) {
        const t = (k * Math.PI) / 6 - Math.PI / 2;
        disk(ctx, 42.5 + Math.cos(t) * 17, 30 + Math.sin(t) * 17, 4.6, `hsl(${k * 30}, 97%, 62%)`);
      }
      disk(ctx, 42.5, 30, 7, white);
    },
    grid(ctx, a, b) {
      [white, b, b, white].forEach((c, k) => {
        rounded(ctx, 25 + (k % 2) * 19, 12 + Math.floor(k / 2) * 19, 16, 16, 4);
        ctx.fillStyle = c;
        ctx.fill();
      });
    },
    dmx(ctx, a, b, tint, index, first, state) {
      ctx.fillStyle = linear(ctx, 0, 0, 0, 85, [mix(night, first, 0.86), mix(night, first, 0.55), mix(night, first, 0.24)]);
      ctx.fillRect(0, 0, 85, 85);
      text(ctx, 'DMX', 49, 25, '900 20px Arial', white);
      disk(ctx, 16, 18, 6.5, night);
      disk(ctx, 16, 18, 5, first);
      text(ctx, state.slice(4), 42.5, 46, 'bold 16px sans-serif', white, 74);
    },
    cues(ctx, a, b) {
      [0, 1, 2].forEach((k) => {
        const y = 18 + k * 12;
        disk(ctx, 30, y, 2.2, b);
        poly(ctx, [[36, y], [66, y]], false);
        stroke(ctx, k === 1 ? white : a, 3);
      });
      poly(ctx, [[15, 24], [24, 30], [15, 36]]);
      ctx.fillStyle = '#bafa57';
      ctx.fill();
    },
    go(ctx) {
      text(ctx, 'GO', 42.5, 40, '900 29px Arial', white, 69);
    },
    percent(ctx, a, b, tint, index) {
      const v = -index - 1;
      text(ctx, v + '%', 42.5, 40, '900 29px Arial', white, 69);
      poly(ctx, [[14, 56], [71, 56]], false);
      stroke(ctx, night, 4);
      if (v !== 0) {
        poly(ctx, [[14, 56], [14 + (57 * v) / 100, 56]], false);
        stroke(ctx, a, 4);
      }
    },
    'cue-number'(ctx, a, b, tint, index) {
      const v = -index - 1;
      text(ctx, v === 0 ? '\u2013' : two(v), 42.5, 40, '900 29px Arial', white, 69);
    },
    preset(ctx, a, b, tint) {
      [a, b, tint].forEach((fill, k) => {
        const y = 40 - k * 9;
        poly(ctx, [[42.5, y - 11], [62, y], [42.5, y + 11], [23, y]]);
        ctx.fillStyle = fill;
        ctx.fill();
        stroke(ctx, night, 1.4);
      });
    },
    trace(ctx, a, b) {
      [a, b, white].forEach((c, k) => {
        const x = 22 + k * 14;
        poly(ctx, [[x, 18], [x + 12, 31], [x, 44]], false);
        stroke(ctx, c, 4.4);
      });
    },
    color(ctx, a, b, tint, index, first) {
      ctx.fillStyle = linear(ctx, 0, 0, 0, 85, [mix(first, white, 0.3), first, mix(first, night, 0.25)]);
      ctx.fillRect(0, 0, 85, 85);
    },
    tap(ctx, a, b, tint, index) {
      const v = -index - 1;
      text(ctx, 'TAP', 42.5, 35, '900 24px Arial', white);
      [21, 35, 49, 63].forEach((x, k) => disk(ctx, x, 47, 4, k < v ? '#bcff57' : '#18150d'));
    },
    music(ctx) {
      text(ctx, '\u266a MUSIC', 42.5, 35, '900 17px Arial', white);
      [21, 35, 49, 63].forEach((x) => disk(ctx, x, 47, 4, '#35d5fc'));
    },
    play(ctx) {
      poly(ctx, [[32, 14], [58, 30], [32, 46]]);
      ctx.fillStyle = white;
      ctx.fill();
    },
    stop(ctx) {
      rounded(ctx, 30, 17, 25, 25, 5);
      ctx.fillStyle = white;
      ctx.fill();
    },
    beats(ctx, a, b, tint, index) {
      text(ctx, -index - 1 + '박', 42.5, 43, '900 32px Arial', white, 70);
    },
    speed(ctx, a, b, tint, index) {
      text(ctx, String(-index - 1), 42.5, 48, '900 32px Arial', white, 70);
    },
    up(ctx) {
      poly(ctx, [[42.5, 16], [42.5, 44]], false);
      stroke(ctx, white, 5);
      poly(ctx, [[28.5, 30], [56.5, 30]], false);
      stroke(ctx, white, 5);
    },
    down(ctx) {
      poly(ctx, [[28.5, 30], [56.5, 30]], false);
      stroke(ctx, white, 5);
    },
  };

  function line(ctx, a) {
    poly(ctx, [[33, 30], [52, 30]], false);
    stroke(ctx, a, 3);
  }

  function poster(ctx, d, index, lit) {
    const first = d.first || '#62687d';
    const a = mix(first, white, 0.1);
    const b = mix(d.last || first, white, 0.15);
    const tint = linear(ctx, 25, 14, 59, 51, [mix(a, white, 0.6), a, b]);
    let label = d.label || '';
    let state = '';
    if (d.icon === 'dmx') {
      const at = label.indexOf(' · ');
      state = at < 0 ? label : label.slice(0, at);
      label = at < 0 ? '' : label.slice(at + 3);
    }

    ctx.fillStyle = linear(ctx, 0, 0, 80, 68, [mix(night, a, 0.48), mix(night, a, 0.15), mix(night, b, 0.46)]);
    ctx.fillRect(0, 0, 85, 85);
    glow(ctx, 46, 34, 34, mix(night, a, 0.72));

    ctx.save();
    ctx.globalAlpha = 0.2;
    const swash = linear(ctx, -4, 0, 91, 0, [a, white, b]);
    for (let k = 0; k < 6; k++) {
      ctx.beginPath();
      ctx.moveTo(-4, 29 + 4 * k);
      ctx.quadraticCurveTo(28, 64 + 3 * k, 91, 4 + 4 * k);
      stroke(ctx, swash, 0.8);
    }
    ctx.restore();

    if (starry.has(d.icon)) {
      for (const [x, y, r] of [[13, 39, 1], [29, 8, 0.8], [70, 32, 1], [65, 11, 1.3], [19, 21, 0.8], [55, 6, 0.8], [66, 49, 1], [27, 47, 0.8]]) disk(ctx, x, y, r, '#ffffffc0');
    }

    ctx.save();
    (motifs[d.icon] || line)(ctx, a, b, tint, index, first, state);
    ctx.restore();

    ctx.fillStyle = linear(ctx, 0, 46, 0, 85, ['#02030b00', '#060810e5', '#02020a']);
    ctx.fillRect(0, 46, 85, 39);

    if (typeof index === 'number' && index >= 0) {
      rounded(ctx, 5, 5, 18, 13, 4);
      ctx.fillStyle = '#000a';
      ctx.fill();
      text(ctx, two(index + 1), 14, 15, 'bold 10px Arial, sans-serif', white);
    }

    const shown = fitted(ctx, label, 'bold', 16, 12, 74);
    ctx.fillStyle = white;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(shown, 42.5, 71);

    rounded(ctx, 2.5, 2.5, 80, 80, 10);
    if (lit) stroke(ctx, white, 3.6);
    else stroke(ctx, linear(ctx, 2.5, 2.5, 82.5, 82.5, [a + 'ab', b + '6a']), 1.4);

    if (lit) {
      disk(ctx, 69, 15, 8, '#c1ff52');
      poly(ctx, [[65, 15], [68, 18], [73, 12]], false);
      stroke(ctx, '#10180a', 2.3);
    }
  }

  // Paints descriptor d filling the square canvas. `device` moves the strip mark
  // clear of the 293S bezel.
  function draw(canvas, d, index, lit, device = false) {
    const ctx = canvas.getContext('2d');
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    if (d.icon === 'blank') return;
    const unit = canvas.width / 85;
    ctx.save();
    ctx.setTransform(unit, 0, 0, unit, 0, 0);
    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';
    if (d.icon === 'brand') strip(ctx, d, index, device);
    else if (d.icon === 'cue-name' || d.icon === 'cue-current') cueCard(ctx, d, index, !!lit);
    else poster(ctx, d, index, !!lit);
    ctx.restore();
  }

  // Scratch canvases reused between pictures; they hold nothing between calls.
  const scratch = {};
  function canvasOf(size) {
    if (!scratch[size]) {
      const c = document.createElement('canvas');
      c.width = c.height = size;
      scratch[size] = c;
    }
    return scratch[size];
  }

  // The picture as the device shows it: a Base64 JPEG without a data-URL prefix.
  function encode(d, index, lit, quality = 0.97) {
    const size = d.icon === 'brand' ? 80 : 85;
    const big = canvasOf(size * 3);
    draw(big, d, index, lit, true);
    const small = canvasOf(size);
    const ctx = small.getContext('2d');
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, size, size);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(big, 0, 0, size, size);
    const url = small.toDataURL('image/jpeg', quality);
    return url.slice(url.indexOf(',') + 1);
  }

  return { face, number, draw, encode };
})();
