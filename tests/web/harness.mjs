// What the page's tests share: a static server of the page's folder, headless Chromium or
// Firefox (over WebDriver BiDi) with a fresh profile, and a record of every console error and
// warning.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

import { puppeteer } from './packages.mjs';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
};

// Serves `root` on a free port of 127.0.0.1; names in `hidden` (compared in lower case) are
// answered 404, as if they were not there. It answers a proxy's requests too (whatever the
// host), and keeps the host and path of each request. `slow`: { bytesPerSecond, delayMs }, a
// slow line: each answer starts after the delay and comes at that rate.
export async function serve(root, hidden = [], { slow = null } = {}) {
  const hide = new Set(hidden.map((name) => name.toLowerCase()));
  const requests = [];
  const server = http.createServer(async (request, response) => {
    const address = new URL(request.url, `http://${request.headers.host ?? 'x'}`);
    requests.push({ host: address.host, path: address.pathname });
    const name = decodeURIComponent(address.pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(root, name);
    if (slow) await new Promise((resolve) => setTimeout(resolve, slow.delayMs));
    if (hide.has(path.basename(name).toLowerCase()) || !file.startsWith(root) ||
        !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404, { 'content-type': 'text/plain' });
      response.end('not found');
      return;
    }
    response.writeHead(200, {
      'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream',
      'content-length': fs.statSync(file).size,
      'cache-control': 'no-store',
    });
    if (!slow) {
      fs.createReadStream(file).pipe(response);
      return;
    }
    const bytes = fs.readFileSync(file);
    const piece = Math.max(1, Math.round(slow.bytesPerSecond / 20));
    for (let at = 0; at < bytes.length && !response.destroyed; at += piece) {
      response.write(bytes.subarray(at, at + piece));
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    response.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  return { url: `http://127.0.0.1:${port}/`, port, requests, close: () => server.close() };
}

// A PulseAudio server of the test's own with a null sink, for a browser that plays through
// one (Firefox has no sound output of its own without a server): its folder holds the socket
// and the runtime files, so that tests running at once never share one.
export async function soundServer() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quib-pa-'));
  const runtime = path.join(folder, 'runtime');
  fs.mkdirSync(path.join(runtime, 'pulse'), { recursive: true, mode: 0o700 });
  const socket = path.join(folder, 'native');
  fs.writeFileSync(path.join(folder, 'server.pa'),
                   `load-module module-native-protocol-unix auth-anonymous=1 socket=${socket}\n` +
                   'load-module module-null-sink sink_name=quib_page rate=48000\nset-default-sink quib_page\n');
  const environment = {
    PATH: process.env.PATH, HOME: folder, XDG_RUNTIME_DIR: runtime, PULSE_RUNTIME_PATH: path.join(runtime, 'pulse'),
    PULSE_STATE_PATH: path.join(folder, 'state'), XDG_CONFIG_HOME: path.join(folder, 'config'),
  };
  // The server ends with the test program, however that ends (setpriv's parent-death signal).
  const daemon = spawn('setpriv', ['--pdeathsig', 'SIGTERM', '--', 'pulseaudio', '--daemonize=no', '-n',
                                   '-F', path.join(folder, 'server.pa'), '--exit-idle-time=-1', '--use-pid-file=no',
                                   '--system=no', '--log-target=stderr'],
                       { env: environment, stdio: ['ignore', 'ignore', fs.openSync(path.join(folder, 'server.log'), 'w')] });
  const address = `unix:${socket}`;
  for (let tries = 0; ; ++tries) {
    try {
      execFileSync('pactl', ['-s', address, 'info'], { stdio: 'ignore', env: environment, timeout: 5000 });
      break;
    } catch (error) {
      if (tries > 100 || daemon.exitCode !== null)
        throw new Error(`the sound server did not start: ${fs.readFileSync(path.join(folder, 'server.log'), 'utf8')}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  const close = () => {
    daemon.kill('SIGTERM');
    fs.rmSync(folder, { recursive: true, force: true });
  };
  return { address, close };
}

export const BROWSERS = { chromium: 'chromium', firefox: 'firefox-esr' };

// The browser's program: QUIB_CHROMIUM or QUIB_FIREFOX, else its name on the PATH.
export function browserPath(name) {
  const override = process.env[`QUIB_${name.toUpperCase()}`];
  if (override) return override;
  for (const dir of (process.env.PATH ?? '').split(':')) {
    const candidate = path.join(dir, BROWSERS[name]);
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error(`${BROWSERS[name]} not found on PATH (QUIB_${name.toUpperCase()} names another)`);
}

// A headless browser with a fresh profile. `proxyPort`: every http request goes through a
// proxy on 127.0.0.1 there, so that a page can be opened under a host name of the test's own
// (not a secure context, as a host on the network is not). `mobile`: a phone's touch screen.
export async function launch({ browser: name = 'chromium', width = 1280, height = 720, proxyPort = null,
                               mobile = false } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `quib-${name}-`));
  const viewport = { width, height, deviceScaleFactor: 1, isMobile: mobile, hasTouch: mobile };
  let browser;
  let sound = null;
  if (name === 'firefox') {
    sound = await soundServer();
    const prefs = {
      'media.autoplay.default': 0,                  // sound without a gesture, as in Chromium
      'media.autoplay.blocking_policy': 0,
      'full-screen-api.allow-trusted-requests-only': false,
      'browser.shell.checkDefaultBrowser': false,
      'datareporting.policy.dataSubmissionEnabled': false,
      'toolkit.telemetry.reportingpolicy.firstRun': false,
    };
    if (proxyPort) {
      Object.assign(prefs, { 'network.proxy.type': 1, 'network.proxy.http': '127.0.0.1',
                             'network.proxy.http_port': proxyPort, 'network.proxy.allow_hijacking_localhost': true,
                             'network.proxy.no_proxies_on': '' });
    }
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: browserPath('firefox'), headless: true, userDataDir: profile,
      extraPrefsFirefox: prefs, args: [`--width=${width}`, `--height=${height}`], defaultViewport: viewport,
      protocolTimeout: 60000,  // a page that hangs (see runCase) is given up within a minute
      env: { ...process.env, PULSE_SERVER: sound.address },
    });
  } else {
    const args = [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=no-user-gesture-required', '--force-color-profile=srgb',
      `--window-size=${width},${height}`,
    ];
    if (proxyPort) args.push(`--proxy-server=http://127.0.0.1:${proxyPort}`, '--proxy-bypass-list=<-loopback>');
    if (process.getuid?.() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
    browser = await puppeteer.launch({
      executablePath: browserPath('chromium'), headless: true, userDataDir: profile, args, defaultViewport: viewport,
    });
  }
  const close = async () => {
    await browser.close();
    sound?.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// A page that keeps every console error and warning, page error and failed request, and the
// address of every request it makes.
export async function open(browser, url, { ready = true } = {}) {
  const page = await browser.newPage();
  const problems = [];
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warn' || m.type() === 'warning')
      problems.push(`console ${m.type()}: ${m.text()} ${m.location()?.url ?? ''}`);
  });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
  await page.goto(url, { waitUntil: 'load' });
  if (ready) await page.waitForSelector('body[data-ready="1"]', { timeout: 30000 });
  // Bytes come out of the page as base64: a long array of numbers is slow to carry over
  // WebDriver BiDi, and stalls the page while it is made.
  await page.evaluate(() => {
    window.testBase64 = (bytes) => {
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(binary);
    };
  });
  return { page, problems, requests };
}

export function fail(text) {
  throw new Error(text);
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Waits until `predicate(arg)`, evaluated in the page, is true. A page that stops answering
// fails the wait as well (with SILENT_PAGE in its message), rather than the protocol's own much
// longer timeout.
export const SILENT_PAGE = 'the page did not answer';
const SILENCE_MS = 30000;
export async function until(page, predicate, timeoutMs, what, arg) {
  const start = Date.now();
  const silenceMs = Math.min(timeoutMs, SILENCE_MS);
  for (;;) {
    let timer;
    const silence = new Promise((resolve) => { timer = setTimeout(() => resolve('silent'), silenceMs); });
    const asked = page.evaluate(predicate, arg);
    asked.catch(() => {});  // a page that never answers is closed later: that rejection is no news
    const answer = await Promise.race([asked, silence]);
    clearTimeout(timer);
    if (answer === 'silent') fail(`${SILENT_PAGE} for ${silenceMs / 1000} s while waiting for ${what}`);
    if (answer) return;
    if (Date.now() - start > timeoutMs) fail(`timed out waiting for ${what}`);
    await sleep(200);
  }
}

// Runs a test case; in Firefox, a case whose page stopped answering runs once more in a new
// browser. Firefox's page can hang in its own audio setup (its main thread waiting on its
// audio thread) when its sound starts on a busy machine: seen about once in ten runs under
// load, before any of the page's own code had run past the AudioContext. A fault of the page
// fails both runs.
// A test program's main: runs the case named `testCase` of `cases` (runCase), says whether it
// passed, sets the exit code, and calls `cleanup` at the end either way. QUIB_TEST_STACK set,
// a failure's stack is written too.
export async function runMain(testCase, browser, cases, cleanup = () => {}) {
  try {
    if (!cases[testCase]) fail(`no test case "${testCase}"; cases: ${Object.keys(cases).join(', ')}`);
    await runCase(testCase, browser, cases[testCase]);
    console.log(`${testCase}: passed`);
  } catch (e) {
    console.error(`${testCase}: FAILED: ${e.message}`);
    if (process.env.QUIB_TEST_STACK) console.error(e.stack);
    process.exitCode = 1;
  } finally {
    cleanup();
  }
}

export async function runCase(name, browser, body) {
  try {
    await body();
  } catch (e) {
    if (browser !== 'firefox' || !(e.message.includes(SILENT_PAGE) || /script\.callFunction timed out/.test(e.message)))
      throw e;
    console.log(`${name}: Firefox stopped answering (${e.message}); once more in a new browser`);
    await body();
  }
}

export function noProblems(problems, what) {
  if (problems.length > 0) fail(`${what}: the page logged\n  ${problems.join('\n  ')}`);
}
