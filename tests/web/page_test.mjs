// The page in headless Chromium or Firefox, against quib-render's outputs for the same show and
// clock.
// Usage: node page_test.mjs CASE [--browser chromium|firefox] --web WEB --render QUIB-RENDER
//                           --key-wait KEY-WAIT-SCREEN --out DIR
//   whole-cga     the whole CGA show beside a CPU load on the same cores: every sample played is
//                 quib-render's, pictures along the way, the sound short only until its lead grew
//   vga-pictures  VGA pictures from the start and after runs that start late
//   error-screen  the missing picture's error screen, on the canvas and on the scaled screen
// (--key-wait names the native helper that draws the screen at an error report's key wait)
//   letterbox     the 4:3 screen in a wide and in a tall viewport, the control bar under it
//   catch-up      after the main thread was held, the show goes on where the sound is, further
//                 ahead
//   hidden-tab    a tab in the background plays on; back in front it shows what is heard
//   seek          the scene marks; seeks by key and by tick; pause and resume
//   insecure-host the page under a host name over plain http: the fallback's sound
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { fail, launch, noProblems, open, runMain, serve, sleep, until } from './harness.mjs';
import { PNG } from './packages.mjs';

const CLOCK = '12:34:56.78';
const TIMER_HZ = 1193180;
const PLAYER_TICK = 2048;
const CONTROL_BAR_HEIGHT = 48;
const PAUSE_SLACK_SAMPLES = 8 * 128;
const args = process.argv.slice(2);
const option = (name) => {
  const at = args.indexOf(name);
  if (at < 0 || at + 1 >= args.length) fail(`${name} is needed`);
  return path.resolve(args[at + 1]);
};
const testCase = args[0];
const browserName = args.includes('--browser') ? args[args.indexOf('--browser') + 1] : 'chromium';
const webRoot = option('--web');
const render = option('--render');
const outDir = option('--out');
const keyWait = option('--key-wait');
fs.mkdirSync(outDir, { recursive: true });
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quib-page-test-'));

// Waits until the sound heard has reached `cycle`, or has ended.
function untilHeard(page, cycle, what) {
  return until(page, (cycle) => quibTest.screen().heard >= cycle, 60000, what, cycle);
}

// What the page logs of its sound running short, as it logs it, each with when.
function shortfallsSaid(page) {
  const said = [];
  page.on('console', (m) => {
    if (m.type() === 'info' && m.text().includes('ran short')) said.push({ text: m.text(), at: Date.now() });
  });
  return said;
}

// The main thread held, as a throttled tab's or a busy computer's.
function holdMainThread(page, ms) {
  return page.evaluate((ms) => {
    const start = performance.now();
    while (performance.now() - start < ms);
  }, ms);
}

// quib-render's frame of `tick` for the show run in `dir`.
function headlessFrame(show, dir, tick) {
  const frames = path.join(scratch, `${show}-${path.basename(dir)}-${tick}`);
  execFileSync(render, [show, '--dir', dir, '--clock', CLOCK, '--frames', frames, '--every',
                        String(tick), '-q', '-y'], { stdio: ['ignore', 'ignore', 'pipe'] });
  return PNG.sync.read(fs.readFileSync(path.join(frames, `frame_${String(tick).padStart(8, '0')}.png`)));
}

function writePng(file, { width, height, rgba }) {
  const png = new PNG({ width, height });
  png.data.set(rgba);
  fs.writeFileSync(file, PNG.sync.write(png));
}

// The first pixel where an RGBA picture differs from a PNG, or null.
function firstDifference(width, height, rgba, png) {
  if (png.width !== width || png.height !== height)
    return `size ${width} x ${height}, headless ${png.width} x ${png.height}`;
  for (let i = 0; i < width * height * 4; i += 4)
    for (let c = 0; c < 3; ++c)
      if (rgba[i + c] !== png.data[i + c]) {
        const pixel = i / 4;
        return `pixel (${pixel % width}, ${Math.floor(pixel / width)}) is ` +
               `${[...rgba.slice(i, i + 3)]}, headless ${[...png.data.slice(i, i + 3)]}`;
      }
  return null;
}

const fromBase64 = (text) => new Uint8Array(Buffer.from(text, 'base64'));

// The picture on the page's canvas now.
async function canvasPicture(page) {
  const got = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return { width: canvas.width, height: canvas.height, rgba: testBase64(new Uint8Array(data.buffer)) };
  });
  return { ...got, rgba: fromBase64(got.rgba) };
}

// Every grab the page made, against the headless frame of its tick.
async function checkGrabs(page, show, dir, wanted) {
  const grabs = (await page.evaluate(() => quibTest.grabs.map((g) => ({
    tick: g.tick, width: g.width, height: g.height, rgba: testBase64(new Uint8Array(g.rgba.buffer)),
  })))).map((g) => ({ ...g, rgba: fromBase64(g.rgba) }));
  if (grabs.length !== wanted) fail(`${show}: ${grabs.length} pictures read back, ${wanted} asked for`);
  for (const grab of grabs) {
    const difference = firstDifference(grab.width, grab.height, grab.rgba, headlessFrame(show, dir, grab.tick));
    if (difference) fail(`${show} at tick ${grab.tick}: ${difference}`);
    console.log(`${show} tick ${grab.tick}: ${grab.width} x ${grab.height}, equal to the headless frame`);
  }
}

function readWavSamples(file) {
  const bytes = fs.readFileSync(file);
  let at = 12;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString('ascii', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === 'data') return new Int16Array(bytes.buffer.slice(bytes.byteOffset + at + 8, bytes.byteOffset + at + 8 + size));
    at += 8 + size + (size & 1);
  }
  fail(`${file} has no data chunk`);
}

// The samples the worklet has played: runs of consecutive sample numbers, each with the
// number of its first sample.
async function playedSamples(page) {
  const starts = await page.evaluate(async () => {
    const recording = await quibTest.sound();
    quibTest.played = recording.samples;
    return recording.starts;
  });
  const count = await page.evaluate(() => quibTest.played.length);
  const chunk = 1 << 20;
  const all = new Int16Array(count);
  for (let from = 0; from < count; from += chunk) {
    const text = await page.evaluate((from, chunk) => {
      const part = quibTest.played.subarray(from, from + chunk);
      return testBase64(new Uint8Array(part.buffer, part.byteOffset, part.byteLength));
    }, from, chunk);
    const buffer = Buffer.from(text, 'base64');
    all.set(new Int16Array(buffer.buffer, buffer.byteOffset, buffer.length / 2), from);
  }
  return starts.map(({ first, at, length }) => ({ first, samples: all.subarray(at, at + length) }));
}

function renderWav(show, dir, rate) {
  const wav = path.join(scratch, `${show}-${rate}.wav`);
  execFileSync(render, [show, '--dir', dir, '--clock', CLOCK, '--rate', String(rate), '--wav', wav, '-q', '-y'],
               { stdio: ['ignore', 'ignore', 'pipe'] });
  return readWavSamples(wav);
}

// Each run of played samples equals quib-render's samples of the same numbers.
function checkRuns(runs, expected, what) {
  for (const { first, samples } of runs) {
    if (first + samples.length > expected.length)
      fail(`${what}: samples up to ${first + samples.length} played, quib-render wrote ${expected.length}`);
    for (let i = 0; i < samples.length; ++i)
      if (samples[i] !== expected[first + i])
        fail(`${what}: sample ${first + i} played ${samples[i]}, quib-render wrote ${expected[first + i]}`);
  }
}

// This process, and what it starts from now on (the browser, the load), on the first `count`
// of the cores it may run on; which they are.
function pinToCores(count) {
  const allowed = fs.readFileSync('/proc/self/status', 'utf8').match(/^Cpus_allowed_list:\s*(\S+)/m)[1];
  const cores = allowed.split(',').flatMap((part) => {
    const [first, last = first] = part.split('-').map(Number);
    return Array.from({ length: last - first + 1 }, (_, i) => first + i);
  }).slice(0, count);
  execFileSync('taskset', ['-a', '-p', '-c', cores.join(','), String(process.pid)], { stdio: 'ignore' });
  return cores;
}

// Busy loops at the page's own priority, one a core: a busy computer's other work. Each ends
// by itself should this process go without ending it.
function busyLoops(count) {
  const loop = `for (let i = 0; ; ++i) if (i % 1e8 === 0 && process.ppid !== ${process.pid}) process.exit();`;
  return Array.from({ length: count }, () => spawn(process.execPath, ['-e', loop], { stdio: 'ignore' }));
}

// The whole CGA show on two cores, in Chromium beside two busy loops that keep them busy too
// (the lead's policy is the module's, the same in every browser, so one loaded run tells it,
// and the loaded run keeps both cores to itself). The sound may run short until its lead has
// grown (each shortfall said once, growing the lead), and not after; every sample played is
// quib-render's, and only the short render quanta's samples are missing.
async function wholeCga() {
  const QUANTUM_SAMPLES = 128;
  const SETTLE_MS = 2000;  // after a shortfall is said, those of the same hold may still come
  const cores = pinToCores(2);
  const load = browserName === 'chromium' ? busyLoops(cores.length) : [];
  const server = await serve(webRoot);
  const { browser, close } = await launch({ browser: browserName });
  try {
    const grabTicks = [400, 9000, 30000, 52000, 76000];
    const { page, problems } = await open(browser, `${server.url}?show=cga&clock=${CLOCK}&test=1&grab=${grabTicks}`);
    const said = shortfallsSaid(page);
    const startMs = Date.now();
    await page.click('#start');
    // The underruns as the show goes on, to tell when the last came.
    const timeline = [];
    for (;;) {
      const now = await page.evaluate(() => ({ underruns: quibTest.underruns, ended: quibTest.runs.length > 0 }));
      timeline.push({ at: Date.now(), underruns: now.underruns });
      if (now.ended) break;
      if (Date.now() - startMs > 200000) fail('timed out waiting for the end of the CGA show');
      await sleep(250);
    }
    const state = await page.evaluate(() => ({ ...quibTest, grabs: null, played: null }));
    if (state.runs[0].answer !== 0) fail(`the show ended with answer ${state.runs[0].answer}`);
    const ended = await page.$eval('#message', (m) => (m.hidden ? '' : m.textContent));
    if (!ended.includes('ended')) fail(`after the show the page says "${ended}"`);
    await page.screenshot({ path: path.join(outDir, 'cga-ended.png') });

    const leads = [200, ...state.leads];
    const told = said.map((s) => s.text).join('; ');
    if (said.some((s) => !s.text.includes('from now on')))
      fail(`the sound ran short with its lead at the most: ${told}`);
    // 200 → 400 → 800 → 1600 → 2000 ms at the most.
    if (said.length > 4) fail(`the lead grew ${said.length} times: ${told}`);
    const settled = timeline.find((t) => t.at >= (said.at(-1)?.at ?? startMs) + SETTLE_MS) ?? timeline.at(-1);
    if (state.underruns > settled.underruns)
      fail(`the sound ran short ${state.underruns - settled.underruns} times after its lead had grown to ` +
           `${leads.at(-1)} ms (${told || 'nothing said'})`);

    const runs = await playedSamples(page);
    const expected = renderWav('cga', webRoot, state.rate);
    checkRuns(runs, expected, 'cga');
    const missing = expected.length - runs.reduce((sum, run) => sum + run.samples.length, 0);
    if (missing > state.underruns * QUANTUM_SAMPLES || (state.underruns === 0 && runs.length !== 1))
      fail(`played ${runs.map((r) => `${r.samples.length} from ${r.first}`).join(', ')} with ` +
           `${state.underruns} short quanta; quib-render wrote ${expected.length} at ${state.rate} Hz`);
    console.log(`cga on cores ${cores} beside ${load.length} busy loops: of quib-render's ${expected.length} samples ` +
                `at ${state.rate} Hz every one played is the same, ${missing} missing in ${state.underruns} short quanta; ` +
                `the lead ${leads.join(' → ')} ms${told ? ` (${told})` : ''}`);

    const ticks = state.presented;
    for (let i = 1; i < ticks.length; ++i)
      if (ticks[i] < ticks[i - 1]) fail(`pictures out of order: tick ${ticks[i]} after ${ticks[i - 1]}`);
    if (state.picturesDropped !== 0) fail(`${state.picturesDropped} pictures dropped before they came due`);
    console.log(`cga: ${ticks.length} pictures presented, the first ${state.firstPictureMs.toFixed(1)} ms after the click`);
    await checkGrabs(page, 'cga', webRoot, grabTicks.length);
    noProblems(problems, 'whole CGA show');
  } finally {
    for (const loop of load) loop.kill();
    await close();
    server.close();
  }
}

async function vgaPictures() {
  const server = await serve(webRoot);
  const { browser, close } = await launch({ browser: browserName });
  try {
    // From the start, then runs that start live late in the show, as a seek does.
    for (const [from, grabs] of [[0, [300, 1700]], [52000, [52600]], [100000, [100800]], [110000, [110500]]]) {
      const { page, problems } = await open(browser, `${server.url}?show=vga&clock=${CLOCK}&test=1&from=${from}&grab=${grabs}`);
      await page.click('#start');
      await until(page, () => quibTest.wanted.length === 0, 30000, `pictures of ticks ${grabs}`);
      // The count first: reading the pictures back holds the page's thread while it plays.
      const underruns = await page.evaluate(() => quibTest.underruns);
      await page.screenshot({ path: path.join(outDir, `vga-from-${from}.png`) });
      await checkGrabs(page, 'vga', webRoot, grabs.length);
      if (underruns !== 0) fail(`the sound ran short ${underruns} times`);
      noProblems(problems, `VGA from tick ${from}`);
      await page.close();
    }
  } finally {
    await close();
    server.close();
  }
}

// A page that stops running for a while (as a hidden tab that the browser throttles) goes on
// where the sound is: what should have played meanwhile is skipped, not played late.
async function catchUp() {
  const server = await serve(webRoot);
  const { browser, close } = await launch({ browser: browserName });
  try {
    const { page, problems } = await open(browser, `${server.url}?show=vga&clock=${CLOCK}&test=1`);
    const said = shortfallsSaid(page);
    await page.click('#start');
    await until(page, () => quibTest.presented.at(-1) > 600, 30000, 'a second of the show');
    const stallMs = 1500;
    await holdMainThread(page, stallMs);
    const heardAfterStall = await page.evaluate(() => quibTest.screen().heard);
    await untilHeard(page, heardAfterStall + TIMER_HZ, 'a second of sound after the stall');
    const state = await page.evaluate(() => ({ underruns: quibTest.underruns, rate: quibTest.rate, leads: quibTest.leads }));
    const runs = await playedSamples(page);
    if (state.underruns === 0) fail('the held main thread did not leave the sound short');
    if (runs.length < 2) fail(`the sound played on as one run (${runs.length})`);
    checkRuns(runs, renderWav('vga', webRoot, state.rate), 'vga after a stall');
    // The sound after the gap begins about where the playhead had got to, not where it stopped.
    const gap = runs.slice(1).reduce((most, run, i) => Math.max(most, run.first - (runs[i].first + runs[i].samples.length)), 0);
    if (gap < 0.5 * stallMs / 1000 * state.rate) fail(`the sound went on only ${gap} samples later`);
    const heardTick = await showsWhatIsHeard(page, 'after the stall');
    console.log(`catch-up: ${state.underruns} short quanta during the stall, then the sound went on ` +
                `${(gap / state.rate).toFixed(2)} s later, every sample at its own moment; picture at tick ${heardTick}`);

    // The stall doubled the sound's lead, said once; the main thread held for longer than the
    // first lead (200 ms) then no longer leaves the sound short.
    if (JSON.stringify(state.leads) !== '[400]' || said.length !== 1 || !said[0].text.includes('400 ms ahead'))
      fail(`after the stall the leads were ${JSON.stringify(state.leads)}, the page said ` +
           `${JSON.stringify(said.map((s) => s.text))}`);
    const shortHoldMs = 240;
    await holdMainThread(page, shortHoldMs);
    const heardAfterHold = await page.evaluate(() => quibTest.screen().heard);
    await untilHeard(page, heardAfterHold + TIMER_HZ / 2, 'half a second of sound after the second hold');
    const underruns = await page.evaluate(() => quibTest.underruns);
    if (underruns !== state.underruns)
      fail(`held ${shortHoldMs} ms with 400 ms of sound ahead, the sound ran short ${underruns - state.underruns} times`);
    noProblems(problems, 'catch-up');
    console.log(`catch-up: the lead grew to 400 ms ("${said[0].text}"); a hold of ${shortHoldMs} ms then left it whole`);
  } finally {
    await close();
    server.close();
  }
}

// The screen shows the picture of the moment being heard: none that is due still waits.
async function showsWhatIsHeard(page, what) {
  const shown = await page.evaluate(() => quibTest.screen());
  const frameCycles = TIMER_HZ / 30;
  if (shown.current === null || shown.current > shown.heard || (shown.next !== null && shown.next < shown.heard - frameCycles))
    fail(`${what} the screen shows the picture of cycle ${shown.current}, the next waiting is of ${shown.next}, ` +
         `the sound is at ${shown.heard}`);
  return Math.floor(shown.heard / PLAYER_TICK);
}

// An audible tab in the background is not held back: the show plays on behind another tab, its
// sound unbroken, and in front again the screen is at the moment heard.
async function hiddenTab() {
  const server = await serve(webRoot);
  const { browser, close } = await launch({ browser: browserName });
  try {
    const { page, problems } = await open(browser, `${server.url}?show=vga&clock=${CLOCK}&test=1`);
    await page.click('#start');
    await until(page, () => quibTest.presented.at(-1) > 300, 10000, 'half a second of the show');
    const other = await browser.newPage();
    await other.bringToFront();
    if ((await page.evaluate(() => document.visibilityState)) !== 'hidden') fail('the tab behind another is not hidden');
    const hiddenFrom = await page.evaluate(() => quibTest.presented.at(-1));
    const hiddenMs = 3000;
    await sleep(hiddenMs);
    await page.bringToFront();
    await sleep(500);
    const rate = await page.evaluate(() => quibTest.rate);
    const runs = await playedSamples(page);
    checkRuns(runs, renderWav('vga', webRoot, rate), 'vga behind another tab');
    const played = runs.reduce((sum, run) => sum + run.samples.length, 0);
    if (played < ((hiddenMs / 1000) * rate * 3) / 4) fail(`only ${played} samples played over the ${hiddenMs} ms behind another tab`);
    const heardTick = await showsWhatIsHeard(page, 'back in front,');
    if (heardTick < hiddenFrom + ((hiddenMs / 1000) * TIMER_HZ * 3) / 4 / PLAYER_TICK)
      fail(`hidden at tick ${hiddenFrom}, the show is only at tick ${heardTick} after ${hiddenMs} ms`);
    noProblems(problems, 'hidden tab');
    console.log(`hidden tab: ${played} samples equal quib-render's in ${runs.length} run(s), ` +
                `from tick ${hiddenFrom} on to tick ${heardTick}, the screen at the moment heard`);
  } finally {
    await close();
    server.close();
  }
}

// Picks the screenshot's pixel at the middle of each picture pixel of the scaled canvas.
function unscale(shot, box, width, height) {
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const sx = Math.floor(box.x + ((x + 0.5) * box.width) / width);
      const sy = Math.floor(box.y + ((y + 0.5) * box.height) / height);
      const from = (sy * shot.width + sx) * 4;
      rgba.set(shot.data.subarray(from, from + 4), (y * width + x) * 4);
    }
  return rgba;
}

async function errorScreen() {
  const empty = fs.mkdtempSync(path.join(scratch, 'no-picture-'));
  const server = await serve(webRoot, ['raw.raw']);
  const { browser, close } = await launch({ browser: browserName, width: 1280, height: 960 });
  try {
    // The picture is opened late in the show: the run goes there flat out first.
    const { page, problems } = await open(browser, `${server.url}?show=vga&clock=${CLOCK}&test=1&from=133000`);
    await page.click('#start');
    // The report's screen is the last picture of the run: it is on the canvas once the sound
    // before it has been heard and nothing waits any more.
    const reportShown = () => quibTest.waitingForKey && quibTest.screen().current !== null &&
                              quibTest.screen().next === null;
    await until(page, reportShown, 30000, 'the error report');
    const onCanvas = await canvasPicture(page);
    // The fullscreen button sits over the screen's corner; it is not the show's.
    await page.$eval('#fullscreen', (b) => { b.style.visibility = 'hidden'; });
    const shotFile = path.join(outDir, 'error-screen.png');
    await page.screenshot({ path: shotFile });
    const headlessFile = path.join(scratch, 'error.png');
    execFileSync(keyWait, ['vga', empty, CLOCK, headlessFile], { stdio: ['ignore', 'ignore', 'pipe'] });
    const headless = PNG.sync.read(fs.readFileSync(headlessFile));
    let difference = firstDifference(onCanvas.width, onCanvas.height, onCanvas.rgba, headless);
    if (difference) {
      writePng(path.join(outDir, 'error-canvas.png'), onCanvas);
      fs.copyFileSync(headlessFile, path.join(outDir, 'error-headless.png'));
      fail(`the error screen on the canvas: ${difference}`);
    }
    const box = await page.$eval('#screen', (c) => { const r = c.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; });
    const shot = PNG.sync.read(fs.readFileSync(shotFile));
    difference = firstDifference(onCanvas.width, onCanvas.height, unscale(shot, box, onCanvas.width, onCanvas.height), headless);
    if (difference) fail(`the error screen in the screenshot: ${difference}`);
    // Scaled sharply: every pixel of the screen on the page is one of the picture's own colours,
    // none a blend of two.
    const colours = new Set();
    for (let i = 0; i < headless.data.length; i += 4) colours.add(headless.data.readUIntBE(i, 3));
    for (let y = Math.ceil(box.y); y < Math.floor(box.y + box.height); ++y)
      for (let x = Math.ceil(box.x); x < Math.floor(box.x + box.width); ++x) {
        const colour = shot.data.readUIntBE((y * shot.width + x) * 4, 3);
        if (!colours.has(colour)) fail(`the scaled error screen has a colour of its own at (${x}, ${y}): #${colour.toString(16)}`);
      }
    console.log('error screen: equal to the headless one on the canvas and in the scaled screenshot');

    // Host keys and the page's controls are not the key the report waits for; any other is.
    for (const key of ['Shift', 'Tab', 'Control', 'k', 'k', 'p', 'p', 'Pause', 'Pause', ' ', ' ', '?', '?']) {
      await page.keyboard.press(key);
      await sleep(150);
      if (!(await page.evaluate(() => quibTest.waitingForKey))) fail(`"${key}" ended the key wait`);
    }
    await page.click('#play');
    await page.click('#play');
    await sleep(150);
    if (!(await page.evaluate(() => quibTest.waitingForKey))) fail('the play button ended the key wait');
    await page.keyboard.press('x');
    await until(page, () => quibTest.runs.length === 1, 10000, 'the end after the key');
    if (await page.$eval('#panel', (p) => p.hidden)) fail('the page does not offer to play again');
    await page.screenshot({ path: path.join(outDir, 'error-ended.png') });

    // Played again, the run is a new one from the start and shows the same screen.
    await page.click('#start');
    await until(page, () => quibTest.runs.length === 1 && quibTest.waitingForKey && quibTest.screen().current !== null &&
                            quibTest.screen().next === null, 30000, 'the second error report');
    const again = await canvasPicture(page);
    difference = firstDifference(again.width, again.height, again.rgba, headless);
    if (difference) fail(`the error screen played again: ${difference}`);
    await page.keyboard.press('Enter');
    await until(page, () => quibTest.runs.length === 2, 10000, 'the end of the second run');
    const expected = [`File not found in module QUIB_FIN at address`];
    noProblems(problems.filter((p) => !/raw\.raw|RAW\.RAW/.test(p) || !/404/.test(p)), 'error screen');
    console.log(`error screen: a key ended it (${expected[0]} ...)`);
  } finally {
    await close();
    server.close();
  }
}

async function letterbox() {
  const server = await serve(webRoot);
  try {
    for (const [width, height, box] of [[1280, 720, { x: 192, y: 0, width: 896, height: 672 }],
                                        [600, 800, { x: 0, y: 151, width: 600, height: 450 }]]) {
      const { browser, close } = await launch({ browser: browserName, width, height });
      try {
        // Late in the show, where the picture fills the screen to its edges.
        const { page, problems } = await open(browser, `${server.url}?show=vga&clock=${CLOCK}&test=1&from=52000&grab=52600`);
        await page.screenshot({ path: path.join(outDir, `before-start-${width}x${height}.png`) });
        await page.click('#start');
        await until(page, () => quibTest.wanted.length === 0, 20000, 'the picture of tick 52600');
        const shown = await page.$eval('#screen', (c) => { const r = c.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; });
        for (const key of Object.keys(box))
          if (Math.abs(shown[key] - box[key]) > 0.5) fail(`${width} x ${height}: the screen is at ${JSON.stringify(shown)}, not ${JSON.stringify(box)}`);
        const bar = await page.$eval('#bar', (b) => { const r = b.getBoundingClientRect(); return { top: r.top, bottom: r.bottom }; });
        if (bar.top < shown.y + shown.height || bar.bottom > height) fail(`${width} x ${height}: the control bar at ${JSON.stringify(bar)} is not under the screen`);
        const file = path.join(outDir, `letterbox-${width}x${height}.png`);
        await page.screenshot({ path: file });
        // The bands beside the 4:3 screen are black.
        const shot = PNG.sync.read(fs.readFileSync(file));
        // The control bar is under the screen's area, not in it.
        const above = height - CONTROL_BAR_HEIGHT;
        const bands = width > above * 4 / 3 ? [[0, 0, box.x, above], [box.x + box.width, 0, width, above]]
                                            : [[0, 0, width, box.y], [0, box.y + box.height, width, above]];
        for (const [x0, y0, x1, y1] of bands)
          for (let y = y0; y < y1; y += 7)
            for (let x = x0; x < x1; x += 7) {
              const i = (y * shot.width + x) * 4;
              if (shot.data[i] || shot.data[i + 1] || shot.data[i + 2]) fail(`${width} x ${height}: (${x}, ${y}) beside the screen is not black`);
            }
        noProblems(problems, `letterbox ${width} x ${height}`);
        console.log(`letterbox ${width} x ${height}: the screen at ${JSON.stringify(shown)}, black around it`);
      } finally {
        await close();
      }
    }
  } finally {
    server.close();
  }
}

// quib-render's scene list: tick and name of each.
function headlessScenes(show) {
  const text = execFileSync(render, [show, '--dir', webRoot, '--clock', CLOCK, '--scenes'], { encoding: 'utf8' });
  return text.trim().split('\n').map((line) => {
    const [, tick, name] = line.match(/^(\d+) \S+ (.+)$/);
    return { tick: Number(tick), name };
  });
}

// The samples played since the last look, as one run; nothing when none.
async function playedSince(page) {
  const runs = await playedSamples(page);
  if (runs.length > 1) fail(`the sound has a gap: ${runs.map((r) => `${r.samples.length} from ${r.first}`).join(', ')}`);
  return runs[0] ?? null;
}

async function seekCase() {
  const server = await serve(webRoot);
  const { browser, close } = await launch({ browser: browserName });
  try {
    const { page, problems } = await open(browser, `${server.url}?show=cga&clock=${CLOCK}&test=1`);
    await page.click('#start');
    await until(page, () => quibTest.survey !== null, 20000, 'the scenes');
    const { survey, surveyMs, firstPictureMs } = await page.evaluate(() => quibTest);
    const scenes = headlessScenes('cga');
    if (JSON.stringify(survey.scenes) !== JSON.stringify(scenes))
      fail(`the page's scenes ${JSON.stringify(survey.scenes)}, quib-render's ${JSON.stringify(scenes)}`);
    const marks = await page.$$eval('#marks .mark', (all) => all.map((m) => [Number(m.dataset.tick), m.title]));
    if (marks.length !== scenes.length || marks.some(([tick, title], i) => tick !== scenes[i].tick || !title.startsWith(scenes[i].name)))
      fail(`the bar's marks ${JSON.stringify(marks)}`);
    console.log(`seek: ${scenes.length} scenes equal quib-render's, learned in ${surveyMs.toFixed(1)} ms, ` +
                `first picture ${firstPictureMs.toFixed(1)} ms after the click`);
    const rate = await page.evaluate(() => quibTest.rate);
    const expected = renderWav('cga', webRoot, rate);
    // The volume is a gain after the worklet: every sample below is recorded before it.
    await page.$eval('#volume', (input) => {
      input.value = '0.25';
      input.dispatchEvent(new Event('input'));
    });
    if ((await page.evaluate(() => quibTest.volume())) !== 0.25) fail('the volume control does not set the gain');

    // Home then → lands on the first scene after the start; a tick inside a tone; the last tick.
    const toneTick = 11652;
    for (const [how, tick] of [['keys', scenes[1].tick], ['tick', toneTick], ['tick', survey.lengthTick - 40]]) {
      const seeksBefore = await page.evaluate((tick) => {
        quibTest.wanted = [tick];
        return quibTest.seeks.length;
      }, tick);
      if (how === 'keys') {
        await page.keyboard.press('Home');
        await page.keyboard.press('ArrowRight');
      } else {
        await page.evaluate((tick) => quibTest.seek(tick), tick);
      }
      // Home's own seek may show its picture before → replaces it: the last seek is the one.
      await until(page, ({ n, tick }) => quibTest.seeks.length > n && quibTest.seeks.at(-1).tick === tick &&
                                         quibTest.wanted.length === 0, 60000, `the seek to ${tick}`, { n: seeksBefore, tick });
      const landed = await page.evaluate(() => quibTest.seeks.at(-1));
      await untilHeard(page, tick * PLAYER_TICK + TIMER_HZ / 2, `half a second after the seek to ${tick}`);
      const played = await playedSince(page);
      const first = Math.ceil((tick * PLAYER_TICK * rate) / TIMER_HZ);
      if (!played || played.first !== first) fail(`after the seek to ${tick} the sound starts at ${played?.first}, not ${first}`);
      if (tick === toneTick && expected[first] === 0) fail(`tick ${tick} is not inside a tone`);
      checkRuns([played], expected, `after the seek to ${tick}`);
      await checkGrabs(page, 'cga', webRoot, 1);
      await page.evaluate(() => { quibTest.grabs = []; });
      console.log(`seek to ${tick} (${how}): ${played.samples.length} samples from ${first} equal quib-render's, ` +
                  `first picture after ${landed.ms.toFixed(1)} ms`);
    }

    // Pause stops the samples; resume goes on with the next sample.
    const seeksBefore = await page.evaluate((tick) => {
      quibTest.seek(tick);
      return quibTest.seeks.length;
    }, toneTick);
    await until(page, (n) => quibTest.seeks.length > n, 60000, 'the seek before the pause', seeksBefore);
    await playedSince(page);  // what has played since the last look
    await untilHeard(page, toneTick * PLAYER_TICK + TIMER_HZ, 'a second after the seek before the pause');
    await page.keyboard.press('k');
    await until(page, () => quibTest.paused(), 30000, 'the pause');
    const before = await playedSince(page);
    await sleep(800);  // what plays meanwhile
    const during = await playedSince(page);
    const pausedAt = await page.evaluate(() => quibTest.pausedAtSample);
    // The sound stops within a few render quanta (128 samples each) of the request, where the
    // request is placed by the audio clock since the worklet's last report.
    const lastPlayed = before.first + before.samples.length;
    if (lastPlayed > pausedAt + PAUSE_SLACK_SAMPLES)
      fail(`paused at about sample ${Math.round(pausedAt)}, the sound went on to ${lastPlayed}`);
    if (during) fail(`${during.samples.length} samples played while paused`);
    await page.keyboard.press('k');
    await until(page, () => !quibTest.paused(), 5000, 'the sound to go on');  // Firefox's may take a while
    await untilHeard(page, (lastPlayed * TIMER_HZ) / rate + TIMER_HZ / 2, 'half a second after the resume');
    const after = await playedSince(page);
    if (!after || after.first !== before.first + before.samples.length)
      fail(`after the pause the sound goes on at ${after?.first}, not ${before.first + before.samples.length}`);
    checkRuns([before, after], expected, 'around the pause');

    // A seek while paused shows the picture of its tick at once, plays nothing until resumed,
    // then plays from its tick's sample.
    await page.keyboard.press('k');
    await until(page, () => quibTest.paused(), 30000, 'the second pause');
    await playedSince(page);
    const pausedTick = scenes[2].tick;
    const seeksPaused = await page.evaluate((tick) => {
      quibTest.seek(tick);
      return quibTest.seeks.length;
    }, pausedTick);
    await until(page, (n) => quibTest.seeks.length > n, 60000, 'the seek while paused', seeksPaused);
    await sleep(500);  // what plays meanwhile
    const onCanvas = await canvasPicture(page);
    const pausedDifference = firstDifference(onCanvas.width, onCanvas.height, onCanvas.rgba, headlessFrame('cga', webRoot, pausedTick));
    if (pausedDifference) fail(`paused at tick ${pausedTick}: ${pausedDifference}`);
    if (await playedSince(page)) fail('a seek while paused played sound');
    await page.keyboard.press('k');
    await until(page, () => !quibTest.paused(), 5000, 'the sound to go on');  // Firefox's may take a while
    await untilHeard(page, pausedTick * PLAYER_TICK + TIMER_HZ / 2, 'half a second after the paused seek');
    const resumed = await playedSince(page);
    const pausedFirst = Math.ceil((pausedTick * PLAYER_TICK * rate) / TIMER_HZ);
    if (!resumed || resumed.first !== pausedFirst) fail(`resumed after a paused seek, the sound starts at ${resumed?.first}, not ${pausedFirst}`);
    checkRuns([resumed], expected, 'after the paused seek');
    console.log(`paused seek to ${pausedTick}: the headless frame at once, silent, then ${resumed.samples.length} samples from ${pausedFirst}`);
    const underruns = await page.evaluate(() => quibTest.underruns);
    if (underruns !== 0) fail(`the sound ran short ${underruns} times`);
    console.log(`pause: asked at about sample ${Math.round(pausedAt)}, the last played ${lastPlayed}; ` +
                `nothing for 800 ms, then on from sample ${after.first} with no gap or repeat`);
    noProblems(problems, 'seek');
  } finally {
    await close();
    server.close();
  }
}

// Served over plain http under a host name (as from another machine on the network), the page
// is not a secure context and has no audio worklet: the fallback plays the same samples, from
// the start of a run and after a seek, and the pictures are the same; every request goes to
// that one origin.
async function insecureHost() {
  const server = await serve(webRoot);
  const { browser, close } = await launch({ browser: browserName, proxyPort: server.port });
  try {
    const origin = `quib.test:${server.port}`;
    const from = 11000;
    const { page, problems, requests } = await open(browser, `http://${origin}/?show=cga&clock=${CLOCK}&test=1&from=${from}&grab=11500`);
    const offered = await page.evaluate(() => ({ secure: isSecureContext, worklet: typeof AudioWorklet }));
    if (offered.secure || offered.worklet !== 'undefined')
      fail(`the page at ${origin} is ${offered.secure ? '' : 'not '}a secure context with AudioWorklet ${offered.worklet}`);
    await page.click('#start');
    await until(page, () => quibTest.survey !== null && quibTest.wanted.length === 0, 20000, 'the scenes and the picture');
    await sleep(2000);
    const state = await page.evaluate(() => ({ path: quibTest.soundPath, rate: quibTest.rate, survey: quibTest.survey }));
    if (state.path !== 'script-processor') fail(`the sound plays through "${state.path}"`);
    const expected = renderWav('cga', webRoot, state.rate);
    const first = Math.ceil((from * PLAYER_TICK * state.rate) / TIMER_HZ);
    const played = await playedSince(page);
    if (!played || played.first !== first || played.samples.length < state.rate)
      fail(`the fallback played ${played?.samples.length} samples from ${played?.first}, not a second or more from ${first}`);
    checkRuns([played], expected, 'the fallback');
    await checkGrabs(page, 'cga', webRoot, 1);
    await page.screenshot({ path: path.join(outDir, 'insecure-host.png') });
    console.log(`${origin}: the fallback played ${played.samples.length} samples from ${first} equal to quib-render's`);

    const sceneTick = state.survey.scenes[3].tick;
    const seeksBefore = await page.evaluate((tick) => {
      quibTest.seek(tick);
      return quibTest.seeks.length;
    }, sceneTick);
    await until(page, (n) => quibTest.seeks.length > n, 20000, 'the seek', seeksBefore);
    await sleep(1500);
    const afterSeek = (await playedSamples(page)).at(-1);
    const sceneFirst = Math.ceil((sceneTick * PLAYER_TICK * state.rate) / TIMER_HZ);
    if (afterSeek?.first !== sceneFirst) fail(`after the seek to ${sceneTick} the sound starts at ${afterSeek?.first}, not ${sceneFirst}`);
    checkRuns([afterSeek], expected, 'the fallback after a seek');
    // Paused, the fallback plays nothing; resumed, it goes on with the next sample.
    await sleep(500);
    await page.keyboard.press('k');
    await until(page, () => quibTest.paused(), 5000, 'the pause');
    const before = await playedSince(page);
    await sleep(800);
    if (await playedSince(page)) fail('the fallback played while paused');
    await page.keyboard.press('k');
    await until(page, () => !quibTest.paused(), 5000, 'the sound to go on');  // Firefox's may take a while
    await sleep(1000);
    const resumed = await playedSince(page);
    const next = before.first + before.samples.length;
    if (resumed?.first !== next) fail(`resumed, the fallback goes on at ${resumed?.first}, not ${next}`);
    checkRuns([resumed], expected, 'the fallback after the pause');
    const underruns = await page.evaluate(() => quibTest.underruns);
    if (underruns !== 0) fail(`the fallback ran short ${underruns} times`);
    // (The icon is a data: address, which fetches nothing.)
    const elsewhere = requests.filter((url) => !url.startsWith('data:') && new URL(url).origin !== `http://${origin}`);
    if (elsewhere.length > 0) fail(`requests to other origins: ${elsewhere.join(', ')}`);
    // Chromium says that the script processor is deprecated: it is the one way left here.
    noProblems(problems.filter((p) => !/ScriptProcessorNode is deprecated/.test(p)), 'insecure host');
    console.log(`${origin}: after the seek to ${sceneTick}, ${afterSeek.samples.length} samples equal quib-render's; ` +
                `paused, nothing; resumed at ${next}; ` +
                `${requests.length} requests, all to ${origin}`);
  } finally {
    await close();
    server.close();
  }
}

const cases = { 'whole-cga': wholeCga, 'vga-pictures': vgaPictures, 'error-screen': errorScreen, letterbox,
                'catch-up': catchUp, 'hidden-tab': hiddenTab, seek: seekCase, 'insecure-host': insecureHost };
await runMain(testCase, browserName, cases, () => fs.rmSync(scratch, { recursive: true, force: true }));
