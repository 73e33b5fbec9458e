// The visitor's controls over the show: where it is, a seek, the jumps, pause.
import { showControls } from './control_bar.js';
import { tell } from './events.js';
import { jumpTarget, sceneAt } from './module_bridge.js';
import { page } from './page_state.js';
import { PLAYER_TICK_CYCLES } from './show_time.js';
import { start, stopRun } from './run.js';

// The tick being watched: the one sought while a seek is under way, else the one heard.
export function position() {
  const { session, sound } = page;
  if (!session) return 0;
  if (session.next !== null) return session.next;
  const heard = sound && sound.position >= 0 ? sound.heardCycle() : -1;
  const length = session.survey?.lengthTick ?? Infinity;
  if (heard === Infinity) return session.survey?.lengthTick ?? session.runFrom;
  if (heard < 0) return session.runFrom;
  // Until the run's first sample reaches the ear, the tick watched is the one it starts from.
  return Math.min(length, Math.max(session.runFrom, Math.floor(heard / PLAYER_TICK_CYCLES)));
}

// The scene the show is in at `tick`, once the scenes are known; else null.
export function sceneOf(tick) {
  return page.session ? sceneAt(tick, page.session.survey) : null;
}

// Moves the show to `tick`: the run going now stops, and a new one runs from the start to
// there unseen and unheard, then live. A seek asked for while one is under way replaces it.
export function seek(tick) {
  const { session } = page;
  if (!session || tick === null) return;
  tick = Math.max(0, Math.round(tick));
  tell('seek', tick);
  if (session.over) {
    start(null, tick);
    return;
  }
  session.next = tick;
  stopRun();
  showControls();
}

// A jump ("next", "previous", "forward", "back" or "restart") from where the show is.
export function jump(action) {
  if (page.session) seek(jumpTarget(action, position(), page.session.survey));
}

export async function togglePause() {
  const { session, context } = page;
  if (!session || session.over || !context) return;
  session.paused = !session.paused;
  tell('pause-toggled', session.paused);
  if (session.paused) await context.suspend();
  else await context.resume();
  page.pictures.blink();
  page.pictures.schedule();
  showControls();
}
