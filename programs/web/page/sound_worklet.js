// The sound's last step on the audio thread: the ring, fed by the page's messages, reporting
// the playhead back with the audio clock's time.
import { SOUND_PROCESSOR, SoundRing } from './sound_ring.js';

class QuibSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.ring = new SoundRing(sampleRate, options.processorOptions ?? {});
    this.port.onmessage = (event) => {
      const answer = this.ring.receive(event.data);
      if (answer) this.port.postMessage(answer, [answer.recording.samples.buffer]);
    };
  }

  process(inputs, outputs) {
    const report = this.ring.render(outputs[0][0]);
    if (report === false) return false;  // done: the node may go once the page lets it
    if (report) {
      const { reported: position, underruns } = this.ring;
      this.port.postMessage({ type: report, position, time: currentTime, underruns });
    }
    return true;
  }
}

registerProcessor(SOUND_PROCESSOR, QuibSound);
