// Paints the dock's whole face catalog with the key-art painter and uploads it.
import { KeyArt } from './keyart.js';
import { redraw, request, s } from './api.js';
import { notice } from './page.js';

// Whether an upload runs, and the generation whose upload last failed (0: none), so the
// automatic sync neither overlaps nor loops on a failure.
export const artSync = { syncing: false, failedArt: 0 };

// The program reads at most 16 MiB per request. A show at every limit paints more
// than that at the device quality, so then the pictures are encoded again, smaller;
// the program re-encodes every picture at a lower quality anyway.
const artBodyLimit = 16 * 1024 * 1024 - 4096;
const artQualities = [0.97, 0.9, 0.8];

// Two pictures per catalog face, unlit then lit, giving the browser a turn after
// every tenth face, and sooner on a slow machine so that the page stays responsive.
async function paintCatalog(faces, quality) {
  const images = [];
  let turn = performance.now();
  for (let i = 0; i < faces.length; i++) {
    const f = faces[i];
    if (f.Icon === 'blank') images.push('', '');
    else {
      const d = KeyArt.face(f);
      const n = KeyArt.number(f);
      images.push(KeyArt.encode(d, n, false, quality));
      // The program lights the tap dots itself.
      images.push(f.Icon === 'tap' ? '' : KeyArt.encode(d, n, true, quality));
    }
    if ((i + 1) % 10 === 0 || performance.now() - turn > 40) {
      await new Promise((done) => setTimeout(done, 0));
      turn = performance.now();
    }
  }
  return images;
}

// Paints the whole face catalog and uploads it for the generation it was painted
// for. A failure is remembered for the generation noted at the start, so the automatic
// sync does not loop on it.
export async function syncArt(manual = false) {
  if (artSync.syncing) return;
  artSync.syncing = true;
  const noted = s && s.Panel ? s.Panel.Art : 0;
  try {
    const art = await request('art');
    const faces = art.Faces || [];
    const size = (images) => images.reduce((n, image) => n + image.length + 3, 64);
    // Every tenth face tells which quality fits, so a large show is painted once.
    const sample = faces.filter((f, i) => i % 10 === 0);
    let q = 0;
    while (q < artQualities.length - 1 && size(await paintCatalog(sample, artQualities[q])) * 10 > artBodyLimit) q += 1;
    let images = await paintCatalog(faces, artQualities[q]);
    while (q < artQualities.length - 1 && size(images) > artBodyLimit) images = await paintCatalog(faces, artQualities[++q]);
    await request('api', { Op: 'panelArtV7', Images: images, Art: art.ID });
    artSync.failedArt = 0;
    if (manual) notice('키 디자인을 갱신했습니다');
  } catch (e) {
    artSync.failedArt = noted;
    notice(e.message);
  } finally {
    artSync.syncing = false;
  }
  // Unchanged polls draw nothing: a generation that came during the upload starts its own
  // from here.
  redraw();
}
