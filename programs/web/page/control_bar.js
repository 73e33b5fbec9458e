// The control bar under the screen: play and pause, the time, the seek bar, the volume, the
// help, the choice and fullscreen; in fullscreen it hides until wanted.
import { page } from './page_state.js';
import { PROGRAM_NAMES } from './query.js';
import { backToChoice } from './run.js';
import { SeekBar } from './seek_bar.js';
import { minutesAndSeconds, PLAYER_TICK_CYCLES, TICKS_PER_SECOND, TIMER_CLOCK_HZ } from './show_time.js';
import { jump, position, sceneOf, seek, togglePause } from './transport.js';

const BAR_SHOWN_MS = 3000;          // in fullscreen, a tap shows the bar this long

export const bar = document.getElementById('bar');
export const volumeControl = document.getElementById('volume');
export const help = document.getElementById('help');
const playButton = document.getElementById('play');
const chooseButton = document.getElementById('choose');
const timeText = document.getElementById('time');
let clockTimer = null;

export const seekBar = new SeekBar(document.getElementById('track'), {
  describe: (tick) => ({ time: minutesAndSeconds(tick * PLAYER_TICK_CYCLES), scene: sceneOf(tick)?.name ?? null }),
  seek: (tick) => seek(tick),
  jump: (action) => jump(action),
  ticksPerSecond: TICKS_PER_SECOND,
});

export function showControls() {
  const { session } = page;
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
  const scene = sceneOf(at);
  const lengthText = length === undefined ? '–:––' : minutesAndSeconds(session.survey.lengthCycles);
  const time = `${minutesAndSeconds(at * PLAYER_TICK_CYCLES)} / ${lengthText}`;
  if (timeText.textContent !== time) timeText.textContent = time;
  timeText.title = scene ? scene.name : '';
  // The tab's title names the show, the scene and a pause, not the time: a new title costs
  // the browser's own window a repaint, too much to pay each second.
  const title = [PROGRAM_NAMES[session.show], scene?.name, paused ? 'paused' : null].filter(Boolean).join(' — ');
  if (document.title !== title) document.title = title;
  seekBar.show({ active: true, at, lengthText });
  if (playing && !paused) {
    const intoSecondMs = (((at * PLAYER_TICK_CYCLES) % TIMER_CLOCK_HZ) * 1000) / TIMER_CLOCK_HZ;
    clockTimer = setTimeout(showControls, Math.max(100, 1000 - intoSecondMs + 30));
  }
}

export function drawMarks() {
  seekBar.setScenes(page.session?.survey?.scenes ?? [], page.session?.survey?.lengthTick);
}

playButton.addEventListener('click', togglePause);
chooseButton.addEventListener('click', backToChoice);
// Clicked with the pointer, a control lets go of the focus, so that the page's keys are the
// page's again; reached by the keyboard, it keeps it (and a slider its arrows).
for (const control of bar.querySelectorAll('button, input'))
  control.addEventListener('pointerup', () => setTimeout(() => control.blur(), 0));
volumeControl.addEventListener('input', () => {
  if (page.volume) page.volume.gain.value = Number(volumeControl.value);
  volumeControl.setAttribute('aria-valuetext', `${Math.round(100 * Number(volumeControl.value))} %`);
});

// The help is a dialog: opened, it takes the focus; closed by the keyboard, it gives the
// focus back to where it was; closed by a click or a tap, it lets go of it, so that the
// page's keys are the page's.
let helpOpener = null;
export function toggleHelp(open = help.hidden, { byPointer = false } = {}) {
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

export function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
}

// In fullscreen the bar hides; a tap, a move of the mouse or the keyboard's focus on it shows
// it for a while.
let barTimer = null;
export function revealBar() {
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
document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
