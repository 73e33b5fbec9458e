// The page's benchmark, run by hand (not by ctest), every figure beside a floor or baseline
// measured in the same run:
// - the module's size gzipped, over the same module built with nothing rewritten for Asyncify
//   (which cannot run: the floor of the code itself) and over its budget;
// - the processor time of all of Chromium's processes over the first SECONDS of each show,
//   over a page that only plays silence through an AudioWorklet, and over that silent page
//   changing a canvas as often as the show changed its picture (what the browser charges for
//   the sound and that many frames alone);
// - how soon the first picture shows, the survey, seeks to the end of the VGA show, the
//   processor time while paused, and the VGA show run flat out in the page.
// Usage: node tests/bench/bench_page.mjs [BUILD] [--seconds N] [--skip-floor-build] [--skip-latency]
//   BUILD is the build folder (build/ by default): the page in BUILD/web, built by
//   scripts/web.sh; the size floor is built into BUILD/web-floor. The test program's npm
//   packages come from build/web-packages (tests/web/prepare.sh), or QUIB_WEB_PACKAGES.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, serve } from '../web/harness.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const root = path.resolve(here, '../..');
const args = process.argv.slice(2);
const seconds = args.includes('--seconds') ? Number(args[args.indexOf('--seconds') + 1]) : 60;
const build = path.resolve(args.filter((arg, i) => !arg.startsWith('--') && args[i - 1] !== '--seconds')[0] ?? 'build');
const webRoot = path.join(build, 'web');
const CLOCK = '12:34:56.78';
const MODULE_BUDGET_BYTES = 130 * 1024;
const CPU_TARGET_RATIO = 1.5;
// Opening the sound device and starting up take a second or so of every page's processor
// time: the measuring begins this long after the start.
const SETTLE_MS = 2000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const ratio = (value, base) => `${(value / base).toFixed(2)} ×`;

// --- The module's size ---------------------------------------------------------------------

const gzipped = (folder, name) => zlib.gzipSync(fs.readFileSync(path.join(folder, name)), { level: 9 }).length;

function moduleSize(folder) {
  return { wasm: gzipped(folder, 'quib.wasm'), js: gzipped(folder, 'quib.js') };
}

// The same sources and flags with no function instrumented: the module's floor.
function buildSizeFloor() {
  const cmakeFolder = path.join(build, 'web-floor');
  const out = path.join(cmakeFolder, 'out');
  const env = { ...process.env, NODE_PATH: ['/usr/share/nodejs', process.env.NODE_PATH].filter(Boolean).join(':') };
  const run = (program, programArgs) => {
    try {
      execFileSync(program, programArgs, { env, stdio: 'pipe' });
    } catch (error) {
      throw new Error(`${program} failed:\n${error.stdout}${error.stderr}`);
    }
  };
  if (!fs.existsSync(path.join(cmakeFolder, 'build.ninja'))) {
    run('emcmake', ['cmake', '-S', path.join(root, 'programs/web'), '-B', cmakeFolder, '-G', 'Ninja',
                    '-DCMAKE_BUILD_TYPE=Release', `-DQUIB_NATIVE_BUILD=${build}`, `-DQUIB_WEB_OUT=${out}`,
                    '-DQUIB_WEB_SIZE_FLOOR=ON']);
  }
  run('cmake', ['--build', cmakeFolder, '--parallel', '6']);
  return moduleSize(out);
}

function reportSize() {
  const size = moduleSize(webRoot);
  const total = size.wasm + size.js;
  // The page's own files: every script, style and page beside the module's.
  const glue = fs.readdirSync(webRoot).filter((name) => /\.(js|html|css)$/.test(name) && name !== 'quib.js')
    .reduce((sum, name) => sum + gzipped(webRoot, name), 0);
  let line = `module, gzip -9: wasm ${kib(size.wasm)} + js ${kib(size.js)} = ${kib(total)} (${total} bytes), ` +
             `the page's own files ${kib(glue)} more; over the budget of ${kib(MODULE_BUDGET_BYTES)}: ` +
             `${ratio(total, MODULE_BUDGET_BYTES)}`;
  if (!args.includes('--skip-floor-build')) {
    const floor = buildSizeFloor();
    const floorTotal = floor.wasm + floor.js;
    line += `; over the same module with nothing instrumented for Asyncify (${kib(floorTotal)}): ${ratio(total, floorTotal)}`;
  }
  console.log(line);
}

// --- Processor time ------------------------------------------------------------------------

// utime + stime of a process and every process under it, in clock ticks (100 a second).
function cpuTicks(rootPid) {
  const parents = new Map();
  const ticks = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]) + Number(fields[13]) + Number(fields[14]));
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  for (const [pid, used] of ticks) {
    for (let at = pid; at && at !== 1; at = parents.get(at)) {
      if (at === rootPid) {
        total += used;
        break;
      }
    }
  }
  return total;
}

// The baselines: a page that plays silence through an AudioWorklet and, with ?frames=N, also
// changes a 32 x 32 block of a canvas laid out as the show's N times a second.
function writeBaselinePages(folder) {
  fs.writeFileSync(path.join(folder, 'silence.js'),
    "registerProcessor('silence', class extends AudioWorkletProcessor { process() { return true; } });");
  fs.writeFileSync(path.join(folder, 'index.html'), `<!doctype html><html><head><link rel="icon" href="data:,">
<style>html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
#stage { position: fixed; inset: 0 0 48px 0; display: grid; place-items: center; }
canvas { width: min(100vw, calc((100vh - 48px) * 4 / 3)); height: min(100vh - 48px, calc(100vw * 3 / 4));
         image-rendering: pixelated; }
#start { position: fixed; bottom: 0; }</style></head>
<body><main id="stage"><canvas id="screen" width="320" height="200"></canvas></main><button id="start">go</button><script>
const frames = Number(new URLSearchParams(location.search).get('frames') ?? 0);
// Made and drawn once at load, as the show's canvas is: a canvas whose context is made after
// the click waits for a frame of the page to put it on the screen, which this page never
// sends, and its changes are then drawn nowhere and cost next to nothing.
const canvas = document.getElementById('screen').getContext('2d', { alpha: false, desynchronized: true });
canvas.fillRect(0, 0, 320, 200);
document.getElementById('start').onclick = async () => {
  const context = new AudioContext({ latencyHint: 'playback' });
  await context.audioWorklet.addModule('silence.js');
  new AudioWorkletNode(context, 'silence', { numberOfInputs: 0, outputChannelCount: [1] }).connect(context.destination);
  if (frames <= 0) return;
  const block = new ImageData(32, 32);
  let shade = 0;
  setInterval(() => {
    shade = (shade + 37) & 255;
    for (let i = 0; i < block.data.length; i += 4) block.data.set([shade, 255 - shade, 128, 255], i);
    canvas.putImageData(block, 144, 84);
  }, 1000 / frames);
};
document.body.dataset.ready = '1';</script></body></html>`);
}

// The processor time of all of Chromium's processes over `seconds`, from a moment after the
// start button's click (once the sound device is open and the show under way), as % of a
// core, in a fresh browser; with the canvas's draws counted.
async function pageCpu(url) {
  const { browser, close } = await launch();
  try {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
      window.quibDraws = 0;
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        ++window.quibDraws;
        return put.apply(this, args);
      };
    });
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForSelector('body[data-ready="1"]', { timeout: 30000 });
    await page.click('#start');
    await sleep(SETTLE_MS);
    const pid = browser.process().pid;
    const before = { ticks: cpuTicks(pid), draws: await page.evaluate(() => window.quibDraws) };
    await sleep(seconds * 1000);
    const percent = (cpuTicks(pid) - before.ticks) / seconds;
    const draws = (await page.evaluate(() => window.quibDraws)) - before.draws;
    return { percent, framesPerSecond: draws / seconds };
  } finally {
    await close();
  }
}

async function reportCpu() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quib-bench-page-'));
  writeBaselinePages(folder);
  const baseline = await serve(folder);
  const server = await serve(webRoot);
  try {
    console.log(`page CPU, all of Chromium's processes over ${seconds} s from ${SETTLE_MS / 1000} s after the start, as % of a core:`);
    for (const show of ['vga', 'cga']) {
      const silent = await pageCpu(baseline.url);
      const shown = await pageCpu(`${server.url}?show=${show}&clock=${CLOCK}`);
      const frames = await pageCpu(`${baseline.url}?frames=${shown.framesPerSecond.toFixed(2)}`);
      console.log(`  ${show}: ${shown.percent.toFixed(2)} %, ${shown.framesPerSecond.toFixed(1)} pictures drawn a second; ` +
                  `over the silent page (${silent.percent.toFixed(2)} %): ${ratio(shown.percent, silent.percent)} ` +
                  `(target ≤ ${CPU_TARGET_RATIO}); over the silent page drawing as often ` +
                  `(${frames.percent.toFixed(2)} %): ${ratio(shown.percent, frames.percent)}`);
    }
  } finally {
    server.close();
    baseline.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// --- Latencies -----------------------------------------------------------------------------

async function openReady(browser, url) {
  const page = await browser.newPage();
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForSelector('body[data-ready="1"]', { timeout: 30000 });
  return page;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const list = (values) => values.map((ms) => ms.toFixed(1)).join(', ');

async function reportLatencies() {
  const server = await serve(webRoot);
  const { browser, close } = await launch();
  try {
    const firsts = [];
    for (let i = 0; i < 5; ++i) {
      const page = await openReady(browser, `${server.url}?show=cga&clock=${CLOCK}&test=1`);
      await page.click('#start');
      while ((await page.evaluate(() => quibTest.firstPictureMs)) === null) await sleep(20);
      firsts.push(await page.evaluate(() => quibTest.firstPictureMs));
      await page.close();
    }
    console.log(`click to first picture: ${list(firsts)} ms (median ${median(firsts).toFixed(1)})`);

    // Seeks to the end of the VGA show, each from early in it: a replay of the whole show.
    const page = await openReady(browser, `${server.url}?show=vga&clock=${CLOCK}&test=1`);
    await page.click('#start');
    while (!(await page.evaluate(() => quibTest.survey))) await sleep(20);
    const surveyMs = await page.evaluate(() => quibTest.surveyMs);
    const seeks = [];
    for (let i = 0; i < 6; ++i) {
      for (const target of [1000, 'end']) {
        const count = await page.evaluate((target) => {
          quibTest.seek(target === 'end' ? quibTest.survey.lengthTick : target);
          return quibTest.seeks.length;
        }, target);
        while ((await page.evaluate(() => quibTest.seeks.length)) === count) await sleep(10);
        if (target === 'end') seeks.push(await page.evaluate(() => quibTest.seeks.at(-1).ms));
        await sleep(500);
      }
    }
    console.log(`VGA survey ${surveyMs.toFixed(1)} ms; seek to the end, request to first picture: ` +
                `${list(seeks)} ms (median ${median(seeks).toFixed(1)})`);
    // Paused early in the show (the last seek's end has ended the show).
    await page.evaluate(() => quibTest.seek(1000));
    await sleep(1500);
    await page.keyboard.press('k');
    await sleep(1000);
    const pid = browser.process().pid;
    const before = cpuTicks(pid);
    await sleep(10000);
    console.log(`paused: ${((cpuTicks(pid) - before) / 10).toFixed(2)} % of a core over 10 s (all of Chromium's processes)`);
    await page.close();

    const flat = await openReady(browser, `${server.url}?show=vga&clock=${CLOCK}&test=1&from=1000000000`);
    await flat.click('#start');
    while ((await flat.evaluate(() => quibTest.runs.length)) === 0) await sleep(20);
    const run = await flat.evaluate(() => quibTest.runs[0]);
    console.log(`VGA show flat out in the page: ${run.seconds.toFixed(2)} s of show in ${(run.wallMs / 1000).toFixed(3)} s, ` +
                `${(run.seconds / (run.wallMs / 1000)).toFixed(0)} times real time`);
  } finally {
    await close();
    server.close();
  }
}

reportSize();
await reportCpu();
if (!args.includes('--skip-latency')) await reportLatencies();
