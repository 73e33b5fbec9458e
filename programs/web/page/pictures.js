// The screen: pictures wait, stamped with their moments, until the sound reaches them.
import { tell } from './events.js';
import { page } from './page_state.js';
import { dueCycle } from './screen.js';
import { TIMER_CLOCK_HZ } from './show_time.js';

const BLINK_HALF_MS = 228;          // text blinks about twice a second
// Pictures made ahead wait for the sound to reach them: up to 2 s of them, one a display frame.
const MAX_WAITING_PICTURES = 120;
const MAX_SPARE_BUFFERS = 32;

// The moment due by the audio clock, in cycles; -1 while nothing plays.
function dueNow() {
  return page.sound ? dueCycle(page.sound.heardCycle()) : -1;
}

export class Pictures {
  // `screen`: the canvas screen they are drawn on.
  constructor(screen) {
    this.screen = screen;
    this.waiting = [];
    this.current = null;
    this.newest = null;  // the newest picture made, whose end is not known yet
    this.spareBuffers = [];
    this.hiddenPhase = false;
    this.blinkTimer = null;
    this.presentTimer = null;
    this.presentAtMs = 0;
    this.blinkStartMs = performance.now();
  }

  // A new run: nothing of the last one is shown any more.
  reset() {
    this.waiting = [];
    this.current = null;
    this.newest = null;
    if (this.presentTimer !== null) clearTimeout(this.presentTimer);
    this.presentTimer = null;
    if (this.blinkTimer) clearTimeout(this.blinkTimer);
    this.blinkTimer = null;
    this.blinkStartMs = performance.now();
  }

  // A picture the module made, shown from `cycle` on: its bytes are copied out of the
  // module's memory.
  add(cycle, width, height, rgba, blinked) {
    if (this.newest) {
      this.unseenFrom(cycle);
      tell('picture-ended', this.newest);
    }
    this.newest = {
      cycle, width, height, until: Infinity,
      rgba: this.copyOf(rgba),
      blinked: blinked ? this.copyOf(blinked) : null,
    };
    this.push(this.newest);
    if (page.session?.paused) this.showFirstNow();
  }

  // The newest picture stops being seen at `cycle`.
  unseenFrom(cycle) {
    if (this.newest) this.newest.until = Math.min(this.newest.until, cycle);
  }

  push(picture) {
    if (this.waiting.length >= MAX_WAITING_PICTURES) {
      this.recycle(this.waiting.pop());
      tell('picture-dropped', picture);
    }
    this.waiting.push(picture);
    this.schedule();
  }

  // Wakes when the next picture comes due by the audio clock; the worklet's reports look too.
  schedule() {
    if (this.waiting.length === 0 || !page.sound || page.session?.paused) return;  // paused, nothing comes due
    const heard = dueNow();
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
    this.presentDue(dueNow());
  }

  presentDue(heardCycle) {
    let due = null;
    // A run's first picture shows once its sound plays, not once that has come out of the
    // speaker: a start or a seek is answered at once.
    if (!this.current && heardCycle >= 0 && this.waiting.length > 0) heardCycle = Math.max(heardCycle, this.waiting[0].cycle);
    while (this.waiting.length > 0 && this.waiting[0].cycle <= heardCycle) {
      this.recycle(due);
      due = this.waiting.shift();
    }
    this.schedule();
    if (!due) return;
    if (this.current !== due) this.recycle(this.current);
    this.current = due;
    this.draw();
    this.shown();
    this.blink();
  }

  // A picture of the run has been put on the screen; the first of a session has its scenes
  // learned, after it is drawn and outside the run's own turn.
  shown() {
    tell('shown', this.current);
    const session = page.session;
    if (session && !session.surveyed) {
      session.surveyed = true;
      setTimeout(() => tell('first-shown', session), 0);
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
    this.screen.show(pixels, picture.width, picture.height);
  }

  blink() {
    if (!this.current?.blinked || page.session?.paused) {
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

  // Pictures' bytes go into buffers used again once their picture is gone, so that a show of
  // many pictures does not keep the allocator busy.
  copyOf(bytes) {
    const index = this.spareBuffers.findIndex((buffer) => buffer.length === bytes.length);
    const copy = index >= 0 ? this.spareBuffers.splice(index, 1)[0] : new Uint8ClampedArray(bytes.length);
    copy.set(bytes);
    return copy;
  }

  recycle(picture) {
    if (!picture || picture === this.newest || this.spareBuffers.length >= MAX_SPARE_BUFFERS) return;
    this.spareBuffers.push(picture.rgba);
    if (picture.blinked) this.spareBuffers.push(picture.blinked);
  }
}
