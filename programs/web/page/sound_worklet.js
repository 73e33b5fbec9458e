// The sound's last step: plays the samples that the simulation sends ahead of time from a
// small ring, and tells the page where the playhead is. Samples are numbered from the show's
// start; the playhead moves on with the audio clock whether or not a sample is there, so a
// page that falls behind never makes the sound late, and a sample that comes too late is
// dropped.
const RING_SAMPLES = 1 << 15;            // about 0.7 s at 48 kHz, well above the simulation's lead
const REPORT_EVERY_FRAMES = 1024;        // a report about every 21 ms at 48 kHz
const START_HELD = 0.05;                 // seconds of sound held before playing starts

class QuibSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const settings = options.processorOptions ?? {};
    this.ring = new Int16Array(RING_SAMPLES);
    this.position = settings.startSample ?? 0;  // the next sample to play
    this.heldFrom = this.position;             // the ring holds samples heldFrom .. heldEnd
    this.heldEnd = this.position;
    this.startHeld = Math.round(sampleRate * START_HELD);
    this.playing = false;
    this.endSample = null;
    this.ended = false;
    this.underruns = 0;                        // render quanta that ran short of samples
    this.sinceReport = 0;
    this.recording = settings.record ? [] : null;
    this.port.onmessage = (event) => this.receive(event.data);
  }

  receive(message) {
    if (message.type === 'samples') {
      this.hold(message.samples, message.first);
    } else if (message.type === 'end') {
      this.endSample = message.end;
    } else if (message.type === 'recording') {
      const samples = this.recorded();
      this.port.postMessage({ type: 'recording', samples }, [samples.buffer]);
    }
  }

  hold(samples, first) {
    let from = 0;
    if (first < this.position) from = Math.min(samples.length, this.position - first);  // too late
    if (from === samples.length) return;
    const start = first + from;
    if (start !== this.heldEnd) this.heldFrom = start;  // a gap: what was held before is gone
    for (let i = from; i < samples.length; ++i) this.ring[(first + i) & (RING_SAMPLES - 1)] = samples[i];
    this.heldEnd = first + samples.length;
    this.heldFrom = Math.max(this.heldFrom, this.heldEnd - RING_SAMPLES);
  }

  recorded() {
    const chunks = this.recording ?? [];
    const total = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
    const all = new Int16Array(total);
    let at = 0;
    for (const chunk of chunks) {
      all.set(chunk, at);
      at += chunk.length;
    }
    this.recording = this.recording ? [] : null;
    return all;
  }

  report(type) {
    this.port.postMessage({ type, position: this.position, time: currentTime, underruns: this.underruns });
    this.sinceReport = 0;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (this.ended) return true;
    if (!this.playing) {
      const held = this.heldEnd - Math.max(this.heldFrom, this.position);
      if (held < this.startHeld && this.endSample === null) return true;
      this.playing = true;
      this.report('started');
    }
    let short = false;
    let played = null;
    for (let i = 0; i < out.length; ++i) {
      const at = this.position;
      if (this.endSample !== null && at >= this.endSample) break;
      if (at >= this.heldFrom && at < this.heldEnd) {
        const sample = this.ring[at & (RING_SAMPLES - 1)];
        out[i] = sample / 32768;
        if (this.recording) (played ??= []).push(sample);
      } else {
        short = true;
      }
      this.position = at + 1;
    }
    if (played) this.recording.push(Int16Array.from(played));
    if (short && this.endSample === null) ++this.underruns;
    this.sinceReport += out.length;
    if (this.endSample !== null && this.position >= this.endSample) {
      this.ended = true;
      this.report('ended');
    } else if (this.sinceReport >= REPORT_EVERY_FRAMES) {
      this.report('playhead');
    }
    return true;
  }
}

registerProcessor('quib-sound', QuibSound);
