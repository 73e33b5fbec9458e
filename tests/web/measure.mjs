// Measures the page by hand (not a test): the module's size gzipped, the time from the start
// click to the first picture, the survey's time, seeks to the end of the VGA show (request to
// first new picture), the processor time while paused, the processor time of all of Chromium's processes over a whole
// CGA show, and a whole VGA show run flat out in the page as times real time.
// Usage: node tests/web/measure.mjs build/web [--skip-cga]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, open, serve } from './harness.mjs';

const webRoot = path.resolve(process.argv[2] ?? 'build/web');
const skipCga = process.argv.includes('--skip-cga');
const CLOCK = '12:34:56.78';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const gzipped = (name) => zlib.gzipSync(fs.readFileSync(path.join(webRoot, name)), { level: 9 }).length;
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const moduleBytes = gzipped('quib.wasm') + gzipped('quib.js');
// The page's own files: every script, style and page beside the module's.
const glueBytes = fs.readdirSync(webRoot).filter((name) => /\.(js|html|css)$/.test(name) && name !== 'quib.js')
  .reduce((sum, name) => sum + gzipped(name), 0);
console.log(`module gzipped: wasm ${kb(gzipped('quib.wasm'))} + js ${kb(gzipped('quib.js'))} = ${kb(moduleBytes)}; ` +
            `the page's own files ${kb(glueBytes)} more`);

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

const server = await serve(webRoot);
try {
  const { browser, close } = await launch();
  try {
    const firsts = [];
    for (let i = 0; i < 5; ++i) {
      const { page } = await open(browser, `${server.url}?show=cga&clock=${CLOCK}&test=1`);
      await page.click('#start');
      while ((await page.evaluate(() => quibTest.firstPictureMs)) === null) await sleep(20);
      firsts.push(await page.evaluate(() => quibTest.firstPictureMs));
      await page.close();
    }
    firsts.sort((a, b) => a - b);
    console.log(`click to first picture: ${firsts.map((ms) => ms.toFixed(1)).join(', ')} ms (median ${firsts[2].toFixed(1)})`);

    {
      // Seeks to the end of the VGA show, each from early in it: a replay of the whole show.
      const { page } = await open(browser, `${server.url}?show=vga&clock=${CLOCK}&test=1`);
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
      seeks.sort((a, b) => a - b);
      console.log(`VGA survey ${surveyMs.toFixed(1)} ms; seek to the end, request to first picture: ` +
                  `${seeks.map((ms) => ms.toFixed(1)).join(', ')} ms (median ${seeks[3].toFixed(1)})`);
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
    }

    const { page } = await open(browser, `${server.url}?show=vga&clock=${CLOCK}&test=1&from=1000000000`);
    await page.click('#start');
    while ((await page.evaluate(() => quibTest.runs.length)) === 0) await sleep(20);
    const run = await page.evaluate(() => quibTest.runs[0]);
    console.log(`VGA show flat out in the page: ${run.seconds.toFixed(2)} s of show in ${(run.wallMs / 1000).toFixed(3)} s, ` +
                `${(run.seconds / (run.wallMs / 1000)).toFixed(0)} times real time`);
    await page.close();
  } finally {
    await close();
  }

  if (!skipCga) {
    // A fresh browser without the test hook, so that only the page's own work is measured.
    const { browser, close } = await launch();
    try {
      const { page } = await open(browser, `${server.url}?show=cga&clock=${CLOCK}`);
      const pid = browser.process().pid;
      const before = cpuTicks(pid);
      const start = Date.now();
      await page.click('#start');
      while (!(await page.$eval('#message', (m) => !m.hidden))) await sleep(500);
      const wallS = (Date.now() - start) / 1000;
      const cpuS = (cpuTicks(pid) - before) / 100;
      console.log(`whole CGA show: ${cpuS.toFixed(2)} s of processor time over ${wallS.toFixed(1)} s, ` +
                  `${((100 * cpuS) / wallS).toFixed(2)} % of a core (all of Chromium's processes)`);
    } finally {
      await close();
    }
  }
} finally {
  server.close();
}

// For scale: a page that only plays silence through an AudioWorklet, over 30 s.
{
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quib-baseline-'));
  fs.writeFileSync(path.join(folder, 'silence.js'),
    "registerProcessor('silence', class extends AudioWorkletProcessor { process() { return true; } });");
  fs.writeFileSync(path.join(folder, 'index.html'), `<!doctype html><link rel="icon" href="data:,"><button id="start">go</button><script>
    document.getElementById('start').onclick = async () => {
      const context = new AudioContext({ latencyHint: 'playback' });
      await context.audioWorklet.addModule('silence.js');
      new AudioWorkletNode(context, 'silence', { numberOfInputs: 0, outputChannelCount: [1] }).connect(context.destination);
    };
    document.body.dataset.ready = '1';</script>`);
  const baseline = await serve(folder);
  const { browser, close } = await launch();
  try {
    const { page } = await open(browser, baseline.url);
    const pid = browser.process().pid;
    await page.click('#start');
    await sleep(1000);
    const before = cpuTicks(pid);
    await sleep(30000);
    const cpuS = (cpuTicks(pid) - before) / 100;
    console.log(`for scale, a page that only plays silence through a worklet: ${((100 * cpuS) / 30).toFixed(2)} % of a core`);
  } finally {
    await close();
    baseline.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}
