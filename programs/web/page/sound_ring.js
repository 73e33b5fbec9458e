// The sound's last step, wherever it runs (the audio worklet, or the page's own fallback):
// plays the samples that the simulation sends ahead of time from a small ring, and says where
// the playhead is. Samples are numbered from the show's start; the playhead moves on with each
// block played whether or not a sample is there, so a page that falls behind never makes the
// sound late, and a sample that comes too late is dropped.
// The name that the audio worklet's processor is registered by (sound_worklet.js) and made by
// (sound_output.js).
export const SOUND_PROCESSOR = 'quib-sound';
// A report about every 170 ms at 48 kHz: each wakes the simulation to make the sound up to the
// next (the slice in platform/web/web_host.cpp).
export const REPORT_EVERY_FRAMES = 8192;
const START_HELD = 0.05;                   // seconds of sound held before playing starts
const RECORDED_RUN_SAMPLES = 1 << 16;      // the test recording's pieces grow to this size

export class SoundRing {
  constructor(rate, { startSample = 0, record = false } = {}) {
    // Four seconds of sound or a little more (a power of two), well above the simulation's
    // longest lead (2 s).
    this.ringSamples = 1 << Math.ceil(Math.log2(4 * rate));
    this.ring = new Int16Array(this.ringSamples);
    this.position = startSample;              // the next sample to play
    this.heldFrom = this.position;            // the ring holds samples heldFrom .. heldEnd
    this.heldEnd = this.position;
    this.startHeld = Math.round(rate * START_HELD);
    this.playing = false;
    this.endSample = null;
    this.ended = false;
    this.underruns = 0;                       // blocks that ran short of samples
    this.sinceReport = 0;
    this.reported = this.position;            // the playhead that the last report tells
    this.recording = record ? [] : null;
  }

  // A message from the page; the answer to one that asks, else null.
  receive(message) {
    if (message.type === 'samples') this.hold(message.samples, message.first);
    else if (message.type === 'end') this.endSample = message.end;
    else if (message.type === 'stop') this.ended = true;
    else if (message.type === 'recording') return { type: 'recording', recording: this.recorded() };
    return null;
  }

  hold(samples, first) {
    let from = 0;
    if (first < this.position) from = Math.min(samples.length, this.position - first);  // too late
    if (from === samples.length) return;
    const start = first + from;
    if (start !== this.heldEnd) this.heldFrom = start;  // a gap: what was held before is gone
    for (let i = from; i < samples.length; ++i) this.ring[(first + i) & (this.ringSamples - 1)] = samples[i];
    this.heldEnd = first + samples.length;
    this.heldFrom = Math.max(this.heldFrom, this.heldEnd - this.ringSamples);
  }

  // The samples played, as runs of consecutive sample numbers: where each begins, and all of
  // them one after the other.
  recorded() {
    const runs = this.recording ?? [];
    const total = runs.reduce((sum, run) => sum + run.samples.length, 0);
    const samples = new Int16Array(total);
    const starts = [];
    let at = 0;
    for (const run of runs) {
      samples.set(run.samples, at);
      const last = starts.at(-1);
      if (last && last.first + last.length === run.first) last.length += run.samples.length;
      else starts.push({ first: run.first, at, length: run.samples.length });
      at += run.samples.length;
    }
    if (this.recording) this.recording = [];
    return { samples, starts };
  }

  keep(first, samples) {
    const last = this.recording.at(-1);
    if (last && last.first + last.samples.length === first && last.samples.length < RECORDED_RUN_SAMPLES) {
      const joined = new Int16Array(last.samples.length + samples.length);
      joined.set(last.samples);
      joined.set(samples, last.samples.length);
      last.samples = joined;
    } else {
      this.recording.push({ first, samples: Int16Array.from(samples) });
    }
  }

  // Fills `out` (floats) with the next samples. Answers what to report: null, 'started',
  // 'playhead' or 'ended' (`reported` is then the playhead to tell: the block's first sample
  // when playing starts, else the sample after the block); false once the ring is done.
  render(out) {
    if (this.ended) return false;
    let started = false;
    const blockStart = this.position;
    if (!this.playing) {
      const held = this.heldEnd - Math.max(this.heldFrom, this.position);
      if (held < this.startHeld && this.endSample === null) {
        out.fill(0);
        return null;
      }
      this.playing = true;
      started = true;
    }
    let short = false;
    let played = null;
    let playedFrom = 0;
    for (let i = 0; i < out.length; ++i) {
      const at = this.position;
      if (this.endSample !== null && at >= this.endSample) {
        out.fill(0, i);
        break;
      }
      if (at >= this.heldFrom && at < this.heldEnd) {
        const sample = this.ring[at & (this.ringSamples - 1)];
        out[i] = sample / 32768;
        if (this.recording) {
          if (played && playedFrom + played.length !== at) {
            this.keep(playedFrom, played);
            played = null;
          }
          if (!played) {
            played = [];
            playedFrom = at;
          }
          played.push(sample);
        }
      } else {
        out[i] = 0;
        short = true;
      }
      this.position = at + 1;
    }
    if (played) this.keep(playedFrom, played);
    if (short && this.endSample === null) ++this.underruns;
    this.reported = this.position;
    if (this.endSample !== null && this.position >= this.endSample) {
      this.ended = true;
      return 'ended';
    }
    if (started) {
      this.reported = blockStart;
      this.sinceReport = 0;
      return 'started';
    }
    this.sinceReport += out.length;
    if (this.sinceReport < REPORT_EVERY_FRAMES) return null;
    this.sinceReport = 0;
    return 'playhead';
  }
}
