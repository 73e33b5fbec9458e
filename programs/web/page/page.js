// The page's glue: the start panel, the sound, the canvas, keys and files. The show itself
// (machine, sound, scripts) is the module; the page only carries its output to the browser
// and the visitor's keys back. This loads the module and puts the parts together.
import { fetchFile } from './files.js';
import { download, loadingText } from './loading.js';
import { bridgeTo, runAnswers } from './module_bridge.js';
import { choose, chosenShow, say, showChoices, startButton } from './panel.js';
import { page, testing } from './page_state.js';
import { Pictures } from './pictures.js';
import { readQuery } from './query.js';
import { start } from './run.js';
import { CanvasScreen } from './screen.js';
import './page_keys.js';

const query = readQuery(location.search);
const loadingBar = document.getElementById('loading');
page.pictures = new Pictures(new CanvasScreen(document.getElementById('screen'), { readable: testing }));
if (testing) await import('./test_hooks.js');
choose(query.show);
startButton.addEventListener('click', start);

// The module, its download shown on the start button and the bar under it.
async function load() {
  const progress = (got, total) => {
    startButton.textContent = loadingText(got, total);
    if (total) loadingBar.value = (100 * got) / total;
    else loadingBar.removeAttribute('value');
  };
  const wasmBinary = await download('quib.wasm', progress);
  page.module = await createQuib({ page: bridgeTo(page.pictures), wasmBinary });
  page.answers = runAnswers();
}

async function ready() {
  try {
    if (typeof createQuib !== 'function') throw new Error('quib.js did not load');
    await load();
  } catch (error) {
    loadingBar.hidden = true;
    startButton.textContent = 'Not loaded';
    say(`The page could not load the show (${error.message}). Reload to try again.`, { problem: true });
    console.error(error);
    return;
  }
  loadingBar.hidden = true;
  // The picture file each show loads, fetched ahead.
  page.pictureNames = new Map(showChoices.map((choice) => [
    choice.value, page.module.ccall('quib_web_picture_of', 'string', ['string'], [choice.value])]));
  fetchFile(page.pictureNames.get(chosenShow()));
  for (const choice of showChoices)
    choice.addEventListener('change', () => fetchFile(page.pictureNames.get(chosenShow())));
  if (query.problems.length > 0) say(query.problems.join('\n'), { problem: true });
  startButton.textContent = 'Start';
  startButton.disabled = false;
  startButton.focus();
  document.body.dataset.ready = '1';
}

// Opened from disk, nothing can load: the disk notice has said so.
if (location.protocol !== 'file:') await ready();
