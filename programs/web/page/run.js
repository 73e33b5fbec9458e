// Runs of the show: a session from the start panel, each run of it (a seek starts a new one),
// and the survey that learns its scenes.
import { drawMarks, showControls, toggleHelp, volumeControl } from './control_bar.js';
import { listen, tell } from './events.js';
import { fetchFile } from './files.js';
import { surveyShow } from './module_bridge.js';
import { chosenShow, panel, say, startButton } from './panel.js';
import { page, params, testing } from './page_state.js';
import { readQuery } from './query.js';
import { PLAYER_TICK_CYCLES, TIMER_CLOCK_HZ } from './show_time.js';
import { Sound } from './sound.js';
import { prepareSound } from './sound_output.js';
import { position } from './transport.js';

const fixedClock = readQuery(location.search).clock;
// For the tests: the run starts live at this player tick, having run flat out up to it.
const liveFromTick = testing ? Number(params.get('from') ?? 0) : 0;

// The run going stops: every wait it is in, or comes to, ends at once.
export function stopRun() {
  page.stopWanted = true;
  page.keyWaiter?.();
  page.sound?.release();
}

async function audioContext() {
  if (!page.context) {
    page.context = new AudioContext({ latencyHint: 'playback' });
    page.soundPath = await prepareSound(page.context);
    page.volume = new GainNode(page.context, { gain: Number(volumeControl.value) });
    page.volume.connect(page.context.destination);
  }
  if (page.context.state !== 'running' && !page.session?.paused) await page.context.resume();
  return page.context;
}

// One run of the show from its start; before `liveFromCycle` it goes flat out, unheard and
// unseen. A run already going is stopped first.
async function run(show, liveFromCycle = 0) {
  if (page.running) {
    stopRun();
    await page.running;
  }
  page.stopWanted = false;
  const context = await audioContext();
  page.pictures.reset();
  tell('run', context);
  const startSample = Math.ceil((liveFromCycle * context.sampleRate) / TIMER_CLOCK_HZ);
  page.sound = new Sound(context, {
    path: page.soundPath, output: page.volume, startSample, record: testing,
    heard: (cycle) => page.pictures.presentDue(cycle),
  });
  page.running = page.module.ccall('quib_web_run', 'number', ['string', 'string', 'number', 'number'],
                                   [show, page.session.clock, context.sampleRate, liveFromCycle], { async: true });
  const answer = await page.running;
  page.running = null;
  page.sound.close();
  return answer;
}

// The visitor's time of day now, as the module reads a clock: a seek runs again from it.
function clockNow() {
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}.` +
         two(Math.floor(now.getMilliseconds() / 10));
}

// Runs the session's show from `fromTick`; a seek stops the run and starts the next from its
// tick, until a run ends by itself.
async function watch(fromTick) {
  const { session } = page;
  session.next = fromTick;
  let answer = page.answers.stopped;
  while (session.next !== null) {
    const from = session.next;
    session.next = null;
    session.runFrom = from;
    answer = await run(session.show, from * PLAYER_TICK_CYCLES);
    if (answer !== page.answers.stopped) break;
  }
  return answer;
}

// A new session from the start panel, with the time of day now; or, sought after the end,
// the last session again from `fromTick`.
export async function start(event, fromTick = liveFromTick) {
  if (panel.hidden || startButton.disabled) return;
  tell('start', event?.timeStamp ?? performance.now());
  panel.hidden = true;
  say('');
  const show = chosenShow();
  const last = page.session;
  const again = event === null && last?.show === show;
  const current = {
    show,
    clock: again ? last.clock : fixedClock || clockNow(),
    survey: again ? last.survey : null,
    surveyed: again && last.surveyed,
    learning: !(again && last.surveyed),
    paused: false, next: null, runFrom: 0,
    over: false, leaving: false,
    get position() { return position(); },
  };
  page.session = current;
  drawMarks();
  showControls();
  const answer = await watch(fromTick);
  current.over = true;
  tell('run-ended', { show, answer, seconds: page.module._quib_web_last_end_seconds() });
  if (answer === page.answers.stopped && !current.leaving) {
    showControls();
    return;
  }
  page.context?.suspend();  // nothing plays until the next run: the audio thread may sleep
  if (current.leaving) {
    page.session = null;  // back to the choice: the bar is idle until a show starts
    startButton.textContent = 'Start';
    document.title = 'quib';
  } else {
    if (answer === page.answers.ended) say('The show has ended.');
    else say('The show could not run; the page’s log says why.', { problem: true });
    startButton.textContent = 'Play again';
  }
  showControls();
  panel.hidden = false;
  startButton.focus();
}

// Back to the start panel in the middle of a show: the run stops, and the choice is offered
// again (with the show that was playing chosen).
export function backToChoice() {
  const { session } = page;
  if (!session || session.over) return;
  session.leaving = true;
  session.next = null;
  stopRun();
  toggleHelp(false);
}

// The scenes and the length, learned by a run in virtual time beside the live one (it waits
// for nothing, so it may run while the live run is suspended), once the session's first
// picture is shown. It needs the show's picture as the live run will see it.
async function learnScenes(current) {
  const picture = await fetchFile(page.pictureNames.get(current.show));
  if (page.session !== current) return;
  tell('learning', current);
  const learned = surveyShow(current.show, current.clock, picture);
  current.learning = false;
  if (!learned) return;
  current.survey = {
    lengthTick: Math.floor(learned.length / PLAYER_TICK_CYCLES),
    lengthCycles: learned.length,
    scenes: learned.scenes.map(([tick, name]) => ({ tick, name })),
  };
  tell('learned', current.survey);
  drawMarks();
  showControls();
}
listen('first-shown', learnScenes);
