// Words and labels drawn from the show that several views share.
import { addr, pad } from './page.js';
import { cfg } from './api.js';

export const effects = { none: '고정 조명', pulse: '펄스', wave: '웨이브', chase: '교차 점등', rainbow: '컬러 루프' };

// A group as its first fixture's address (or G and its number) and its name:
// "A009 · 무대", or "G03 · 무대" for a group without fixtures.
export function groupLabel(g) {
  const fixture = (cfg.Fixtures || []).find((f) => f.Group === g);
  return (fixture ? addr(fixture.Address) : 'G' + pad(g + 1)) + ' · ' + (cfg.Groups || [])[g];
}

// A fade or transition time: "즉시", "0.8초".
export function fadeLabel(ms) {
  return ms ? ms / 1000 + '초' : '즉시';
}
