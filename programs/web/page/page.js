// The page's glue: the start panel, the sound worklet, the canvas, keys and files. The show
// itself (machine, sound, scripts) is the module; this only carries its output to the browser
// and the visitor's keys back.
const TIMER_CLOCK_HZ = 1193180;
const PLAYER_TICK_CYCLES = 2048;
const BLINK_HALF_MS = 228;          // text blinks about twice a second
const MAX_WAITING_PICTURES = 16;
const RUN = { ended: 0, stopped: 1, failed: 2, unknownShow: 3, badClock: 4 };

const params = new URLSearchParams(location.search);
const testing = params.get('test') === '1';
const fixedClock = params.get('clock') ?? '';
// Test hook: the run starts live at this player tick, having run flat out up to it.
const liveFromTick = testing ? Number(params.get('from') ?? 0) : 0;

const canvas = document.getElementById('screen');
const screen = canvas.getContext('2d', { alpha: false, willReadFrequently: testing });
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
  waitingForKey: false,
} : null;
if (testing) window.quibTest = test;

function chosenShow() {
  return showChoices.find((input) => input.checked).value;
}
{
  const asked = params.get('show');
  const input = showChoices.find((choice) => choice.value === asked);
  if (input) input.checked = true;
}

function say(text) {
  message.textContent = text;
  message.hidden = !text;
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
    if (this.waiting.length >= MAX_WAITING_PICTURES) recycle(this.waiting.pop());
    this.waiting.push(picture);
    this.schedule();
  }

  // Wakes when the next picture comes due by the audio clock; the worklet's reports look too.
  schedule() {
    if (this.waiting.length === 0 || !sound) return;
    const heard = sound.heardCycle();
    if (heard < 0) return;  // not playing yet: the worklet's first report presents
    const dueMs = Math.max(0, ((this.waiting[0].cycle - heard) * 1000) / TIMER_CLOCK_HZ);
    const at = performance.now() + dueMs;
    if (this.presentTimer !== null && this.presentAtMs <= at + 1) return;
    if (this.presentTimer !== null) clearTimeout(this.presentTimer);
    this.presentAtMs = at;
    this.presentTimer = setTimeout(() => this.presentNow(), dueMs);
  }

  presentNow() {
    this.presentTimer = null;
    this.presentDue(sound ? sound.heardCycle() : -1);
  }

  presentDue(heardCycle) {
    let due = null;
    while (this.waiting.length > 0 && this.waiting[0].cycle <= heardCycle) {
      recycle(due);
      due = this.waiting.shift();
    }
    this.schedule();
    if (!due) return;
    if (this.current !== due) recycle(this.current);
    this.current = due;
    this.draw();
    if (test) {
      test.presented.push(Math.ceil(due.cycle / PLAYER_TICK_CYCLES));
      if (test.firstPictureMs === null) test.firstPictureMs = performance.now() - startedAtMs;
    }
    this.blink();
  }

  draw() {
    const picture = this.current;
    if (canvas.width !== picture.width || canvas.height !== picture.height) {
      canvas.width = picture.width;
      canvas.height = picture.height;
    }
    const pixels = this.hiddenPhase && picture.blinked ? picture.blinked : picture.rgba;
    screen.putImageData(new ImageData(pixels, picture.width, picture.height), 0, 0);
  }

  blink() {
    if (!this.current?.blinked) {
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
      const pixels = screen.getImageData(0, 0, canvas.width, canvas.height).data;
      test.grabs.push({ tick, width: canvas.width, height: canvas.height, rgba: pixels });
      this.current = shown;
      this.hiddenPhase = phase;
      if (shown) this.draw();
    }
  }
}

// The sound: one worklet node a run, fed by the simulation, whose playhead paces it.
class Sound {
  constructor(context, startSample) {
    this.context = context;
    this.rate = context.sampleRate;
    this.position = -1;
    this.reportTime = 0;
    this.ended = false;
    this.ending = false;
    this.waiters = [];
    this.endWaiters = [];
    this.node = new AudioWorkletNode(context, 'quib-sound', {
      numberOfInputs: 0,
      outputChannelCount: [1],
      processorOptions: { startSample, record: testing },
    });
    this.node.port.onmessage = (event) => this.receive(event.data);
    this.node.connect(context.destination);
  }

  receive(report) {
    if (report.type === 'recording') {
      this.gotRecording?.(report.recording);
      return;
    }
    this.position = report.position;
    this.reportTime = report.time;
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

  // The moment being heard now: the last report moved on by the audio clock since, less the
  // output's latency.
  heardCycle() {
    if (this.ended) return Infinity;
    if (this.position < 0) return -1;
    const latency = this.context.outputLatency || this.context.baseLatency || 0;
    const since = Math.max(0, this.context.currentTime - this.reportTime - latency);
    const sample = this.position + Math.min(since * this.rate, this.rate);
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
  if (!picture || picture === lastPicture || spareBuffers.length >= 2 * MAX_WAITING_PICTURES) return;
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
  },
  screenUnseen(cycle) {
    if (lastPicture) lastPicture.until = Math.min(lastPicture.until, cycle);
  },
  playhead: () => sound.position,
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
    await context.audioWorklet.addModule('sound_worklet.js');
  }
  if (context.state !== 'running') await context.resume();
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
  lastPicture = null;
  const startSample = Math.ceil((liveFromCycle * ctx.sampleRate) / TIMER_CLOCK_HZ);
  sound = new Sound(ctx, startSample);
  running = module.ccall('quib_web_run', 'number', ['string', 'string', 'number', 'number'],
                         [show, fixedClock, ctx.sampleRate, liveFromCycle], { async: true });
  const answer = await running;
  running = null;
  sound.close();
  return answer;
}

async function start(event) {
  if (panel.hidden || startButton.disabled) return;
  startedAtMs = event?.timeStamp ?? performance.now();
  panel.hidden = true;
  const show = chosenShow();
  const answer = await run(show, liveFromTick * PLAYER_TICK_CYCLES);
  if (test) {
    test.runs.push({ show, answer, seconds: module._quib_web_last_end_seconds(),
                     wallMs: performance.now() - startedAtMs });
  }
  if (answer === RUN.stopped) return;
  if (answer === RUN.ended) say('The show has ended.');
  else if (answer === RUN.badClock) say(`?clock= takes HH:MM:SS or HH:MM:SS.CC, not “${fixedClock}”.`);
  else say('The show could not run; the page’s log says why.');
  startButton.textContent = 'Play again';
  panel.hidden = false;
  startButton.focus();
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
}

// Keys: F is the page's own; any other key (and a click on the screen) is the show's.
function isHostKey(event) {
  return event.key === 'f' || event.key === 'F' || event.key === 'Escape' || event.key === 'F11' ||
         ['Shift', 'Control', 'Alt', 'Meta', 'CapsLock', 'NumLock', 'ScrollLock'].includes(event.key);
}
document.addEventListener('keydown', (event) => {
  if (event.repeat) return;
  if (event.key === 'f' || event.key === 'F') {
    toggleFullscreen();
    return;
  }
  if (isHostKey(event) || event.ctrlKey || event.altKey || event.metaKey) return;
  if (!panel.hidden) {
    if (event.target === startButton && (event.key === 'Enter' || event.key === ' ')) return;
    if (event.target.closest?.('#panel') && event.key !== 'Enter') return;
    event.preventDefault();
    start(event);
    return;
  }
  keyWaiter?.();
});
document.getElementById('stage').addEventListener('pointerdown', () => keyWaiter?.());
document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
startButton.addEventListener('click', start);
for (const choice of showChoices)
  choice.addEventListener('change', () => fetchFile(module.ccall('quib_web_picture_of', 'string', ['string'], [chosenShow()])));

screen.fillStyle = '#000';
screen.fillRect(0, 0, canvas.width, canvas.height);

module = await createQuib({ page: bridge });
fetchFile(module.ccall('quib_web_picture_of', 'string', ['string'], [chosenShow()]));
if (test) {
  test.sound = () => sound.recording();
  // The picture on the screen, the next one waiting, and the moment being heard, in cycles.
  test.screen = () => ({ current: pictures.current?.cycle ?? null, next: pictures.waiting[0]?.cycle ?? null,
                         heard: sound.heardCycle() });
}
startButton.textContent = 'Start';
startButton.disabled = false;
startButton.focus();
document.body.dataset.ready = '1';
