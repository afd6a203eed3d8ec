// Changes of a group's look, from the group controls and the details dialog. Linked, a
// change goes to every group at once.
import { send, update } from './api.js';

export let link = false;

export function toggleLink() {
  link = !link;
}

// Every change of a group's look goes through here (group i, 0-based).
export function setLook(i, prop, value, tag) {
  const index = link ? 0 : i + 1;
  if (prop === 'Level' && !link) return send({ Op: 'brightness', Index: i + 1, Key: 'level:' + value }, null, 'level' + i);
  if (prop === 'Color') return send({ Op: 'group', Index: index, Key: value }, null, tag);
  if (prop === 'FX') return send({ Op: 'group', Index: index, Key: 'fx:' + value }, null, tag);
  if (prop === 'Muted' && !value) return send({ Op: 'group', Index: index, Key: 'on' }, null, tag);
  update((show) => {
    show.Looks.forEach((look, k) => {
      if (link || k === i) look[prop] = value;
    });
    if (prop !== 'Level') show.Active = 0;
  }, null, tag);
}
