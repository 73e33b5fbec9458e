// The sound: one node a run (the worklet's, or the fallback's), fed by the simulation, whose
// playhead paces it.
import { tell } from './events.js';
import { heardAudioTime } from './screen.js';
import { TIMER_CLOCK_HZ } from './show_time.js';
import { soundNode } from './sound_output.js';

export class Sound {
  // Plays into `output` on `path` from `startSample`; `heard(cycle)` hears each report of the
  // moment being heard. `record`: the node keeps what it plays, for the tests.
  constructor(context, { path, output, startSample, record, heard }) {
    this.context = context;
    this.rate = context.sampleRate;
    this.position = -1;
    this.reportTime = 0;
    this.underruns = 0;
    this.ended = false;
    this.ending = false;
    this.waiters = [];
    this.endWaiters = [];
    this.heard = heard;
    this.node = soundNode(context, path, { startSample, record });
    this.node.port.onmessage = (event) => this.receive(event.data);
    this.node.connect(output);
  }

  receive(report) {
    if (report.type === 'recording') {
      this.gotRecording?.(report.recording);
      return;
    }
    this.position = report.position;
    this.reportTime = report.time;
    this.underruns = report.underruns;
    tell('sound-report', report);
    if (report.type === 'ended') {
      this.ended = true;
      for (const resolve of this.endWaiters.splice(0)) resolve();
    }
    this.waiters = this.waiters.filter(({ sample, resolve }) => {
      if (this.position < sample && !this.ended) return true;
      resolve();
      return false;
    });
    this.heard(this.heardCycle());
  }

  send(samples, first) {
    const copy = samples.slice();
    this.node.port.postMessage({ type: 'samples', first, samples: copy }, [copy.buffer]);
  }

  end(endSample) {
    this.ending = true;
    this.node.port.postMessage({ type: 'end', end: endSample });
  }

  untilPlayhead(sample) {
    if (this.position >= sample || this.ended) return Promise.resolve();
    return new Promise((resolve) => this.waiters.push({ sample, resolve }));
  }

  untilEnded() {
    if (this.ended) return Promise.resolve();
    return new Promise((resolve) => this.endWaiters.push(resolve));
  }

  // Where the playhead is now, by the audio clock since its last report. A report may be of
  // a moment still to come (the fallback fills a block ahead of its playing).
  playheadNow() {
    return this.position + (this.context.currentTime - this.reportTime) * this.rate;
  }

  // The moment being heard now: the last report moved on by the audio clock since, less the
  // output's latency.
  heardCycle() {
    if (this.ended) return Infinity;
    if (this.position < 0) return -1;
    const since = heardAudioTime(this.context) - this.reportTime;
    const sample = Math.max(0, this.position + Math.min(since * this.rate, this.rate));
    return Math.floor((sample * TIMER_CLOCK_HZ) / this.rate);
  }

  recording() {
    return new Promise((resolve) => {
      this.gotRecording = resolve;
      this.node.port.postMessage({ type: 'recording' });
    });
  }

  // Lets every wait go on at once: the run is being stopped.
  release() {
    for (const { resolve } of this.waiters.splice(0)) resolve();
    for (const resolve of this.endWaiters.splice(0)) resolve();
  }

  // The run is over. The port stays open: the test hook may still ask for the recording.
  close() {
    this.release();
    this.node.port.postMessage({ type: 'stop' });
    this.node.disconnect();
  }
}
