// What the tests read (window.quibTest), loaded only with ?test=1: the samples played, the
// pictures presented and when, how each run ended. It hears the page through its events and
// reads its state; the page itself never looks here.
import { listen } from './events.js';
import { page, params } from './page_state.js';
import { dueCycle } from './screen.js';
import { PLAYER_TICK_CYCLES } from './show_time.js';
import { seek } from './transport.js';

const test = {
  presented: [],       // the player tick of each picture presented
  grabs: [],           // pictures read back from the canvas at the ticks asked for
  wanted: (params.get('grab') ?? '').split(',').filter(Boolean).map(Number).sort((a, b) => a - b),
  firstPictureMs: null,
  runs: [],            // how each run ended
  rate: null,
  underruns: 0,
  leads: [],           // each new lead of the sound, in ms
  picturesDropped: 0,  // pictures pushed out of a full queue before they came due
  get waitingForKey() { return page.keyWaiter !== null; },
  get soundPath() { return page.soundPath ?? undefined; },
  seeks: [],           // each seek: its tick, and ms from the request to its first picture
  survey: null,        // the scenes and the length, once learned
  surveyMs: null,      // how long learning them took
  sound: () => page.sound.recording(),
  seek,
  volume: () => page.volume?.gain.value ?? null,
  paused: () => page.context?.state === 'suspended',
  session: () => page.session && { show: page.session.show, clock: page.session.clock, over: page.session.over },
  // The picture on the screen, the next one waiting, and the moment being heard (as pictures
  // are timed, a little ahead), in cycles.
  screen: () => ({ current: page.pictures.current?.cycle ?? null, next: page.pictures.waiting[0]?.cycle ?? null,
                   heard: dueCycle(page.sound.heardCycle()) }),
};
window.quibTest = test;

let startedAtMs = 0;
let seekAskedMs = null;  // while a seek's first picture is awaited
let fresh = false;       // what is shown is the newest run's

listen('start', (ms) => { startedAtMs = ms; });
listen('run', (context) => {
  test.rate = context.sampleRate;
  fresh = true;
});
listen('seek', () => {
  seekAskedMs = performance.now();
  fresh = false;
});
listen('shown', (picture) => {
  test.presented.push(Math.ceil(picture.cycle / PLAYER_TICK_CYCLES));
  if (test.firstPictureMs === null) test.firstPictureMs = performance.now() - startedAtMs;
  if (seekAskedMs !== null && fresh) {
    test.seeks.push({ tick: page.session.runFrom, ms: performance.now() - seekAskedMs });
    seekAskedMs = null;
  }
});
listen('sound-lead', (ms) => test.leads.push(ms));
listen('picture-dropped', () => { ++test.picturesDropped; });
listen('sound-report', (report) => { test.underruns = report.underruns; });
listen('run-ended', (run) => test.runs.push({ ...run, wallMs: performance.now() - startedAtMs }));
listen('pause-toggled', (paused) => {
  if (paused && page.sound?.position >= 0) test.pausedAtSample = page.sound.playheadNow();
});
let learningFromMs = 0;
listen('learning', () => { learningFromMs = performance.now(); });
listen('learned', (survey) => {
  test.survey = survey;
  test.surveyMs = performance.now() - learningFromMs;
});

// A picture asked for by its tick is drawn and read back from the canvas once the moment its
// screen stopped standing is known.
listen('picture-ended', (picture) => {
  const pictures = page.pictures;
  while (test.wanted.length > 0) {
    const tick = Math.max(test.wanted[0], Math.ceil(picture.cycle / PLAYER_TICK_CYCLES));
    if (tick * PLAYER_TICK_CYCLES >= picture.until) return;
    test.wanted.shift();
    const shown = pictures.current;
    const phase = pictures.hiddenPhase;
    pictures.current = picture;
    pictures.hiddenPhase = false;
    pictures.draw();
    const pixels = pictures.screen.read();
    const { canvas } = pictures.screen;
    test.grabs.push({ tick, width: canvas.width, height: canvas.height, rgba: pixels });
    pictures.current = shown;
    pictures.hiddenPhase = phase;
    if (shown) pictures.draw();
  }
});
