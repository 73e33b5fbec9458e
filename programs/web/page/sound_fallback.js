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
    this.anchor = null;  // once playing: a sample and the audio clock's time at which it plays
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
    // A block the browser did not ask for (the page was busy) still passed on the audio
    // clock: the playhead goes where the clock says. The clock's times of the blocks wander a
    // little (by render quanta, in Firefox), so only a block or more missing counts.
    if (this.anchor) {
      const byClock = this.anchor.sample + Math.round((plays - this.anchor.time) * this.rate);
      if (byClock - this.ring.position >= BLOCK_FRAMES / 2) this.ring.moveTo(byClock);
    }
    const first = this.ring.position;
    const report = this.ring.render(out);
    if (report === false) {
      out.fill(0);
      return;
    }
    if (this.ring.playing && !this.anchor) this.anchor = { sample: first, time: plays };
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
