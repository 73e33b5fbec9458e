// The canvas the pictures are drawn on, and the clock that times them. In a browser that
// composites in software most of what a show costs is its frames, each a few milliseconds of
// processor time whatever it shows: the canvas hands its frames to the compositor by itself,
// outside the page's own painting, and a picture is drawn only where it differs from what the
// canvas holds, which makes a frame cheaper still.
import { TIMER_CLOCK_HZ } from './show_time.js';

// The output's timestamp is carried on by the page's clock at most this long: longer than any
// device buffer, so that a stalled output is not taken to go on playing.
const CARRY_MS = 100;
// How far ahead of what is heard a picture is drawn.
const DRAW_AHEAD_MS = 4;

// The smallest rectangle holding every pixel where `before` and `after` (RGBA of `width` x
// `height`, as 32-bit words) differ, or null where they are the same.
export function changedRect(before, after, width, height) {
  let top = 0;
  let bottom = height;
  const rowDiffers = (y) => {
    for (let i = y * width, end = i + width; i < end; ++i) if (before[i] !== after[i]) return true;
    return false;
  };
  while (top < bottom && !rowDiffers(top)) ++top;
  if (top === bottom) return null;
  while (!rowDiffers(bottom - 1)) --bottom;
  let left = width;
  let right = 0;
  for (let y = top; y < bottom; ++y) {
    const row = y * width;
    let x = 0;
    while (x < left && before[row + x] === after[row + x]) ++x;
    left = x;
    x = width;
    while (x > right && before[row + x - 1] === after[row + x - 1]) --x;
    right = x;
  }
  return { x: left, y: top, width: right - left, height: bottom - top };
}

export class CanvasScreen {
  // `readable`: the canvas is read back often (the tests), so it stays in memory the page can
  // read without a copy back from elsewhere.
  constructor(canvas, { readable = false } = {}) {
    this.canvas = canvas;
    // Desynchronised, the canvas sends its frames to the compositor itself rather than with the
    // page's own painting: a picture costs one frame of the canvas alone.
    this.context = canvas.getContext('2d', { alpha: false, desynchronized: true, willReadFrequently: readable });
    this.held = null;  // what the canvas holds, as 32-bit words
    this.clear();
  }

  clear() {
    this.context.fillStyle = '#000';
    this.context.fillRect(0, 0, this.canvas.width, this.canvas.height);
    this.held = null;
  }

  // Puts an RGBA picture on the canvas, sized to it.
  show(rgba, width, height) {
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
      this.held = null;
    }
    const words = new Uint32Array(rgba.buffer, rgba.byteOffset, width * height);
    if (!this.held || this.held.length !== words.length) {
      this.context.putImageData(new ImageData(rgba, width, height), 0, 0);
      this.held = words.slice();
      return;
    }
    const rect = changedRect(this.held, words, width, height);
    if (!rect) return;
    this.context.putImageData(new ImageData(rgba, width, height), 0, 0, rect.x, rect.y, rect.width, rect.height);
    for (let y = rect.y; y < rect.y + rect.height; ++y) {
      const from = y * width + rect.x;
      this.held.set(words.subarray(from, from + rect.width), from);
    }
  }

  // The canvas as RGBA.
  read() {
    return this.context.getImageData(0, 0, this.canvas.width, this.canvas.height).data;
  }
}

// The audio clock's moment being heard now, in seconds: the output's own timestamp of what it
// plays, carried on by the page's clock since (the audio clock itself moves on by whole device
// buffers, tens of milliseconds at a time); where the browser gives no timestamp, the audio
// clock less the output's latency.
export function heardAudioTime(context) {
  const stamp = context.getOutputTimestamp?.();
  if (stamp && stamp.performanceTime > 0) {
    const running = context.state === 'running';
    const carryMs = running ? Math.min(Math.max(0, performance.now() - stamp.performanceTime), CARRY_MS) : 0;
    return stamp.contextTime + carryMs / 1000;
  }
  return context.currentTime - (context.outputLatency || context.baseLatency || 0);
}

// The latest moment, in timer cycles, whose picture is due to be drawn when `heardCycle` is
// being heard: a picture drawn now is seen at the next display frame, so one due a little
// later is drawn now too (and its timer, fired at its moment or a fraction of a millisecond
// before it, finds it due).
export function dueCycle(heardCycle) {
  if (heardCycle < 0 || heardCycle === Infinity) return heardCycle;
  return heardCycle + Math.floor((DRAW_AHEAD_MS * TIMER_CLOCK_HZ) / 1000);
}
