// The seek bar: a slider over the show's length with its scenes marked. A pointer or a finger
// drags it, naming the scene and the time under it, and seeks where it lets go; the keyboard
// operates it while it has the focus; a screen reader hears the time and the scene.
const SNAP_PX = { mouse: 6, pen: 8, touch: 14 };  // this close to a mark, the mark is meant
const KEY_STEP_SECONDS = 5;

export class SeekBar {
  // `describe(tick)` answers { time: "1:23", scene: "greeting cycle 2" or null }; `seek(tick)`
  // moves the show; `jump(action)` is the page's own scene and start jumps.
  constructor(track, { describe, seek, jump, ticksPerSecond }) {
    this.track = track;
    this.fill = track.querySelector('#track-fill');
    this.marks = track.querySelector('#marks');
    this.label = track.querySelector('#seek-label');
    this.describe = describe;
    this.seek = seek;
    this.jump = jump;
    this.ticksPerSecond = ticksPerSecond;
    this.lengthTick = null;
    this.scenes = [];
    this.dragging = null;  // the pointer dragging the bar, and the tick under it
    track.addEventListener('pointerdown', (event) => this.press(event));
    track.addEventListener('pointermove', (event) => this.move(event));
    track.addEventListener('pointerup', (event) => this.release(event));
    track.addEventListener('pointercancel', () => this.cancel());
    track.addEventListener('pointerleave', () => { if (!this.dragging) this.hideLabel(); });
  }

  setScenes(scenes, lengthTick) {
    this.scenes = scenes;
    this.lengthTick = lengthTick || null;
    this.marks.replaceChildren();
    if (!this.lengthTick) return;
    for (const scene of scenes) {
      const mark = document.createElement('span');
      mark.className = 'mark';
      mark.style.left = `${(100 * scene.tick) / this.lengthTick}%`;
      mark.title = `${scene.name} — ${this.describe(scene.tick).time}`;
      mark.dataset.tick = scene.tick;
      this.marks.append(mark);
    }
  }

  // What the bar shows: idle (no show), or the tick being watched of `lengthText`.
  show({ active, at = 0, lengthText = '–:––' }) {
    const track = this.track;
    track.setAttribute('aria-disabled', String(!active));
    track.tabIndex = active ? 0 : -1;
    track.setAttribute('aria-valuemin', '0');
    const seconds = (tick) => Math.floor(tick / this.ticksPerSecond);
    track.setAttribute('aria-valuemax', String(this.lengthTick ? seconds(this.lengthTick) : 0));
    track.setAttribute('aria-valuenow', String(active ? seconds(at) : 0));
    if (!active) {
      track.setAttribute('aria-valuetext', 'no show playing');
      this.fill.style.width = '0';
      return;
    }
    const { time, scene } = this.describe(at);
    track.setAttribute('aria-valuetext', `${time} of ${lengthText}${scene ? `, ${scene}` : ''}`);
    if (!this.dragging) this.fill.style.width = this.lengthTick ? `${(100 * Math.min(at, this.lengthTick)) / this.lengthTick}%` : '0';
  }

  // The tick under a pointer, snapped to a mark close by.
  tickAt(event) {
    const box = this.track.getBoundingClientRect();
    const x = Math.min(box.width, Math.max(0, event.clientX - box.left));
    const snap = SNAP_PX[event.pointerType] ?? SNAP_PX.mouse;
    let best = null;
    for (const scene of this.scenes) {
      const distance = Math.abs((scene.tick / this.lengthTick) * box.width - x);
      if (distance <= snap && (!best || distance < best.distance)) best = { tick: scene.tick, distance };
    }
    return best ? best.tick : Math.round((x / box.width) * this.lengthTick);
  }

  showLabel(tick) {
    const { time, scene } = this.describe(tick);
    this.label.textContent = scene ? `${scene} — ${time}` : time;
    this.label.hidden = false;
    const box = this.track.getBoundingClientRect();
    const half = this.label.offsetWidth / 2;
    const x = (tick / this.lengthTick) * box.width;
    // Kept inside the window: a name near either end is not cut.
    const left = Math.min(document.documentElement.clientWidth - box.left - half - 4, Math.max(half + 4 - box.left, x));
    this.label.style.left = `${left}px`;
  }

  hideLabel() {
    this.label.hidden = true;
  }

  press(event) {
    if (!this.lengthTick || this.track.getAttribute('aria-disabled') === 'true' || event.button > 0) return;
    event.preventDefault();  // no text selection, no page scroll under the finger
    this.track.setPointerCapture?.(event.pointerId);
    this.dragging = { pointer: event.pointerId, tick: this.tickAt(event) };
    this.preview(this.dragging.tick);
  }

  move(event) {
    if (!this.lengthTick) return;
    if (this.dragging && event.pointerId === this.dragging.pointer) {
      this.dragging.tick = this.tickAt(event);
      this.preview(this.dragging.tick);
    } else if (!this.dragging && event.pointerType === 'mouse') {
      this.showLabel(this.tickAt(event));
    }
  }

  preview(tick) {
    this.fill.style.width = `${(100 * tick) / this.lengthTick}%`;
    this.showLabel(tick);
  }

  release(event) {
    if (!this.dragging || event.pointerId !== this.dragging.pointer) return;
    const { tick } = this.dragging;
    this.dragging = null;
    if (event.pointerType !== 'mouse') this.hideLabel();
    this.track.blur();  // clicked, not operated by keyboard: the page's keys are the page's again
    this.seek(tick);
  }

  cancel() {
    this.dragging = null;
    this.hideLabel();
  }

  // A key while the bar has the focus: the slider's own keys; answers whether it took it.
  handleKey(event, at) {
    if (event.ctrlKey || event.altKey || event.metaKey || event.shiftKey || !this.lengthTick) return false;
    const step = KEY_STEP_SECONDS * this.ticksPerSecond;
    switch (event.key) {
      case 'ArrowRight': case 'ArrowUp': this.seek(Math.min(this.lengthTick, at + step)); return true;
      case 'ArrowLeft': case 'ArrowDown': this.seek(Math.max(0, at - step)); return true;
      case 'PageUp': this.jump('next'); return true;
      case 'PageDown': this.jump('previous'); return true;
      case 'Home': this.seek(0); return true;
      case 'End': this.seek(this.lengthTick); return true;
    }
    return false;
  }
}
