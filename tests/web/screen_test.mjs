// The page's screen module on its own: which part of a picture is drawn again.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { changedRect } from '../../programs/web/page/screen.js';

const WIDTH = 5;
const HEIGHT = 4;

// A picture of WIDTH x HEIGHT words that differs from the blank one at `changed` ([x, y] each).
function pictureWith(changed) {
  const words = new Uint32Array(WIDTH * HEIGHT);
  for (const [x, y] of changed) words[y * WIDTH + x] = 0xff00ff00;
  return words;
}

const cases = [
  { name: 'the same picture', changed: [], rect: null },
  { name: 'the first pixel', changed: [[0, 0]], rect: { x: 0, y: 0, width: 1, height: 1 } },
  { name: 'the last pixel', changed: [[4, 3]], rect: { x: 4, y: 3, width: 1, height: 1 } },
  { name: 'two corners apart', changed: [[4, 0], [0, 3]], rect: { x: 0, y: 0, width: 5, height: 4 } },
  { name: 'a pixel inside', changed: [[2, 1]], rect: { x: 2, y: 1, width: 1, height: 1 } },
  { name: 'rows between unchanged', changed: [[1, 0], [3, 2]], rect: { x: 1, y: 0, width: 3, height: 3 } },
  { name: 'the widest row last', changed: [[2, 1], [0, 2], [4, 2]], rect: { x: 0, y: 1, width: 5, height: 2 } },
];

for (const { name, changed, rect } of cases) {
  test(`changed rectangle: ${name}`, () => {
    assert.deepEqual(changedRect(pictureWith([]), pictureWith(changed), WIDTH, HEIGHT), rect);
  });
}
