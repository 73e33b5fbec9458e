// Between the page and the module: what the module calls (platform/web/page_bridge.cpp), and
// the page's calls into it that are not a run.
import { fetchFile } from './files.js';
import { tell } from './events.js';
import { page } from './page_state.js';

// Learning a show's scenes holds the main thread a while (100 ms, several times that on a busy
// computer): until it is done, the sound is made this far ahead.
const LEARNING_LEAD_MS = 1000;

// A turn of the event loop without a timer's delay: a message to ourselves.
const turns = new MessageChannel();
const yielders = [];
turns.port1.onmessage = () => yielders.shift()?.();

// What the module calls: its sound and pictures go to `pictures` and the run's sound, and it
// waits on the sound, the visitor's key and the event loop.
export function bridgeTo(pictures) {
  return {
    sound: (samples, first) => page.sound.send(samples, first),
    endSound: (end) => page.sound.end(end),
    picture: (cycle, width, height, rgba, blinked) => pictures.add(cycle, width, height, rgba, blinked),
    screenUnseen: (cycle) => pictures.unseenFrom(cycle),
    playhead: () => page.sound.position,
    playheadNow: () => page.sound.playheadNow(),
    shortfalls: () => page.sound.underruns,
    soundLead: (ms) => tell('sound-lead', ms),
    leadWanted: () => (page.session?.learning ? LEARNING_LEAD_MS : 0),
    waitForPlayhead: (sample) => (page.stopWanted ? Promise.resolve() : page.sound.untilPlayhead(sample)),
    waitForSoundEnd: () => (page.stopWanted ? Promise.resolve() : page.sound.untilEnded()),
    waitForKey() {
      if (page.stopWanted) return Promise.resolve();
      return new Promise((resolve) => {
        page.keyWaiter = () => {
          page.keyWaiter = null;
          resolve();
        };
      });
    },
    yield: () => new Promise((resolve) => {
      yielders.push(resolve);
      turns.port2.postMessage(null);
    }),
    stopRequested: () => page.stopWanted,
    fetchFile,
    log: (line) => console.info(line),
    fetched: null,
  };
}

// The module's functions are called directly, not by ccall: ccall hands back a promise while
// a run is suspended.
function cString(text) {
  const { module } = page;
  const bytes = new TextEncoder().encode(text);
  const pointer = module._malloc(bytes.length + 1);
  module.HEAPU8.set(bytes, pointer);
  module.HEAPU8[pointer + bytes.length] = 0;
  return pointer;
}

function textAt(pointer) {
  const { HEAPU8 } = page.module;
  const end = HEAPU8.indexOf(0, pointer);
  return new TextDecoder().decode(HEAPU8.subarray(pointer, end));
}

// `call(pointer, count)` with the scenes' ticks in the module's memory.
function withSceneTicks(scenes, call) {
  const { module } = page;
  const pointer = module._malloc(Math.max(1, 4 * scenes.length));
  new Int32Array(module.HEAPU8.buffer, pointer, scenes.length).set(scenes.map((scene) => scene.tick));
  try {
    return call(pointer, scenes.length);
  } finally {
    module._free(pointer);
  }
}

// How a run can end: { ended, stopped, failed, unknownShow, badClock }.
export function runAnswers() {
  return JSON.parse(page.module.ccall('quib_web_run_answers', 'string', [], []));
}

// Where a jump ("next", "previous", "forward", "back", "restart") from `tick` lands among the
// survey's scenes, as in the window; null for nowhere.
export function jumpTarget(action, tick, survey) {
  const name = cString(action);
  const target = withSceneTicks(survey?.scenes ?? [], (ticks, count) =>
    page.module._quib_web_jump_target(name, tick, ticks, count, survey?.lengthTick ?? -1));
  page.module._free(name);
  return target < 0 ? null : target;
}

// The survey's scene that `tick` is in; null before the first, or while none is known.
export function sceneAt(tick, survey) {
  const scenes = survey?.scenes ?? [];
  if (scenes.length === 0) return null;
  const index = withSceneTicks(scenes, (ticks, count) => page.module._quib_web_scene_at(Math.floor(tick), ticks, count));
  return index < 0 ? null : scenes[index];
}

// The scenes and the length of `show` run from `clock`, learned by a run in virtual time that
// waits for nothing, from the show's picture as the live run sees it: { length, scenes:
// [[tick, name], ...] }, or null where the show cannot run to its end.
export function surveyShow(show, clock, picture) {
  const { module } = page;
  const size = picture.bytes ? picture.bytes.length : -1;
  const bytes = module._malloc(Math.max(1, size));
  if (picture.bytes) module.HEAPU8.set(picture.bytes, bytes);
  const showText = cString(show);
  const clockText = cString(clock);
  const answer = textAt(module._quib_web_survey(showText, clockText, bytes, size));
  for (const pointer of [bytes, showText, clockText]) module._free(pointer);
  return answer ? JSON.parse(answer) : null;
}
