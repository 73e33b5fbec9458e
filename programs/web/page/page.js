// The page's glue: the start panel, the sound, the canvas, keys and files. The show itself
// (machine, sound, scripts) is the module; this only carries its output to the browser and
// the visitor's keys back.
import { controlOf, isNotAKey, isSliderKey } from './keys.js';
import { download, loadingText } from './loading.js';
import { readQuery } from './query.js';
import { CanvasScreen, dueCycle, heardAudioTime } from './screen.js';
import { SeekBar } from './seek_bar.js';
import { prepareSound, soundNode } from './sound_output.js';

const TIMER_CLOCK_HZ = 1193180;
const PLAYER_TICK_CYCLES = 2048;
const BLINK_HALF_MS = 228;          // text blinks about twice a second
// Pictures made ahead wait for the sound to reach them: up to 2 s of them, one a display frame.
const MAX_WAITING_PICTURES = 120;
const MAX_SPARE_BUFFERS = 32;
// Learning a show's scenes holds the main thread a while (100 ms, several times that on a busy
// computer): until it is done, the sound is made this far ahead.
const LEARNING_LEAD_MS = 1000;
const RUN = { ended: 0, stopped: 1, failed: 2, unknownShow: 3, badClock: 4 };
const JUMP_TICKS = Math.floor((10 * TIMER_CLOCK_HZ) / PLAYER_TICK_CYCLES);
// Back to the scene before, not the start of this one, within this long of its start.
const PREVIOUS_SCENE_GRACE_TICKS = Math.floor((2 * TIMER_CLOCK_HZ) / PLAYER_TICK_CYCLES);
const PROGRAM_NAMES = { vga: 'QUIB_FIN', cga: 'QUIBCGAH' };
const TICKS_PER_SECOND = TIMER_CLOCK_HZ / PLAYER_TICK_CYCLES;
const BAR_SHOWN_MS = 3000;          // in fullscreen, a tap shows the bar this long

const params = new URLSearchParams(location.search);
const testing = params.get('test') === '1';
const query = readQuery(location.search);
const fixedClock = query.clock;
// Test hook: the run starts live at this player tick, having run flat out up to it.
const liveFromTick = testing ? Number(params.get('from') ?? 0) : 0;

const canvas = document.getElementById('screen');
const screen = new CanvasScreen(canvas, { readable: testing });
const panel = document.getElementById('panel');
const startButton = document.getElementById('start');
const message = document.getElementById('message');
const showChoices = [...document.querySelectorAll('input[name=show]')];

// What the tests read: the samples played, the pictures presented and when.
const test = testing ? {
  presented: [],       // the player tick of each picture presented
  grabs: [],           // pictures read back from the canvas at the ticks asked for
  wanted: (params.get('grab') ?? '').split(',').filter(Boolean).map(Number).sort((a, b) => a - b),
  firstPictureMs: null,
  runs: [],            // how each run ended
  rate: null,
  underruns: 0,
  leads: [],           // each new lead of the sound, in ms
  picturesDropped: 0,  // pictures pushed out of a full queue before they came due
  waitingForKey: false,
  seeks: [],           // each seek: its tick, and ms from the request to its first picture
  survey: null,        // the scenes and the length, once learned
  surveyMs: null,      // how long learning them took
} : null;
if (testing) window.quibTest = test;

function chosenShow() {
  return showChoices.find((input) => input.checked).value;
}
{
  const input = showChoices.find((choice) => choice.value === query.show);
  if (input) input.checked = true;
}

// A line in the start panel; a problem stands out.
function say(text, { problem = false } = {}) {
  message.textContent = text;
  message.hidden = !text;
  message.classList.toggle('problem', problem);
}

// Files beside the page, letter case ignored as far as a static server allows: the name as
// given, then in lower and in upper case. Fetched once each.
const files = new Map();
function fetchFile(name) {
  const key = name.toLowerCase();
  if (!files.has(key)) {
    files.set(key, (async () => {
      let status = 404;
      for (const candidate of new Set([name, name.toLowerCase(), name.toUpperCase()])) {
        try {
          const response = await fetch(new URL(candidate, location.href), { cache: 'no-cache' });
          if (response.ok) return { bytes: new Uint8Array(await response.arrayBuffer()) };
          status = response.status;
        } catch {
          status = 404;
        }
      }
      return { bytes: null, status };
    })());
  }
  return files.get(key);
}

// The screen: pictures wait, stamped with their moments, until the sound reaches them.
class Screen {
  constructor() {
    this.waiting = [];
    this.current = null;
    this.hiddenPhase = false;
    this.blinkTimer = null;
    this.presentTimer = null;
    this.presentAtMs = 0;
    this.blinkStartMs = performance.now();
  }

  reset() {
    this.waiting = [];
    this.current = null;
    if (this.presentTimer !== null) clearTimeout(this.presentTimer);
    this.presentTimer = null;
    if (this.blinkTimer) clearTimeout(this.blinkTimer);
    this.blinkTimer = null;
    this.blinkStartMs = performance.now();
  }

  push(picture) {
    if (this.waiting.length >= MAX_WAITING_PICTURES) {
      recycle(this.waiting.pop());
      if (test) ++test.picturesDropped;
    }
    this.waiting.push(picture);
    this.schedule();
  }

  // Wakes when the next picture comes due by the audio clock; the worklet's reports look too.
  schedule() {
    if (this.waiting.length === 0 || !sound || session?.paused) return;  // paused, nothing comes due
    const heard = dueCycle(sound.heardCycle());
    if (heard < 0) return;  // not playing yet: the worklet's first report presents
    // Timers count whole milliseconds, cutting off a fraction: rounded up, the timer fires
    // once its picture is due, not a moment before it again and again.
    const dueMs = Math.max(0, Math.ceil(((this.waiting[0].cycle - heard) * 1000) / TIMER_CLOCK_HZ));
    const at = performance.now() + dueMs;
    if (this.presentTimer !== null && this.presentAtMs <= at + 1) return;
    if (this.presentTimer !== null) clearTimeout(this.presentTimer);
    this.presentAtMs = at;
    this.presentTimer = setTimeout(() => this.presentNow(), dueMs);
  }

  presentNow() {
    this.presentTimer = null;
    this.presentDue(sound ? dueCycle(sound.heardCycle()) : -1);
  }

  presentDue(heardCycle) {
    let due = null;
    // A run's first picture shows once its sound plays, not once that has come out of the
    // speaker: a start or a seek is answered at once.
    if (!this.current && heardCycle >= 0 && this.waiting.length > 0) heardCycle = Math.max(heardCycle, this.waiting[0].cycle);
    while (this.waiting.length > 0 && this.waiting[0].cycle <= heardCycle) {
      recycle(due);
      due = this.waiting.shift();
    }
    this.schedule();
    if (!due) return;
    if (this.current !== due) recycle(this.current);
    this.current = due;
    this.draw();
    this.shown();
    this.blink();
  }

  // A picture of the run has been put on the screen.
  shown() {
    if (test) {
      test.presented.push(Math.ceil(this.current.cycle / PLAYER_TICK_CYCLES));
      if (test.firstPictureMs === null) test.firstPictureMs = performance.now() - startedAtMs;
    }
    if (session?.seekAskedMs != null && pictures.fresh) {
      if (test) test.seeks.push({ tick: session.runFrom, ms: performance.now() - session.seekAskedMs });
      session.seekAskedMs = null;
    }
    if (session && !session.surveyed) {
      session.surveyed = true;
      setTimeout(survey, 0);  // after this picture is drawn, outside the run's own turn
    }
  }

  // Paused, a run that starts (a seek) shows its first picture at once: it stands at the
  // moment sought, where the sound will go on.
  showFirstNow() {
    if (this.current || this.waiting.length === 0) return;
    this.current = this.waiting[0];
    this.draw();
    this.shown();
  }

  draw() {
    const picture = this.current;
    const pixels = this.hiddenPhase && picture.blinked ? picture.blinked : picture.rgba;
    screen.show(pixels, picture.width, picture.height);
  }

  blink() {
    if (!this.current?.blinked || session?.paused) {
      if (this.hiddenPhase) {
        this.hiddenPhase = false;  // paused, blinking text stands in its visible phase
        this.draw();
      }
      this.hiddenPhase = false;
      return;
    }
    const elapsed = performance.now() - this.blinkStartMs;
    const hidden = Math.floor(elapsed / BLINK_HALF_MS) % 2 === 1;
    if (hidden !== this.hiddenPhase) {
      this.hiddenPhase = hidden;
      this.draw();
    }
    if (!this.blinkTimer)
      this.blinkTimer = setTimeout(() => {
        this.blinkTimer = null;
        this.blink();
      }, BLINK_HALF_MS - (elapsed % BLINK_HALF_MS) + 1);
  }

  // Test hook: a picture asked for by its tick is drawn and read back from the canvas once the
  // moment its screen stopped standing is known.
  grab(picture) {
    while (test.wanted.length > 0) {
      const tick = Math.max(test.wanted[0], Math.ceil(picture.cycle / PLAYER_TICK_CYCLES));
      if (tick * PLAYER_TICK_CYCLES >= picture.until) return;
      test.wanted.shift();
      const shown = this.current;
      const phase = this.hiddenPhase;
      this.current = picture;
      this.hiddenPhase = false;
      this.draw();
      const pixels = screen.read();
      test.grabs.push({ tick, width: canvas.width, height: canvas.height, rgba: pixels });
      this.current = shown;
      this.hiddenPhase = phase;
      if (shown) this.draw();
    }
  }
}

// The sound: one node a run (the worklet's, or the fallback's), fed by the simulation, whose
// playhead paces it.
class Sound {
  constructor(context, startSample) {
    this.context = context;
    this.rate = context.sampleRate;
    this.position = -1;
    this.reportTime = 0;
    this.underruns = 0;
    this.ended = false;
    this.ending = false;
    this.waiters = [];
    this.endWaiters = [];
    this.node = soundNode(context, soundPath, { startSample, record: testing });
    this.node.port.onmessage = (event) => this.receive(event.data);
    this.node.connect(volume);
  }

  receive(report) {
    if (report.type === 'recording') {
      this.gotRecording?.(report.recording);
      return;
    }
    this.position = report.position;
    this.reportTime = report.time;
    this.underruns = report.underruns;
    if (test) test.underruns = report.underruns;
    if (report.type === 'ended') {
      this.ended = true;
      for (const resolve of this.endWaiters.splice(0)) resolve();
    }
    this.waiters = this.waiters.filter(({ sample, resolve }) => {
      if (this.position < sample && !this.ended) return true;
      resolve();
      return false;
    });
    pictures.presentDue(this.heardCycle());
  }

  send(samples, first) {
    const copy = samples.slice();
    this.node.port.postMessage({ type: 'samples', first, samples: copy }, [copy.buffer]);
  }

  end(endSample) {
    this.ending = true;
    this.node.port.postMessage({ type: 'end', end: endSample });
  }

  untilPlayhead(sample) {
    if (this.position >= sample || this.ended) return Promise.resolve();
    return new Promise((resolve) => this.waiters.push({ sample, resolve }));
  }

  untilEnded() {
    if (this.ended) return Promise.resolve();
    return new Promise((resolve) => this.endWaiters.push(resolve));
  }

  // Where the playhead is now, by the audio clock since its last report. A report may be of
  // a moment still to come (the fallback fills a block ahead of its playing).
  playheadNow() {
    return this.position + (this.context.currentTime - this.reportTime) * this.rate;
  }

  // The moment being heard now: the last report moved on by the audio clock since, less the
  // output's latency.
  heardCycle() {
    if (this.ended) return Infinity;
    if (this.position < 0) return -1;
    const since = heardAudioTime(this.context) - this.reportTime;
    const sample = Math.max(0, this.position + Math.min(since * this.rate, this.rate));
    return Math.floor((sample * TIMER_CLOCK_HZ) / this.rate);
  }

  recording() {
    return new Promise((resolve) => {
      this.gotRecording = resolve;
      this.node.port.postMessage({ type: 'recording' });
    });
  }

  // Lets every wait go on at once: the run is being stopped.
  release() {
    for (const { resolve } of this.waiters.splice(0)) resolve();
    for (const resolve of this.endWaiters.splice(0)) resolve();
  }

  // The run is over. The port stays open: the test hook may still ask for the recording.
  close() {
    this.release();
    this.node.port.postMessage({ type: 'stop' });
    this.node.disconnect();
  }
}

const pictures = new Screen();
let module = null;
let context = null;
let sound = null;
let stopWanted = false;
let keyWaiter = null;
let running = null;
let startedAtMs = 0;
let lastPicture = null;  // the newest picture sent, whose end is not known yet
let volume = null;       // the gain after the sound node: what is recorded is before it
let soundPath = null;    // the worklet, or the fallback where there is none
let pictureNames = null; // the picture file each show loads, learned from the module
// What is being watched: the show, its clock, where it is, what the survey learned.
let session = null;

// Pictures' bytes, copied out of the module's memory into buffers used again once their
// picture is gone, so that a show of many pictures does not keep the allocator busy.
const spareBuffers = [];
function copyOf(bytes) {
  const index = spareBuffers.findIndex((buffer) => buffer.length === bytes.length);
  const copy = index >= 0 ? spareBuffers.splice(index, 1)[0] : new Uint8ClampedArray(bytes.length);
  copy.set(bytes);
  return copy;
}
function recycle(picture) {
  if (!picture || picture === lastPicture || spareBuffers.length >= MAX_SPARE_BUFFERS) return;
  spareBuffers.push(picture.rgba);
  if (picture.blinked) spareBuffers.push(picture.blinked);
}

// A turn of the event loop without a timer's delay: a message to ourselves.
const turns = new MessageChannel();
const yielders = [];
turns.port1.onmessage = () => yielders.shift()?.();

// What the module calls (platform/web/page_bridge.cpp).
const bridge = {
  sound: (samples, first) => sound.send(samples, first),
  endSound: (end) => sound.end(end),
  picture(cycle, width, height, rgba, blinked) {
    if (lastPicture) {
      lastPicture.until = Math.min(lastPicture.until, cycle);
      if (test) pictures.grab(lastPicture);
    }
    lastPicture = {
      cycle, width, height, until: Infinity,
      rgba: copyOf(rgba),
      blinked: blinked ? copyOf(blinked) : null,
    };
    pictures.push(lastPicture);
    if (session?.paused) pictures.showFirstNow();
  },
  screenUnseen(cycle) {
    if (lastPicture) lastPicture.until = Math.min(lastPicture.until, cycle);
  },
  playhead: () => sound.position,
  playheadNow: () => sound.playheadNow(),
  shortfalls: () => sound.underruns,
  soundLead(ms) {
    if (test) test.leads.push(ms);
  },
  leadWanted: () => (session?.learning ? LEARNING_LEAD_MS : 0),
  waitForPlayhead: (sample) => (stopWanted ? Promise.resolve() : sound.untilPlayhead(sample)),
  waitForSoundEnd: () => (stopWanted ? Promise.resolve() : sound.untilEnded()),
  waitForKey() {
    if (stopWanted) return Promise.resolve();
    if (test) test.waitingForKey = true;
    return new Promise((resolve) => {
      keyWaiter = () => {
        keyWaiter = null;
        if (test) test.waitingForKey = false;
        resolve();
      };
    });
  },
  yield: () => new Promise((resolve) => {
    yielders.push(resolve);
    turns.port2.postMessage(null);
  }),
  stopRequested: () => stopWanted,
  fetchFile,
  log: (line) => console.info(line),
  fetched: null,
};

async function audioContext() {
  if (!context) {
    context = new AudioContext({ latencyHint: 'playback' });
    soundPath = await prepareSound(context);
    if (test) test.soundPath = soundPath;
    volume = new GainNode(context, { gain: Number(volumeControl.value) });
    volume.connect(context.destination);
  }
  if (context.state !== 'running' && !session?.paused) await context.resume();
  return context;
}

// One run of the show from its start; before `liveFromCycle` it goes flat out, unheard and
// unseen. A run already going is stopped first.
async function run(show, liveFromCycle = 0) {
  if (running) {
    stopWanted = true;
    keyWaiter?.();
    sound.release();
    await running;
  }
  stopWanted = false;
  const ctx = await audioContext();
  if (test) test.rate = ctx.sampleRate;
  pictures.reset();
  pictures.fresh = true;  // what is shown from now on is this run's
  lastPicture = null;
  const startSample = Math.ceil((liveFromCycle * ctx.sampleRate) / TIMER_CLOCK_HZ);
  sound = new Sound(ctx, startSample);
  running = module.ccall('quib_web_run', 'number', ['string', 'string', 'number', 'number'],
                         [show, session.clock, ctx.sampleRate, liveFromCycle], { async: true });
  const answer = await running;
  running = null;
  sound.close();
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
  session.next = fromTick;
  let answer = RUN.stopped;
  while (session.next !== null) {
    const from = session.next;
    session.next = null;
    session.runFrom = from;
    answer = await run(session.show, from * PLAYER_TICK_CYCLES);
    if (answer !== RUN.stopped) break;
  }
  return answer;
}

// A new session from the start panel, with the time of day now; or, sought after the end,
// the last session again from `fromTick`.
async function start(event, fromTick = liveFromTick) {
  if (panel.hidden || startButton.disabled) return;
  startedAtMs = event?.timeStamp ?? performance.now();
  panel.hidden = true;
  say('');
  const show = chosenShow();
  const again = event === null && session?.show === show;
  const current = {
    show,
    clock: again ? session.clock : fixedClock || clockNow(),
    survey: again ? session.survey : null,
    surveyed: again && session.surveyed,
    learning: !(again && session.surveyed),
    paused: false, next: null, runFrom: 0, seekAskedMs: again ? session.seekAskedMs : null,
    over: false, leaving: false,
    get position() { return position(); },
  };
  session = current;
  drawMarks();
  showControls();
  const answer = await watch(fromTick);
  current.over = true;
  if (test) {
    test.runs.push({ show, answer, seconds: module._quib_web_last_end_seconds(),
                     wallMs: performance.now() - startedAtMs });
  }
  if (answer === RUN.stopped && !current.leaving) {
    showControls();
    return;
  }
  context?.suspend();  // nothing plays until the next run: the audio thread may sleep
  if (current.leaving) {
    session = null;  // back to the choice: the bar is idle until a show starts
    startButton.textContent = 'Start';
    document.title = 'quib';
  } else {
    if (answer === RUN.ended) say('The show has ended.');
    else say('The show could not run; the page’s log says why.', { problem: true });
    startButton.textContent = 'Play again';
  }
  showControls();
  panel.hidden = false;
  startButton.focus();
}

// Back to the start panel in the middle of a show: the run stops, and the choice is offered
// again (with the show that was playing chosen).
function backToChoice() {
  if (!session || session.over) return;
  session.leaving = true;
  session.next = null;
  stopWanted = true;
  keyWaiter?.();
  sound?.release();
  toggleHelp(false);
}

// The scenes and the length, learned by a run in virtual time beside the live one (it waits
// for nothing, so it may run while the live run is suspended). It needs the show's picture as
// the live run will see it.
async function survey() {
  const current = session;
  const picture = await fetchFile(pictureNames.get(current.show));
  if (session !== current) return;
  const startMs = performance.now();
  // Called directly, not by ccall: ccall hands back a promise while a run is suspended.
  const size = picture.bytes ? picture.bytes.length : -1;
  const bytes = module._malloc(Math.max(1, size));
  if (picture.bytes) module.HEAPU8.set(picture.bytes, bytes);
  const show = cString(current.show);
  const clock = cString(current.clock);
  const answer = textAt(module._quib_web_survey(show, clock, bytes, size));
  current.learning = false;
  for (const pointer of [bytes, show, clock]) module._free(pointer);
  if (!answer) return;
  const learned = JSON.parse(answer);
  current.survey = {
    lengthTick: Math.floor(learned.length / PLAYER_TICK_CYCLES),
    lengthCycles: learned.length,
    scenes: learned.scenes.map(([tick, name]) => ({ tick, name })),
  };
  if (test) {
    test.survey = current.survey;
    test.surveyMs = performance.now() - startMs;
  }
  drawMarks();
  showControls();
}

function cString(text) {
  const bytes = new TextEncoder().encode(text);
  const pointer = module._malloc(bytes.length + 1);
  module.HEAPU8.set(bytes, pointer);
  module.HEAPU8[pointer + bytes.length] = 0;
  return pointer;
}

function textAt(pointer) {
  const end = module.HEAPU8.indexOf(0, pointer);
  return new TextDecoder().decode(module.HEAPU8.subarray(pointer, end));
}

// The tick being watched: the one sought while a seek is under way, else the one heard.
function position() {
  if (!session) return 0;
  if (session.next !== null) return session.next;
  const heard = sound && sound.position >= 0 ? sound.heardCycle() : -1;
  const length = session.survey?.lengthTick ?? Infinity;
  if (heard === Infinity) return session.survey?.lengthTick ?? session.runFrom;
  if (heard < 0) return session.runFrom;
  // Until the run's first sample reaches the ear, the tick watched is the one it starts from.
  return Math.min(length, Math.max(session.runFrom, Math.floor(heard / PLAYER_TICK_CYCLES)));
}

function sceneAt(tick) {
  let found = null;
  for (const scene of session?.survey?.scenes ?? []) {
    if (scene.tick > tick) break;
    found = scene;
  }
  return found;
}

// Where a jump lands, as in the window; null for nowhere.
function jumpTarget(action, at) {
  const length = session.survey?.lengthTick;
  const within = (tick) => Math.min(Math.max(0, tick), length ?? Infinity);
  const scenes = session.survey?.scenes ?? [];
  switch (action) {
    case 'restart': return 0;
    case 'forward': return within(at + JUMP_TICKS);
    case 'back': return within(at - JUMP_TICKS);
    case 'next': {
      const next = scenes.find((scene) => scene.tick > at);
      return next ? within(next.tick) : null;
    }
    case 'previous': {
      let target = 0;
      for (const scene of scenes) if (scene.tick + PREVIOUS_SCENE_GRACE_TICKS <= at) target = scene.tick;
      return target;
    }
  }
  return null;
}

// Moves the show to `tick`: the run going now stops, and a new one runs from the start to
// there unseen and unheard, then live. A seek asked for while one is under way replaces it.
function seek(tick) {
  if (!session || tick === null) return;
  tick = Math.max(0, Math.round(tick));
  session.seekAskedMs = performance.now();
  if (session.over) {
    start(null, tick);
    return;
  }
  session.next = tick;
  pictures.fresh = false;
  stopWanted = true;
  keyWaiter?.();
  sound?.release();
  showControls();
}

function jump(action) {
  if (session) seek(jumpTarget(action, position()));
}

async function togglePause() {
  if (!session || session.over || !context) return;
  session.paused = !session.paused;
  if (test && session.paused && sound?.position >= 0) test.pausedAtSample = sound.playheadNow();
  if (session.paused) await context.suspend();
  else await context.resume();
  pictures.blink();
  pictures.schedule();
  showControls();
}

// The control bar under the screen.
const bar = document.getElementById('bar');
const playButton = document.getElementById('play');
const chooseButton = document.getElementById('choose');
const timeText = document.getElementById('time');
const volumeControl = document.getElementById('volume');
const help = document.getElementById('help');
const loadingBar = document.getElementById('loading');
let clockTimer = null;

function minutesAndSeconds(cycles) {
  const seconds = Math.max(0, Math.floor(cycles / TIMER_CLOCK_HZ));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

const seekBar = new SeekBar(document.getElementById('track'), {
  describe: (tick) => ({ time: minutesAndSeconds(tick * PLAYER_TICK_CYCLES), scene: sceneAt(tick)?.name ?? null }),
  seek: (tick) => seek(tick),
  jump: (action) => jump(action),
  ticksPerSecond: TICKS_PER_SECOND,
});

function showControls() {
  const active = session !== null;
  const playing = active && !session.over;
  playButton.disabled = !active;
  chooseButton.disabled = !playing;
  bar.classList.toggle('idle', !active);
  const paused = session?.paused ?? false;
  playButton.classList.toggle('paused', paused);
  // The button says what it will do.
  playButton.title = paused ? 'Play (K)' : 'Pause (K)';
  playButton.setAttribute('aria-label', paused ? 'Play' : 'Pause');
  // The bar changes once a second of the show, when its time does: each change costs a frame.
  clearTimeout(clockTimer);
  clockTimer = null;
  if (!active) {
    timeText.textContent = '0:00 / –:––';
    timeText.title = '';
    seekBar.show({ active: false });
    return;
  }
  const at = position();
  const length = session.survey?.lengthTick;
  const scene = sceneAt(at);
  const lengthText = length === undefined ? '–:––' : minutesAndSeconds(session.survey.lengthCycles);
  const time = `${minutesAndSeconds(at * PLAYER_TICK_CYCLES)} / ${lengthText}`;
  if (timeText.textContent !== time) timeText.textContent = time;
  timeText.title = scene ? scene.name : '';
  document.title = [PROGRAM_NAMES[session.show], scene?.name, time, paused ? 'paused' : null]
    .filter(Boolean).join(' — ');
  seekBar.show({ active: true, at, lengthText });
  if (playing && !paused) {
    const intoSecondMs = (((at * PLAYER_TICK_CYCLES) % TIMER_CLOCK_HZ) * 1000) / TIMER_CLOCK_HZ;
    clockTimer = setTimeout(showControls, Math.max(100, 1000 - intoSecondMs + 30));
  }
}

function drawMarks() {
  seekBar.setScenes(session?.survey?.scenes ?? [], session?.survey?.lengthTick);
}

playButton.addEventListener('click', togglePause);
chooseButton.addEventListener('click', backToChoice);
// Clicked with the pointer, a control lets go of the focus, so that the page's keys are the
// page's again; reached by the keyboard, it keeps it (and a slider its arrows).
for (const control of bar.querySelectorAll('button, input'))
  control.addEventListener('pointerup', () => setTimeout(() => control.blur(), 0));
volumeControl.addEventListener('input', () => {
  if (volume) volume.gain.value = Number(volumeControl.value);
  volumeControl.setAttribute('aria-valuetext', `${Math.round(100 * Number(volumeControl.value))} %`);
});

// The help is a dialog: opened, it takes the focus; closed by the keyboard, it gives the
// focus back to where it was; closed by a click or a tap, it lets go of it, so that the
// page's keys are the page's.
let helpOpener = null;
function toggleHelp(open = help.hidden, { byPointer = false } = {}) {
  if (open === !help.hidden) return;
  help.hidden = !open;
  if (open) {
    helpOpener = document.activeElement;
    help.focus();
  } else if (help.contains(document.activeElement) || document.activeElement === document.body) {
    const back = !byPointer && helpOpener?.isConnected && helpOpener !== document.body && !helpOpener.closest('[hidden]');
    if (back) helpOpener.focus();
    else document.activeElement?.blur?.();
  }
}
document.getElementById('help-button').addEventListener('click', () => toggleHelp());
// A click's detail counts the presses: 0 when a key pressed the button.
document.getElementById('help-close').addEventListener('click', (event) => toggleHelp(false, { byPointer: event.detail > 0 }));

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
}

// In fullscreen the bar hides; a tap, a move of the mouse or the keyboard's focus on it shows
// it for a while.
let barTimer = null;
function revealBar() {
  if (!document.fullscreenElement) return;
  document.documentElement.classList.add('bar-shown');
  clearTimeout(barTimer);
  barTimer = setTimeout(() => {
    if (bar.contains(document.activeElement) || bar.matches(':hover')) revealBar();
    else document.documentElement.classList.remove('bar-shown');
  }, BAR_SHOWN_MS);
}
document.addEventListener('fullscreenchange', () => {
  if (!document.fullscreenElement) document.documentElement.classList.remove('bar-shown');
  document.getElementById('fullscreen').setAttribute('aria-pressed', String(Boolean(document.fullscreenElement)));
});
bar.addEventListener('focusin', revealBar);
document.addEventListener('pointermove', (event) => { if (event.pointerType === 'mouse') revealBar(); });

// What Escape does: closes the help; else, out of fullscreen, goes back to the choice.
function escape() {
  if (!help.hidden) toggleHelp(false);
  else if (panel.hidden && !document.fullscreenElement) backToChoice();
}
const CONTROLS = {
  pause: togglePause, next: () => jump('next'), previous: () => jump('previous'), forward: () => jump('forward'),
  back: () => jump('back'), restart: () => jump('restart'), fullscreen: toggleFullscreen, help: () => toggleHelp(),
  escape,
};
// Before the start, and after the end, only these are the page's: the other keys start the show.
const PANEL_CONTROLS = new Set(['fullscreen', 'help', 'escape']);

// Keys: F and the controls are the page's own; Tab and the like are nobody's; any other key
// (and a click on the screen) is the show's.
document.addEventListener('keydown', (event) => {
  if (event.repeat || event.defaultPrevented) return;
  const target = event.target;
  // A control that has the keyboard's focus keeps its own keys: a slider its arrows, a button
  // its Space and Enter.
  if (target.id === 'track' && panel.hidden && seekBar.handleKey(event, position())) {
    event.preventDefault();
    return;
  }
  if (target.matches?.('input[type=range]') && isSliderKey(event.key)) return;
  if (target.matches?.('button') && !target.disabled && (event.key === ' ' || event.key === 'Enter')) return;
  const control = controlOf(event);
  if (control && (panel.hidden || PANEL_CONTROLS.has(control))) {
    if (control !== 'fullscreen') event.preventDefault();
    CONTROLS[control]();
    return;
  }
  if (isNotAKey(event.key) || event.ctrlKey || event.altKey || event.metaKey) return;
  if (!panel.hidden) {
    if (!help.hidden) return;
    if (target.closest?.('#panel') && event.key !== 'Enter') return;  // the choice's own keys
    event.preventDefault();
    start(event);
    return;
  }
  keyWaiter?.();
});
// In fullscreen with the bar hidden, a tap shows the bar rather than going to the show.
document.getElementById('stage').addEventListener('pointerdown', (event) => {
  if (document.fullscreenElement && event.pointerType !== 'mouse' &&
      !document.documentElement.classList.contains('bar-shown')) {
    revealBar();
    return;
  }
  revealBar();
  keyWaiter?.();
});
document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
startButton.addEventListener('click', start);

// The module, its download shown on the start button and the bar under it.
async function load() {
  const progress = (got, total) => {
    startButton.textContent = loadingText(got, total);
    if (total) loadingBar.value = (100 * got) / total;
    else loadingBar.removeAttribute('value');
  };
  const wasmBinary = await download('quib.wasm', progress);
  module = await createQuib({ page: bridge, wasmBinary });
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
  pictureNames = new Map(showChoices.map((choice) => [
    choice.value, module.ccall('quib_web_picture_of', 'string', ['string'], [choice.value])]));
  fetchFile(pictureNames.get(chosenShow()));
  for (const choice of showChoices)
    choice.addEventListener('change', () => fetchFile(pictureNames.get(chosenShow())));
  if (test) {
    test.sound = () => sound.recording();
    test.seek = seek;
    test.volume = () => volume?.gain.value ?? null;
    test.paused = () => context?.state === 'suspended';
    test.session = () => session && { show: session.show, clock: session.clock, over: session.over };
    // The picture on the screen, the next one waiting, and the moment being heard (as pictures
    // are timed, a little ahead), in cycles.
    test.screen = () => ({ current: pictures.current?.cycle ?? null, next: pictures.waiting[0]?.cycle ?? null,
                           heard: dueCycle(sound.heardCycle()) });
  }
  if (query.problems.length > 0) say(query.problems.join('\n'), { problem: true });
  startButton.textContent = 'Start';
  startButton.disabled = false;
  startButton.focus();
  document.body.dataset.ready = '1';
}

// Opened from disk, nothing can load: the disk notice has said so.
if (location.protocol !== 'file:') await ready();
