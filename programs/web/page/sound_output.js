// Which way the sound reaches the speakers: the audio worklet where the browser offers one
// (a secure context), else the script processor fallback. Both play the same samples.
import { FallbackSoundNode } from './sound_fallback.js';
import { SOUND_PROCESSOR } from './sound_ring.js';

export const SOUND_PATHS = { worklet: 'worklet', fallback: 'script-processor' };

// Readies `context` for the show's sound; answers the path taken.
export async function prepareSound(context) {
  if (typeof AudioWorkletNode === 'function' && context.audioWorklet) {
    try {
      await context.audioWorklet.addModule('sound_worklet.js');
      return SOUND_PATHS.worklet;
    } catch (error) {
      console.info(`the audio worklet did not load (${error?.message ?? error}): the fallback plays`);
    }
  }
  return SOUND_PATHS.fallback;
}

// One run's sound node on the path taken, starting at `startSample`.
export function soundNode(context, path, { startSample, record }) {
  if (path === SOUND_PATHS.fallback) return new FallbackSoundNode(context, { startSample, record });
  return new AudioWorkletNode(context, SOUND_PROCESSOR, {
    numberOfInputs: 0,
    outputChannelCount: [1],
    processorOptions: { startSample, record },
  });
}
