// The page's keys and the screen's clicks: F and the controls are the page's own; Tab and the
// like are nobody's; any other key (and a click on the screen) is the show's.
import { help, revealBar, seekBar, toggleFullscreen, toggleHelp } from './control_bar.js';
import { controlOf, isNotAKey, isSliderKey } from './keys.js';
import { panel } from './panel.js';
import { page } from './page_state.js';
import { backToChoice, start } from './run.js';
import { jump, position, togglePause } from './transport.js';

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
  page.keyWaiter?.();
});
// In fullscreen with the bar hidden, a tap shows the bar rather than going to the show.
document.getElementById('stage').addEventListener('pointerdown', (event) => {
  if (document.fullscreenElement && event.pointerType !== 'mouse' &&
      !document.documentElement.classList.contains('bar-shown')) {
    revealBar();
    return;
  }
  revealBar();
  page.keyWaiter?.();
});
