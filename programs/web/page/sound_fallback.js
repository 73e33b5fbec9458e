// The sound's last step where there is no audio worklet (a page that is not a secure context:
// plain http from any host but this one): the same ring, filled on the page's own thread by a
// script processor, block by block. It offers what the worklet's node does: a port for the
// page's messages and the ring's reports, connect and disconnect.
import { SoundRing } from './sound_ring.js';

// 85 ms at 48 kHz: the browser asks for each block one block ahead, so this rides out the
// page's longer tasks (a seek's run, the survey) without a gap.
const BLOCK_FRAMES = 4096;

export class FallbackSoundNode {
  constructor(context, { startSample = 0, record = false } = {}) {
    this.rate = context.sampleRate;
    this.ring = new SoundRing(this.rate, { startSample, record });
    this.port = {
      onmessage: null,
      postMessage: (message) => {
        const answer = this.ring.receive(message);
        if (answer) this.answer(answer);
      },
    };
    this.node = context.createScriptProcessor(BLOCK_FRAMES, 1, 1);
    this.node.onaudioprocess = (event) => this.fill(event);
  }

  answer(message) {
    queueMicrotask(() => this.port.onmessage?.({ data: message }));
  }

  fill(event) {
    const out = event.outputBuffer.getChannelData(0);
    const plays = event.playbackTime;
    // The blocks follow on from each other whatever the clock says of them: its times wander
    // (by render quanta in Firefox, by more around a pause), and a block the browser did not
    // ask for while the page was busy was not heard either. The reports carry the clock's
    // time of each block, so the pictures follow the sound wherever it is.
    const first = this.ring.position;
    const report = this.ring.render(out);
    if (report === false) {
      out.fill(0);
      return;
    }
    if (report) {
      // The playhead told is the block's first sample (as it starts to play) or the one after
      // it (once the block has played).
      const { reported: position, underruns } = this.ring;
      const time = plays + (position - first) / this.rate;
      this.answer({ type: report, position, time, underruns });
    }
  }

  connect(destination) {
    this.node.connect(destination);
  }

  disconnect() {
    this.node.onaudioprocess = null;
    this.node.disconnect();
  }
}
