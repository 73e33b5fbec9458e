// The page as people open and operate it: from disk, with odd query values, on a slow line, by
// keyboard alone, through a screen reader's tree, on a phone.
// Usage: node access_test.mjs CASE [--browser chromium|firefox] --web WEB --out DIR
//   from-disk  opened as a file: the panel says at once how to serve it
//   query      ?show= and ?clock= values, understood or said plainly before Start
//   loading    on a slow line the panel shows how far the download is
//   keys       Tab and the modifiers start nothing; the keys work whatever was clicked; the
//              seek bar and the volume by keyboard; back to the choice (bar and Escape)
//   a11y       the accessibility tree (Chromium): the seek bar's value text, play/pause, help
//   phone      390 x 844 and 844 x 390 by touch: targets, boxes, help, dragging, fullscreen
import fs from 'node:fs';
import path from 'node:path';
import { fail, launch, noProblems, open, runMain, serve, sleep, until } from './harness.mjs';

const CLOCK = '12:34:56.78';
const MIN_TARGET_PX = 44;
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  if (at < 0 || at + 1 >= args.length) {
    if (fallback !== undefined) return fallback;
    fail(`${name} is needed`);
  }
  return args[at + 1];
};
const testCase = args[0];
const browserName = option('--browser', 'chromium');
const webRoot = path.resolve(option('--web'));
const outDir = path.resolve(option('--out'));
fs.mkdirSync(outDir, { recursive: true });

const boxOf = (page, selector) => page.$eval(selector, (element) => {
  const r = element.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height, right: r.right, bottom: r.bottom };
});

function within(box, area, what) {
  const slack = 0.5;
  if (box.x < area.x - slack || box.y < area.y - slack || box.right > area.right + slack || box.bottom > area.bottom + slack)
    fail(`${what} at ${JSON.stringify(box)} is outside ${JSON.stringify(area)}`);
}

// The area above the control bar.
async function aboveBar(page) {
  const { width, height } = await page.evaluate(() => ({ width: innerWidth, height: innerHeight }));
  const bar = await boxOf(page, '#bar');
  return { x: 0, y: 0, right: width, bottom: bar.height > 0 ? bar.y : height };
}

async function withBrowser(options, body) {
  const server = await serve(webRoot, [], options.serve ?? {});
  const { browser, close } = await launch({ browser: browserName, ...options.launch });
  try {
    await body(server, browser);
  } finally {
    await close();
    server.close();
  }
}

async function fromDisk() {
  const { browser, close } = await launch({ browser: browserName });
  try {
    const { page } = await open(browser, `file://${webRoot}/index.html`, { ready: false });
    // At once: the classic script has run by the load event.
    const said = await page.$eval('#message', (m) => (m.hidden ? '' : m.textContent));
    const start = await page.$eval('#start', (b) => ({ text: b.textContent, disabled: b.disabled }));
    if (!said.includes('python3 -m http.server') || !said.includes(`${webRoot}/`))
      fail(`opened from disk, the panel says "${said}"`);
    if (!start.disabled || /Loading/.test(start.text)) fail(`opened from disk, the start button is "${start.text}"`);
    within(await boxOf(page, '#panel'), await aboveBar(page), 'the panel');
    await page.screenshot({ path: path.join(outDir, `from-disk-${browserName}.png`) });
    console.log(`from disk: "${said}"; the button says "${start.text}"`);
  } finally {
    await close();
  }
}

// Each query: the show chosen, and the problem said (a pattern), or none.
const QUERIES = [
  ['show=CGA', 'cga', null],
  ['show=QUIBCGAH', 'cga', null],
  ['show=quib_fin', 'vga', null],
  ['show=Vga&clock=23:59:59.9', 'vga', null],
  ['show=nonsense', 'vga', /\?show= takes vga, cga, QUIB_FIN or QUIBCGAH, not “nonsense”/],
  ['clock=25:61:00', 'vga', /\?clock= takes .* not “25:61:00”/],
  ['show=cga&clock=abc', 'cga', /\?clock= takes .* not “abc”/],
  ['clock=12:00:00%00junk', 'vga', /not “12:00:00%00junk”/],
  ['clock=12:00:00.123', 'vga', /not “12:00:00.123”/],
  [`show=${'x'.repeat(4000)}&clock=${'9'.repeat(300)}`, 'vga', /not “x{120}…”.*not “9{120}…”/s],
];

async function queryCase() {
  await withBrowser({}, async (server, browser) => {
    for (const [query, show, problem] of QUERIES) {
      const { page, problems } = await open(browser, `${server.url}?${query}&test=1`);
      const shown = await page.evaluate(() => ({
        show: document.querySelector('input[name=show]:checked').value,
        message: document.getElementById('message').hidden ? '' : document.getElementById('message').textContent,
      }));
      const what = `?${query.slice(0, 40)}`;
      if (shown.show !== show) fail(`${what}: the ${shown.show} show is chosen, not ${show}`);
      if (problem ? !problem.test(shown.message) : shown.message) fail(`${what}: the panel says "${shown.message}"`);
      // However long, the message wraps inside the panel, and the panel inside the window.
      const wraps = await page.$eval('#message', (m) => m.scrollWidth <= m.clientWidth);
      if (!wraps) fail(`${what}: the message is wider than the panel`);
      within(await boxOf(page, '#panel'), await aboveBar(page), `${what}: the panel`);
      if (query.startsWith('show=x')) await page.screenshot({ path: path.join(outDir, 'query-long.png') });
      noProblems(problems, what);
      await page.close();
      console.log(`${what}: ${show}${problem ? `, "${shown.message.slice(0, 90)}"` : ''}`);
    }
    // What a run is given: the show and clock understood, or the visitor's own time.
    for (const [query, show, clock] of [['show=QUIBCGAH&clock=12:00:00', 'cga', '12:00:00'],
                                        ['clock=12:00:00%00junk', 'vga', null]]) {
      const { page } = await open(browser, `${server.url}?${query}&test=1`);
      await page.click('#start');
      await until(page, () => quibTest.session() !== null, 5000, 'the session');
      const session = await page.evaluate(() => quibTest.session());
      if (session.show !== show || (clock ? session.clock !== clock : session.clock.startsWith('12:00:00')))
        fail(`?${query}: the run is of ${session.show} from ${session.clock}`);
      await page.close();
      console.log(`?${query}: the run is of ${session.show} from ${session.clock}`);
    }
  });
}

// A line at 1.5 Mbit/s with 300 ms before each answer.
async function loading() {
  await withBrowser({ serve: { slow: { bytesPerSecond: 1.5e6 / 8, delayMs: 300 } } }, async (server, browser) => {
    const { page, problems } = await open(browser, `${server.url}?test=1`, { ready: false });
    const seen = [];
    const startMs = Date.now();
    for (;;) {
      const state = await page.evaluate(() => ({
        text: document.getElementById('start').textContent,
        value: document.getElementById('loading').value,
        ready: document.body.dataset.ready === '1',
      }));
      if (state.ready) break;
      if (seen.at(-1)?.text !== state.text) seen.push(state);
      if (Date.now() - startMs > 60000) fail(`not ready after a minute; seen ${JSON.stringify(seen)}`);
      await sleep(100);
    }
    const shares = seen.map((s) => /Loading… (\d+) %/.exec(s.text)?.[1]).filter(Boolean).map(Number);
    if (shares.length < 4) fail(`the panel showed only ${JSON.stringify(seen.map((s) => s.text))}`);
    if (shares.some((share, i) => i > 0 && share < shares[i - 1])) fail(`the share went back: ${shares}`);
    if (!(await page.$eval('#loading', (p) => p.hidden))) fail('the loading bar stays once loaded');
    noProblems(problems, 'slow line');
    console.log(`slow line: ready after ${((Date.now() - startMs) / 1000).toFixed(1)} s, showing ${shares.join(', ')} %`);
  });
}

const focused = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);

// Presses Tab until `id` has the focus; answers how many it took.
async function tabTo(page, id, most = 12) {
  for (let presses = 1; presses <= most; ++presses) {
    await page.keyboard.press('Tab');
    if ((await focused(page)) === id) return presses;
  }
  fail(`Tab never reaches #${id}`);
}

async function lastSeek(page, n) {
  await until(page, (n) => quibTest.seeks.length > n, 20000, 'a seek', n);
  return page.evaluate(() => quibTest.seeks.at(-1).tick);
}

async function keys() {
  await withBrowser({}, async (server, browser) => {
    const { page, problems } = await open(browser, `${server.url}?show=cga&clock=${CLOCK}&test=1`);
    // Moving the focus about the start panel starts nothing.
    for (const key of ['Tab', 'Tab', 'Shift', 'Control', 'Alt'])
      await page.keyboard.press(key);
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    await sleep(300);
    if (await page.$eval('#panel', (p) => p.hidden)) fail('Tab or a modifier started the show');

    await page.click('#start');
    await until(page, () => quibTest.survey !== null, 20000, 'the scenes');
    const { scenes } = await page.evaluate(() => quibTest.survey);
    // After a click on the volume, the page's keys are the page's: K pauses, → is the next scene.
    await page.click('#volume');
    const volume = await page.$eval('#volume', (v) => v.value);
    await page.keyboard.press('k');
    await until(page, () => quibTest.paused(), 5000, 'the pause after the volume was clicked');
    await page.keyboard.press('k');
    await until(page, () => !quibTest.paused(), 5000, 'the resume');
    // So too after the help was opened and closed by clicks: Space pauses, and opens nothing.
    await page.click('#help-button');
    await page.click('#help-close');
    await page.keyboard.press(' ');
    await until(page, () => quibTest.paused(), 5000, 'the pause after the help was closed');
    if (!(await page.$eval('#help', (h) => h.hidden))) fail('Space after the help was closed opened it again');
    await page.keyboard.press(' ');
    await until(page, () => !quibTest.paused(), 5000, 'the resume');
    let seeks = await page.evaluate(() => quibTest.seeks.length);
    await page.keyboard.press('ArrowRight');
    const next = await lastSeek(page, seeks);
    if (next !== scenes[1].tick) fail(`→ after the volume was clicked went to ${next}, not ${scenes[1].tick}`);
    if ((await page.$eval('#volume', (v) => v.value)) !== volume) fail('→ after a click moved the volume');

    // The seek bar by keyboard: reached by Tab, its arrows step 5 s, and K is still the page's.
    await page.evaluate(() => document.activeElement?.blur());
    const presses = await tabTo(page, 'track');
    seeks = await page.evaluate(() => quibTest.seeks.length);
    await page.keyboard.press('ArrowRight');
    const stepped = await lastSeek(page, seeks);
    const step = (5 * 1193180) / 2048;
    if (stepped < next + step - 60 || stepped > next + step + 600) fail(`→ on the seek bar went from ${next} to ${stepped}`);
    await page.keyboard.press('k');
    await until(page, () => quibTest.paused(), 5000, 'the pause with the seek bar focused');
    await page.keyboard.press('k');
    // The volume by keyboard keeps its arrows.
    await tabTo(page, 'volume');
    await page.keyboard.press('ArrowLeft');
    const lowered = await page.$eval('#volume', (v) => Number(v.value));
    if (!(lowered < Number(volume))) fail(`← on the focused volume left it at ${lowered}`);
    console.log(`keys: the seek bar is ${presses} Tab presses in; → there went 5 s on to ${stepped}; ` +
                `← on the volume set ${lowered}`);

    // Back to the choice: Escape, then the bar's button; another show then plays.
    await page.keyboard.press('Escape');
    await until(page, () => !document.getElementById('panel').hidden, 5000, 'the panel after Escape');
    if ((await page.evaluate(() => quibTest.session())) !== null) fail('after Escape the session goes on');
    await page.screenshot({ path: path.join(outDir, 'back-to-choice.png') });
    await page.click('input[value=vga]');
    await page.click('#start');
    await until(page, () => quibTest.session()?.show === 'vga' && quibTest.presented.length > 0, 20000, 'the VGA show');
    await page.click('#choose');
    await until(page, () => !document.getElementById('panel').hidden, 5000, 'the panel after the bar button');
    const runs = await page.evaluate(() => quibTest.runs.map((r) => `${r.show} ${r.answer}`));
    if (runs.join() !== 'cga 1,vga 1') fail(`the runs ended ${runs}`);
    if ((await page.$eval('#start', (b) => b.textContent)) !== 'Start') fail('back at the choice, the button is not Start');
    noProblems(problems, 'keys');
    console.log('keys: Escape and the bar\'s button went back to the choice; another show played between');
  });
}

// The accessibility tree's nodes as role, name, value text and whether disabled.
async function axNodes(page) {
  const session = await page.createCDPSession();
  const { nodes } = await session.send('Accessibility.getFullAXTree');
  await session.detach();
  return nodes.filter((n) => !n.ignored).map((n) => {
    const property = (name) => n.properties?.find((p) => p.name === name)?.value?.value;
    return { role: n.role?.value, name: n.name?.value ?? '', value: n.value?.value, valuemax: property('valuemax'),
             disabled: property('disabled') === true };
  });
}

function axFind(nodes, role, name) {
  const found = nodes.find((n) => n.role === role && n.name === name);
  if (!found) fail(`no ${role} "${name}" in the accessibility tree: ${JSON.stringify(nodes.filter((n) => n.role === role))}`);
  return found;
}

async function a11y() {
  if (browserName !== 'chromium') fail('the accessibility tree is read through Chromium');
  await withBrowser({}, async (server, browser) => {
    const { page, problems } = await open(browser, `${server.url}?show=cga&clock=${CLOCK}&test=1`);
    let nodes = await axNodes(page);
    const idle = axFind(nodes, 'slider', 'Seek');
    if (!idle.disabled) fail(`before the show the seek bar is ${JSON.stringify(idle)}`);
    await page.click('#start');
    await until(page, () => quibTest.survey !== null, 20000, 'the scenes');
    await sleep(600);
    nodes = await axNodes(page);
    const seekBar = axFind(nodes, 'slider', 'Seek');
    const length = await page.evaluate(() => Math.floor(quibTest.survey.lengthCycles / 1193180));
    if (seekBar.disabled || seekBar.valuemax !== length || !(seekBar.value >= 0 && seekBar.value <= length))
      fail(`the seek bar is ${JSON.stringify(seekBar)}, the show ${length} s long`);
    // This Chromium's protocol leaves aria-valuetext out of the tree (its valuetext is empty
    // for any ARIA slider), so the text a screen reader reads is taken from the element.
    const seeks = await page.evaluate(() => {
      quibTest.seek(quibTest.survey.scenes[3].tick + 700);
      return quibTest.seeks.length;
    });
    await lastSeek(page, seeks);
    await page.keyboard.press('k');
    await until(page, () => quibTest.paused(), 5000, 'the pause');
    const valueText = await page.$eval('#track', (t) => t.getAttribute('aria-valuetext'));
    const { value: now } = axFind(await axNodes(page), 'slider', 'Seek');
    const clock = (s) => `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
    const scene = await page.evaluate(() => quibTest.survey.scenes.filter((s) => s.tick <= quibTest.screen().heard / 2048).at(-1).name);
    if (valueText !== `${clock(now)} of ${clock(length)}, ${scene}`)
      fail(`the seek bar's value text is "${valueText}", at ${now} s of ${length} in "${scene}"`);
    axFind(nodes, 'button', 'Pause');
    axFind(nodes, 'slider', 'Volume');
    for (const name of ['Keys and controls', 'Choose the show', 'Fullscreen']) axFind(nodes, 'button', name);
    nodes = await axNodes(page);
    axFind(nodes, 'button', 'Play');
    // Tab goes through the bar in its order.
    await page.evaluate(() => document.activeElement?.blur());
    const order = [];
    for (let i = 0; i < 6; ++i) {
      await page.keyboard.press('Tab');
      order.push(await focused(page));
    }
    if (order.join() !== 'play,track,volume,help-button,choose,fullscreen') fail(`Tab goes ${order}`);
    // The help is a dialog that names every control of the bar.
    await page.keyboard.press('?');
    nodes = await axNodes(page);
    axFind(nodes, 'dialog', 'Keys and controls');
    const help = await page.$eval('#help', (h) => h.textContent);
    for (const control of ['play or pause', 'seek bar', 'volume', 'this help', 'back to the choice', 'fullscreen'])
      if (!help.includes(control)) fail(`the help does not name "${control}"`);
    await page.keyboard.press('Escape');
    if (!(await page.$eval('#help', (h) => h.hidden))) fail('Escape leaves the help open');
    if ((await page.evaluate(() => quibTest.session())) === null) fail('Escape closing the help also left the show');
    noProblems(problems, 'a11y');
    console.log(`a11y: seek bar "${valueText}"; play/pause says Pause, then Play; Tab goes ${order}`);
  });
}

// Every control of the bar is a target a finger can hit.
async function checkTargets(page, what) {
  const small = await page.$$eval('#bar button, #bar input, #track, #help-close, #start, #panel label', (all) => all
    .filter((e) => e.getClientRects().length > 0)
    .map((e) => ({ id: e.id || e.textContent.trim().slice(0, 12), ...e.getBoundingClientRect().toJSON() }))
    .filter((b) => b.width < 44 || b.height < 44));
  if (small.length > 0) fail(`${what}: targets under ${MIN_TARGET_PX} px: ${JSON.stringify(small)}`);
}

async function phone() {
  if (browserName !== 'chromium') fail('touch is emulated through Chromium');
  for (const [width, height, name] of [[390, 844, 'portrait'], [844, 390, 'landscape']]) {
    await withBrowser({ launch: { width, height, mobile: true } }, async (server, browser) => {
      const { page, problems } = await open(browser, `${server.url}?show=cga&clock=${CLOCK}&test=1`);
      const what = `${width} x ${height}`;
      within(await boxOf(page, '#panel'), await aboveBar(page), `${what}: the panel`);
      await checkTargets(page, `${what} before the start`);
      await page.screenshot({ path: path.join(outDir, `phone-${name}-start.png`) });
      await page.tap('#start');
      await until(page, () => quibTest.survey !== null && quibTest.presented.length > 0, 20000, 'the scenes');
      await checkTargets(page, `${what} playing`);
      const area = await aboveBar(page);
      within(await boxOf(page, '#screen'), area, `${what}: the screen`);
      // Dragging the seek bar names the scene under the finger, and seeks where it lets go.
      const track = await boxOf(page, '#track');
      const { scenes, lengthTick } = await page.evaluate(() => quibTest.survey);
      const scene = scenes[4];
      const y = track.y + track.height / 2;
      const seeks = await page.evaluate(() => quibTest.seeks.length);
      await page.touchscreen.touchStart(track.x + 5, y);
      const x = track.x + (scene.tick / lengthTick) * track.width + 3;
      // A finger's drag, in steps, held still before it lifts (else the browser takes it for
      // a fling, and the next tap only stops the fling).
      for (let step = 1; step <= 8; ++step) {
        await page.touchscreen.touchMove(track.x + 5 + ((x - track.x - 5) * step) / 8, y);
        await sleep(30);
      }
      await sleep(300);
      const label = await page.$eval('#seek-label', (l) => (l.hidden ? '' : l.textContent));
      if (!label.startsWith(scene.name)) fail(`${what}: dragging over "${scene.name}" the label says "${label}"`);
      within(await boxOf(page, '#seek-label'), { x: 0, y: 0, right: width, bottom: height }, `${what}: the label`);
      await page.screenshot({ path: path.join(outDir, `phone-${name}-dragging.png`) });
      await page.touchscreen.touchEnd();
      const landed = await lastSeek(page, seeks);
      if (landed !== scene.tick) fail(`${what}: let go on "${scene.name}" (${scene.tick}), the show went to ${landed}`);
      await page.screenshot({ path: path.join(outDir, `phone-${name}-playing.png`) });
      // The help fits above the bar, scrolls if it must, and closes by touch.
      await page.tap('#help-button');
      const helpBox = await boxOf(page, '#help');
      within(helpBox, area, `${what}: the help`);
      within(await boxOf(page, '#help-close'), helpBox, `${what}: the help's Close`);
      within(await boxOf(page, '#help h2'), helpBox, `${what}: the help's heading`);
      const scrolled = await page.$eval('#help', (h) => {
        h.scrollTop = h.scrollHeight;
        return { end: Math.abs(h.scrollTop + h.clientHeight - h.scrollHeight) <= 1, tall: h.scrollHeight > h.clientHeight };
      });
      if (!scrolled.end) fail(`${what}: the help does not scroll to its end`);
      await page.screenshot({ path: path.join(outDir, `phone-${name}-help.png`) });
      within(await boxOf(page, '#help-close'), helpBox, `${what}: the help's Close, scrolled`);
      await page.tap('#help-close');
      if (!(await page.$eval('#help', (h) => h.hidden))) fail(`${what}: Close leaves the help open`);
      // Fullscreen: the bar hides; a tap shows it for a while, and does not go to the show.
      await page.tap('#fullscreen');
      await until(page, () => document.fullscreenElement !== null, 5000, 'fullscreen');
      await until(page, () => document.getElementById('bar').getClientRects().length === 0, 5000, 'the bar hidden');
      await page.tap('#stage');
      await until(page, () => document.getElementById('bar').getClientRects().length > 0, 2000, 'the bar after a tap');
      within(await boxOf(page, '#screen'), await aboveBar(page), `${what}: the screen in fullscreen with the bar`);
      await page.screenshot({ path: path.join(outDir, `phone-${name}-fullscreen-bar.png`) });
      await until(page, () => document.getElementById('bar').getClientRects().length === 0, 6000, 'the bar hidden again');
      noProblems(problems, what);
      console.log(`phone ${what}: boxes in place, targets of ${MIN_TARGET_PX} px or more, ` +
                  `dragging named "${label}", the help ${scrolled.tall ? 'scrolls' : 'fits'}`);
    });
  }
}

const cases = { 'from-disk': fromDisk, query: queryCase, loading, keys, a11y, phone };
await runMain(testCase, browserName, cases);
